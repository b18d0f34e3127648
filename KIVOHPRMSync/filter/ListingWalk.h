#pragma once
// One call's walk over the pages of a record search sorted newest first, from where a
// ListingCursor stands. Each page starts a few records (up to half a page, at most kOverlap)
// before the place where the last one ended, and the cursor tells the records read before
// from new ones, so that a record whose place moved up in between is still read, and none is
// read twice. A page at a later start whose first record was not read before may come after
// records that moved up past its start: the walk then steps back (twice as far each time, to
// the first record at most) before it reads on. A server that sends one record per page leaves
// nothing to re-read: a page right after such a page is taken only when the place before it,
// fetched again once it came, still holds a record read before (so a record moved out between
// the two pages shows), else the walk steps back. The first page looks back by the page size
// asked; when the server sends one record for it, the walk looks back again by one record, as
// after any page of one record, rather than walking the rest of the way. When the search holds
// more than the cursor keeps of records with the last update time, and the kept ones are all
// gone, what was read cannot be told apart any more: the walk starts over from the first record
// when it may. Each next page starts after the results received (SearchPager).

#include <json/json.h>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "KIVOHPRMSync/filter/ListingCursor.h"
#include "KIVOHPRMSync/filter/SearchPager.h"
#include "platform/WinTypes.h"

class ListingWalk {
public:
    static constexpr LONGLONG kOverlap = 10;

    struct Calls {
        // Fills `reply` with the page that starts at `start`; failures are thrown.
        SearchPager::Fetch fetch;
        // True when the walk is to stop before the next new record (an item limit).
        std::function<bool()> stop;
        // A record not read before, in the search's order.
        std::function<void(const Json::Value& record)> read;
        // Called when the walk starts over from the first record (nothing read in this walk
        // yet). Null: it never does, and takes what it cannot tell apart as read.
        std::function<void()> restart;
    };

    // `search` names the search in the error lines; `pageSize` is the number of records a page
    // is asked for; with `onePage` the walk ends after the first page that gave a new record.
    ListingWalk(std::string_view search, ListingCursor& cursor, LONG pageSize, bool onePage,
                Calls calls);

    // Walks until the search ends, `onePage` is met or `stop` answers true; the cursor then
    // stands after the last record passed. Failures of `fetch` and of the paging rule are
    // thrown.
    void Run();
    // The last page said that more records follow.
    bool More() const { return more_; }
    // `stop` ended the walk within a page.
    bool StoppedInPage() const { return stoppedInPage_; }

private:
    enum class PageEnd { Read, Stopped, Restart };

    // The uri text and the DateOrderKey of a record.
    struct Identity {
        CStdStr uri;
        CStdStr key;
    };
    static Identity Identify(const Json::Value& record);
    ListingCursor::Seen Classify(const Identity& identity) const;
    // A page from `start` reaches back to what was read: it is the first page, the cursor has
    // read nothing, or it starts with a record read before.
    bool ReachesBack(LONGLONG start, const Json::Value& results) const;
    // The first record of `results` was read before (or goes on with a run of records that
    // cannot be told apart).
    bool StartsWithRead(const Json::Value& results) const;
    // Fetches the place before `start` (2 or more) again: it holds a record read before.
    bool PlaceBeforeHoldsRead(LONGLONG start);
    void StepBack(LONGLONG start);
    PageEnd ReadPage(const Json::Value& results, LONGLONG start);
    // Records as new as the last one read were passed as read without meeting the kept ones.
    bool LostTrack() const;
    void StartOver();

    SearchPager pager_;
    ListingCursor& cursor_;
    const LONG pageSize_;
    const bool onePage_;
    Calls calls_;
    std::unordered_set<std::u16string> readInWalk_;
    LONGLONG overlap_ = 0;
    LONGLONG stepBack_ = 0;
    LONGLONG passedTo_ = 0;  // the place after the last record of the last page read
    LONGLONG readNew_ = 0;
    bool keptSeen_ = false;      // a kept uri came by since the walk last stepped back
    bool unsurePassed_ = false;  // an Unsure record was passed as read before that
    bool more_ = false;
    bool stoppedInPage_ = false;
};
