#include "synchost/FolderPasses.h"

#include <vector>

#include "synchost/FolderMarks.h"

namespace synchost {

FolderPasses::FolderPasses(SyncContext& context, bool firstRun, bool allowMassDelete)
    : context_(context),
      items_(context, firstRun),
      listing_(context, items_),
      changes_(context),
      deletions_(context, changes_),
      guard_(context, allowMassDelete) {}

void FolderPasses::Sync(HeldFolder& folder) {
    if (context_.Stopping() || !IsLocalFolder(folder)) {
        return;
    }
    // The lock on the destination tells that no other run is downloading into it.
    context_.Tree().RemoveLeftDownloads(folder.path);
    deletions_.FinishRemovals(folder);
    items_.TakeUpPlaced(folder);
    changes_.FollowMarks(folder);
    std::set<std::string> conflicts;
    std::set<std::string> unsure;
    // A full listing lists again what an incremental one leaves out. The folder stays marked
    // for one until its pass is through: the listing's end moves the next incremental
    // listing's bound on, and a run that stops before the deletion questions were all
    // answered would never ask them again.
    const bool inFull = SyncContext::ListsInFull(folder);
    context_.MarkWhilePassRuns(folder);
    const bool listed = !context_.Stopping() && listing_.List(folder, inFull, conflicts);
    if (listed) {
        CountMisses(*folder.map);
    }
    if (listed && !context_.Stopping() && SendAndApply(folder, conflicts, unsure) &&
        !context_.Stopping()) {
        context_.PassDone(folder);
    }
    context_.Save();
    if (!listed) {
        return;  // its sub-folders may no longer be filed here
    }
    for (HeldFolder& child : folder.folders) {
        if (!unsure.contains(child.path)) {
            Sync(child);
        }
    }
}

bool FolderPasses::SendAndApply(HeldFolder& folder, const std::set<std::string>& conflicts,
                                std::set<std::string>& unsure) {
    // Local changes go up before the server's deletions are applied here.
    std::vector<FailedChange> failed;
    changes_.Send(folder, conflicts, guard_.AllowsDeletionsIn(folder), failed);
    std::set<std::string> gone;
    const bool answered = !context_.Stopping() && deletions_.Apply(folder, gone, unsure);
    // A change that did not go up because its record is gone is no failure: it went up as a
    // new document.
    for (const FailedChange& change : failed) {
        if (!gone.contains(change.path)) {
            context_.Report().Failed("upload of the change of", change.path, change.hr,
                                     change.message);
        }
    }
    return answered;
}

bool FolderPasses::IsLocalFolder(const HeldFolder& folder) {
    if (folder.path.empty()) {
        return true;  // the destination, as it was given
    }
    // Folders are not driven: a folder removed here is not removed on the server, nor are its
    // documents.
    const LocalFile here = context_.Tree().LookAt(folder.path);
    SyncReport& report = context_.Report();
    switch (here.kind) {
        case LocalFile::Kind::Folder:
            return true;
        case LocalFile::Kind::Missing:
            report.Failed("folder (missing locally, skipped)", folder.path, E_FAIL, {});
            return false;
        case LocalFile::Kind::Link:
            report.Failed("folder (a symbolic link, not followed)", folder.path, E_FAIL, {});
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
