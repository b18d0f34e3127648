#pragma once
// The folder passes of one run, depth first from the root. Each folder: the removals a stopped
// run left unfinished, its listing, its local changes (each local deletion only while the
// mass-deletion guard lets it go, as each download and folder placed here), then the server's
// deletions; its sub-folders only when its own listing went through and they are known to be
// filed there still. A folder that is not a folder here (missing, a link) is reported and not
// driven: a folder removed here is not removed on the server, nor are its documents.

#include <set>
#include <string>

#include "synchost/FolderListing.h"
#include "synchost/ListedItems.h"
#include "synchost/LocalChanges.h"
#include "synchost/MarkedRecordSearch.h"
#include "synchost/MassDeletionGuard.h"
#include "synchost/ServerDeletions.h"
#include "synchost/SyncContext.h"

namespace synchost {

class FolderPasses {
public:
    // `guard` asked before each local deletion and each placement here; `firstRun` when the
    // destination had no state.
    FolderPasses(SyncContext& context, MassDeletionGuard& guard, bool firstRun);

    // `folder` and, depth first, its sub-folders.
    void Sync(HeldFolder& folder);

private:
    // True when the held folder is a folder here (not a link); reported otherwise.
    bool IsLocalFolder(const HeldFolder& folder);
    // The marked files of `folder` once its listing ended (`listed` when it was complete): see
    // ListedItems::SettleSent.
    HeldBackFiles Settle(HeldFolder& folder, bool listed, std::set<std::string>& conflicts);
    // The local changes and the server's deletions of the listed `folder`, but for the marked
    // files `heldBack` (their record unsure); `unsure` gets its sub-folders whose check failed.
    // True when every deletion question was answered.
    bool SendAndApply(HeldFolder& folder, const std::set<std::string>& conflicts,
                      const HeldBackFiles& heldBack, std::set<std::string>& unsure);

    SyncContext& context_;
    MassDeletionGuard& guard_;
    ListedItems items_;
    FolderListing listing_;
    LocalChanges changes_;
    ServerDeletions deletions_;
    MarkedRecordSearch search_;
};

}  // namespace synchost
