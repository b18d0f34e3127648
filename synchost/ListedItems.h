#pragma once
// The documents a folder's listing gives, each as the host's order takes it: a held document's
// server revision is compared with its base and, where they differ, the server's bytes are read
// and the three-way decision applied at once (taken up, downloaded, brought back, or reported
// as a conflict); its local change or deletion goes up later with the folder's local changes. A
// record not held yet is downloaded, or taken up as the copy of a file here: the host's own
// download that a stopped run did not keep, or, once the whole listing is known, a file whose
// upload as a new document made it.

#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "synchost/DownloadFile.h"
#include "synchost/FolderMarks.h"
#include "synchost/HeldDocument.h"
#include "synchost/MassDeletionGuard.h"
#include "synchost/SyncContext.h"

namespace synchost {

class ListedItems {
public:
    // `guard` asked before each download placed here; `firstRun` when the destination had no
    // state: a file that holds a listed record's bytes where it lands is then taken up as its
    // copy.
    ListedItems(SyncContext& context, MassDeletionGuard& guard, bool firstRun);

    // See the free TakeUpPlaced.
    void TakeUpPlaced(HeldFolder& folder);
    // See the free MarksHere.
    SendingMarkMap MarksHere(const HeldFolder& folder) const;
    // Listed item `index` of `folder`, whose listing began with the marks `marks` (MarksHere);
    // conflicts found go to `conflicts` (their paths).
    void Sync(HeldFolder& folder, SHORT index, const SendingMarkMap& marks,
              std::set<std::string>& conflicts);
    // The listing of `folder` is complete: each marked file takes up the record its upload made
    // (then decided as a held document), and the other records that waited are downloaded.
    // Returns the marked files that are neither taken up nor to be sent again (their record
    // unsure), with why; the other marked files made none.
    HeldBackFiles SettleSent(HeldFolder& folder, std::set<std::string>& conflicts);
    // True when a marked file of `folder` (not one of `heldBack`) found no record its upload made.
    bool AwaitsRecord(const HeldFolder& folder, const HeldBackFiles& heldBack) const;
    // The listing did not finish: the records that waited are let go (listed again next time).
    void ForgetWaiting() { waiting_.clear(); }
    // The reads of the server's bytes that failed in this run so far.
    int FailedReads() const { return failedReads_; }

private:
    void SyncHeld(HeldFolder& folder, SHORT index, HeldItem& item,
                  std::set<std::string>& conflicts);
    // Reads the bytes of listed item `index` (its map `map`) into a new temporary file of
    // `folder`, and writes the item's properties; with its hash, or not made (reported, the
    // folder listed in full next time) on failure. `path` is where it goes, for the report.
    struct Read {
        DownloadFile file;
        std::string hash;
        bool refused = false;  // not made: the service refused the read for good
    };
    // The bytes' hash of the first revision of `item`'s record, when known or read: read only
    // for a record taken up before any read of it answered and revised since.
    std::optional<std::string> FirstRevisionOf(const HeldFolder& folder, const HeldItem& item);
    Read ReadServer(HeldFolder& folder, SHORT index, HostPropertyMap* map, const std::string& path);
    // Applies `action` (of the listing's share) to `item`, whose server bytes are in `read`
    // (not made when not read).
    void Apply(HeldFolder& folder, HeldItem& item, DocumentAction action, const LocalLook& local,
               DownloadFile& read, std::set<std::string>& conflicts);
    // The server's revision in `read` replaces the local copy of `item`, which the decision
    // found as `local`; a conflict when it changed since.
    void Replace(HeldFolder& folder, HeldItem& item, const LocalLook& local, DownloadFile& read,
                 std::set<std::string>& conflicts);
    void Conflict(HeldFolder& folder, HeldItem& item, std::set<std::string>& conflicts);
    // A new record that a marked file's upload may have made, read (or not) and waiting for
    // the end of the listing.
    struct Waiting {
        HostMapPtr map;
        Read read;
        std::string landing;
        std::u16string serverName;
        ListedRecord record;
    };
    // The new listed item `index` (with `map`); `marks` as for Sync.
    void Fetch(HeldFolder& folder, SHORT index, const HostMapPtr& map, const SendingMarkMap& marks,
               std::set<std::string>& conflicts);
    // Downloads the new record in `read` (listed with `map` as `serverName`) to `landing`, or
    // beside the file that stands there.
    void Land(HeldFolder& folder, const HostMapPtr& map, Read& read, const std::string& landing,
              const std::u16string& serverName);
    // Holds the record listed with `map` at `path`, whose file holds its bytes (`hash`).
    void Hold(HeldFolder& folder, const HostMapPtr& map, const std::string& hash,
              const std::string& path);
    // Holds the record listed with `map` (its bytes in `read`) at `path`, whose file is the
    // host's own copy of its revision `own`; a newer revision is then decided as usual.
    void HoldOwn(HeldFolder& folder, const HostMapPtr& map, const DocumentRevision& own, Read& read,
                 const std::string& path, std::set<std::string>& conflicts);
    // The marked file at `path` (marked `mark`) takes up the record of `waiting`, which its
    // upload made: the base is the bytes sent, and the three-way decision does the rest.
    void TakeUpSent(HeldFolder& folder, const std::string& path, const SendingMark& mark,
                    Waiting& waiting, std::set<std::string>& conflicts);
    // The base of the record in `read` (listed with `map`) when a file of `folder` is the host's
    // own copy of it: the file at `landing` found with no state, or the download of the record
    // that a stopped run moved into place (then at `path`), with the revision it placed; none
    // when there is no such file.
    std::optional<DocumentRevision> OwnCopy(const HeldFolder& folder, const HostPropertyMap& map,
                                            const std::string& landing, const Read& read,
                                            std::string& path) const;
    // What the listed map `map` tells of its record (its properties come with its bytes).
    ListedRecord RecordOf(const HostPropertyMap& map) const;
    // True when the file at `path` holds the bytes of `read`.
    bool SameBytesAs(const DownloadFile& read, const std::string& path) const;
    // Moves the new download `read` of the record listed with `map` to `path` of `folder`, the
    // move marked on the folder first; false (reported) when it cannot.
    bool Place(HeldFolder& folder, const HostPropertyMap& map, Read& read, const std::string& path);

