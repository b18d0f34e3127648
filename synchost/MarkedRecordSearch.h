#pragma once
// The records this user made across the repository since the oldest open sending mark, asked
// for once per run through the filter's made-by listing, so that a marked file whose record its
// folder does not list (moved by someone, or filed by the service into a closed container's last
// part) is not sent a second time. A mark without a time (the service's answers carried no date)
// bounds no search: its file, when its folder does not list its record, is held back. A record
// found that holds the file's bytes stands for it: the copy here goes, with a line naming where the
// record is filed (a synced folder that holds it downloads it, or holds it already). The search is
// a listing of the filter: it runs before the listing of the first folder with an open mark, so
// that no folder's listing state is replaced while its changes and deletions still use it.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "synchost/ContentHash.h"
#include "synchost/FolderMarks.h"
#include "synchost/LocalChanges.h"
#include "synchost/SyncContext.h"

namespace synchost {

class MarkedRecordSearch {
public:
    explicit MarkedRecordSearch(SyncContext& context);

    // Searches once per run, when `folder` (a folder here, not listed yet) has a marked file.
    void SearchFor(const HeldFolder& folder);
    // The marked files of the listed `folder` that its listing found no record for (not in
    // `heldBack`): a record the search found holding a file's bytes takes the file's copy here
    // away; a file the search cannot settle joins `heldBack`, one that stands as a conflict
    // with its record `conflicts` (named). The others go again.
    void Settle(HeldFolder& folder, HeldBackFiles& heldBack, std::set<std::string>& conflicts);

private:
    // A record the search found.
    struct Found {
        ListedRecord record;
        std::string where;     // its container as the report names it
        std::string identity;  // RecordIdentity
        std::string uri;       // the record's uri
    };
    // Adds the identities of the records held in `folder` and below to `held`, but for those
    // that came down while a marked file's upload may have made them.
    static void NoteHeld(const HeldFolder& folder, std::set<std::string>& held);
    // Lists the search's location; false when a step of the listing failed.
    bool List(const HeldFolder& folder, const std::string& location);
    // Reads the first revision of each record found revised since it was made.
    void ReadFirstRevisions(const HeldFolder& folder);
    // Holds back each marked file of `open` whose mark has no time (the service's answers
    // carried no date), not settled by `pairs` nor held back already: the search did not ask
    // for a record of it filed elsewhere.
    void HoldBackUnsearched(const SendingMarkMap& open, const SentPairs& pairs,
                            HeldBackFiles& heldBack) const;
    // Reads listed item `index` into `found_`.
    void Take(const HeldFolder& folder, SHORT index);
    // The marked file `name` of `folder` (its bytes `here`), whose upload of the bytes `sent`
    // made `found`: its copy here is removed while it holds the record's bytes, or the bytes
    // sent where the record's first revision held them, then its mark taken off; otherwise why
    // it is held back.
    std::string LetGoCopy(HeldFolder& folder, const std::string& name, const Found& found,
                          const std::optional<StampedHash>& here, const std::string& sent);

    SyncContext& context_;
    bool searched_ = false;
    bool failed_ = false;
    std::vector<Found> found_;
    std::vector<bool> taken_;  // by index into found_
    // The records this host held when the run started, the copies of other files: none a
    // marked file's but one that came down while that mark was open (filed elsewhere, listed
    // in an earlier run whose search did not settle the file). Those taken up in this run are
    // passed over when a folder settles.
    std::set<std::string> heldAtStart_;
};

}  // namespace synchost
