#pragma once
// Where a record listing sorted newest first ("sortBy=updated-") stands: between two of its
// pages, and between the passes it spans as the folder's "ChangeToken".
//
// The records before the place where the listing stopped may move between two requests
// (removed, moved out, updated to the front, added), so a listing re-reads from a little
// before that place (ListingWalk) and tells what it read before by the update time: it reads
// newest first, so every record it has read is at least as new as the last one it read. A
// record newer than that was read before, or was updated since and the next incremental
// listing takes it; an older one is new. Of the records exactly as new as the last, the uris
// read last are kept, at most kMaxLastUris of them. A record without a date (a server's
// fault) has no place in that order: it is new unless kept, and joins the kept ones.
//
// Token text, written by Text() and read by Parse():
//   <next>;<kind>;<last key>;<uri>,<uri>,...
// <next>: the 1-based place after the last record read, in decimal; <kind>: "full" or
// "incremental", the kind of listing taken when it started; <last key>: the DateOrderKey of
// the last dated record's "DateLastUpdated" (empty when none had a date); then the uris (plain
// decimals) of the records read last with that key, in reading order, at least one.

#include <deque>
#include <string>
#include <unordered_set>

#include "CorvaneCommon/CStdStr.h"
#include "platform/WinTypes.h"

class ListingCursor {
public:
    // How a record met again stands to what the listing read before.
    enum class Seen {
        New,    // not read yet
        Newer,  // newer than the last record read: read before, or updated since
        Kept,   // one of the uris kept
        // As new as the last record read and not among the uris kept, which are full: read
        // before if it comes before the kept ones in the search, else new.
        Unsure,
    };
    static constexpr size_t kMaxLastUris = 100;

    // The cursor that `token` writes; false, `cursor` unchanged, for any text Text() does not
    // write.
    static bool Parse(const CStdStr& token, ListingCursor& cursor);
    CStdStr Text() const;

    LONGLONG Next() const { return next_; }
    void SetNext(LONGLONG next) { next_ = next; }
    bool IsFull() const { return full_; }
    void SetFull(bool full) { full_ = full; }
    // A record was read.
    bool HasRead() const { return !lastUris_.empty(); }

    // The record `uri` whose DateOrderKey is `key`.
    Seen Classify(const CStdStr& uri, const CStdStr& key) const;
    // Takes the record `uri` with `key` as read, the last so far.
    void Read(const CStdStr& uri, const CStdStr& key);
    // Forgets what was read: the listing starts over from its first record, of the same kind.
    void Restart();

private:
    LONGLONG next_ = 1;
    bool full_ = true;
    CStdStr lastKey_;
    std::deque<CStdStr> lastUris_;                 // in reading order
    std::unordered_set<std::u16string> keptUris_;  // the same, to look up
};