    SyncContext& context_;
    MassDeletionGuard& guard_;
    bool firstRun_;
    int failedReads_ = 0;
    std::vector<Waiting> waiting_;
};

// What the listed map `map` tells of its record (its properties come with its bytes), and the
// first revision's bytes where this run read them.
ListedRecord RecordOf(SyncContext& context, const HostPropertyMap& map);

// Takes up the downloads of `folder` that a stopped run moved into place and did not keep: a
// file that is still the one moved there, or holds its bytes, is held as the copy of that
// revision of the record (before the folder is listed, or removed as the server deleted it),
// so that the decision, or the deletion checks for a record no longer listed there, go on
// from it.
void TakeUpPlaced(SyncContext& context, HeldFolder& folder);

// The identities of a listed child: its "UniqueId", and its location without the user-info of
// the service URL (which identified a folder held since before its "UniqueId" left that out).
std::optional<std::u16string> UniqueIdOf(const HostPropertyMap& map);
std::optional<std::u16string> LocationOf(const HostPropertyMap& map);
// The identity of a listed record as a placing mark keeps it: its "UniqueId", else its
// location (UTF-8); empty when it has neither.
std::string RecordIdentity(const HostPropertyMap& map);

// The held child of `children` whose map has the "UniqueId" of `map`, else its location; null
// when none.
template <class Held>
Held* FindHeld(std::vector<Held>& children, const HostPropertyMap* map) {
    for (const auto identity : {&UniqueIdOf, &LocationOf}) {
        const std::optional<std::u16string> id = identity(*map);
        for (Held& child : children) {
            if (id && identity(*child.map) == id) {
                return &child;
            }
        }
    }
    return nullptr;
}

// The path of another held child below `folder` with the "UniqueId" of `map` (the same record,
// held elsewhere), none of `besides`; empty when none.
template <class Held>
std::string HeldElsewhere(const HeldFolder& folder, const HostPropertyMap& map,
                          const std::string& path, const std::set<std::string>& besides = {}) {
    const std::optional<std::u16string> id = UniqueIdOf(map);
    if (!id) {
        return {};
    }
    const auto other = [&](const auto& held) {
        return held.path != path && !besides.contains(held.path) && UniqueIdOf(*held.map) == id;
    };
    if constexpr (std::is_same_v<Held, HeldItem>) {
        for (const HeldItem& item : folder.items) {
            if (other(item)) {
                return item.path;
            }
        }
    }
    for (const HeldFolder& child : folder.folders) {
        if constexpr (std::is_same_v<Held, HeldFolder>) {
            if (other(child)) {
                return child.path;
            }
        }
        if (std::string found = HeldElsewhere<Held>(child, map, path, besides); !found.empty()) {
            return found;
        }
    }
    return {};
}

// The paths of every other held document below `folder` with the "UniqueId" of `map` (the same
// record, held elsewhere).
std::vector<std::string> OtherCopies(const HeldFolder& folder, const HostPropertyMap& map,
                                     const std::string& path);

// The marks of `folder` whose files are here and not held, a mark of old with the bytes its file
// holds now (the only ones it can have sent, if its record holds them).
SendingMarkMap MarksHere(const SyncContext& context, const HeldFolder& folder);

// Set on a held record that came down as new while a sending mark may have made it (filed by the
// service in a closed container's last part, or moved by someone): the search across the
// repository still takes it for that marked file's record in a later run.
inline constexpr char16_t kCameDownForAMark[] = u"KIVOSyncHost.CameDownForAMark";

// The sending marks of `folder` and of the folders below it, each with its folder and file name.
struct MarkInTree {
    const HeldFolder* folder;
    std::string name;
    SendingMark mark;
};
using MarksInTree = std::vector<MarkInTree>;
MarksInTree MarksBelow(const HeldFolder& folder);
// Takes kCameDownForAMark off the held records of `folder` and below whose copies are in step
// (base and server alike, the file unchanged since) and that no mark of `marks` may have made:
// each is then another file's copy, which no later mark can take.
void ClearSettledFlags(SyncContext& context, HeldFolder& folder, const MarksInTree& marks);
// True when a mark of `marks` that is not of `except` may have made `record`; a mark of old,
// which knows no bytes, may have made any record of this user's.
bool AnyMayHaveMade(const MarksInTree& marks, const ListedRecord& record,
                    const HeldFolder* except = nullptr);

// True when `folder` holds a child (item or folder) at `path`.
bool Holds(const HeldFolder& folder, const std::string& path);

// The path of a new child of `folder` named `serverName`: its safe name, numbered past the
// names that the folder's held children use, and with `freeHere` also past those in use here.
// Without `freeHere` it is where the child lands.
std::string PathFor(const SyncContext& context, const HeldFolder& folder,
                    const std::u16string& serverName, bool freeHere);

}  // namespace synchost
