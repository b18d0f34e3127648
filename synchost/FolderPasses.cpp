#include "synchost/FolderPasses.h"

#include <vector>

#include "hostapi/PropertyNames.h"
#include "synchost/FolderMarks.h"
#include "synchost/ReportLines.h"

namespace synchost {

FolderPasses::FolderPasses(SyncContext& context, MassDeletionGuard& guard, bool firstRun)
    : context_(context),
      guard_(guard),
      items_(context, guard, firstRun),
      listing_(context, items_, guard),
      changes_(context, guard_),
      deletions_(context, changes_),
      search_(context) {}

void FolderPasses::Sync(HeldFolder& folder) {
    if (context_.Stopping() || !IsLocalFolder(folder)) {
        return;
    }
    // The lock on the destination tells that no other run is downloading into it.
    context_.Tree().RemoveLeftDownloads(folder.path);
    deletions_.FinishRemovals(folder);
    items_.TakeUpPlaced(folder);
    changes_.FollowMarks(folder);
    search_.SearchFor(folder);
    std::set<std::string> conflicts;
    std::set<std::string> unsure;
    // A full listing lists again what an incremental one leaves out. The folder stays marked
    // for one until its pass is through: the listing's end moves the next incremental
    // listing's bound on, and a run that stops before the deletion questions were all
    // answered would never ask them again.
    // A folder with a marked file is listed in full: the listing answers whether its upload
    // made a record, which an incremental one may have listed before.
    const bool marked = SyncContext::ListsInFull(folder);
    const bool inFull = marked || !SendingMarks(*folder.map).empty();
    context_.MarkWhilePassRuns(folder);
    // A listing that goes on from where an earlier run's stopped lists none of the pages that
    // run read: what was to be listed again there (a download that failed) waits for a listing
    // from the start.
    if (marked && !TextOf(folder.map, PropertyNames::ChangeToken).empty()) {
        context_.ListInFullNextTime(folder);
    }
    bool listed = !context_.Stopping() && listing_.List(folder, inFull, conflicts);
    HeldBackFiles heldBack = Settle(folder, listed, conflicts);
    // One listing may leave out a record that is there (a search index that lags): a marked
    // file goes again only when a second one misses its record too, and the search across
    // the repository finds it filed nowhere else.
    if (listed && items_.AwaitsRecord(folder, heldBack) && !context_.Stopping()) {
        listed = listing_.List(folder, true, conflicts);
        heldBack = Settle(folder, listed, conflicts);
        if (listed && !context_.Stopping()) {
            search_.Settle(folder, heldBack, conflicts);
        }
    }
    if (listed && !context_.Stopping() && SendAndApply(folder, conflicts, heldBack, unsure) &&
        !context_.Stopping()) {
        context_.PassDone(folder);
    }
    context_.Save();
    if (!listed) {
        return;  // its sub-folders may no longer be filed here
    }
    // Those still held where the folder is proven deleted wait for their own listing.
    for (HeldFolder& child : folder.folders) {
        if (!unsure.contains(child.path)) {
            Sync(child);
        }
    }
}

HeldBackFiles FolderPasses::Settle(HeldFolder& folder, bool listed,
                                   std::set<std::string>& conflicts) {
    if (listed) {
        return items_.SettleSent(folder, conflicts);
    }
    items_.ForgetWaiting();
    return {};
}

bool FolderPasses::SendAndApply(HeldFolder& folder, const std::set<std::string>& conflicts,
                                const HeldBackFiles& heldBack, std::set<std::string>& unsure) {
    // Local changes go up before the server's deletions are applied here.
    std::vector<FailedChange> failed;
    changes_.Send(folder, conflicts, heldBack, failed);
    // Where an upload proved the folder deleted on the server, the questions prove what it
    // held gone with it.
    std::set<std::string> gone;
    const bool answered = !context_.Stopping() && deletions_.Apply(folder, gone, unsure);
    // A change that did not go up because its record is gone is no failure: it went up as a
    // new document.
    for (const FailedChange& change : failed) {
        if (!gone.contains(change.path)) {
            context_.Report().Failed(report::kChangeUpload, change.path, change.hr, change.message);
        }
    }
    return answered;
}

bool FolderPasses::IsLocalFolder(const HeldFolder& folder) {
    if (context_.Tree().IsFolderHere(folder.path)) {
        return true;
    }
    // The destination itself gone: told once, and the run stops.
    if (!context_.DestinationHere()) {
        return false;
    }
    // Folders are not driven: a folder removed here is not removed on the server, nor are its
    // documents.
    const LocalFile here = context_.Tree().LookAt(folder.path);
    SyncReport& report = context_.Report();
    switch (here.kind) {
        case LocalFile::Kind::Folder:
            return true;  // made again meanwhile
        case LocalFile::Kind::Missing:
            report.Failed("folder (missing locally, skipped)", folder.path, E_FAIL, {});
            return false;
        case LocalFile::Kind::Link:
            report.Kept(folder.path, synchost::report::kLinkLeft);
            return false;
        case LocalFile::Kind::Unreadable:
            report.Failed("folder (" + here.error + ")", folder.path, E_FAIL, {});
            return false;
        default:
            report.Failed("folder (not a folder here, skipped)", folder.path, E_FAIL, {});
            return false;
    }
}

}  // namespace synchost
