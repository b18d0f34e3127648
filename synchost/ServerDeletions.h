#pragma once
// What the server deleted, applied here after the folder's local changes went up. A held child
// is gone only on the filter's proof. What the host lets go is marked on its folder before
// anything is removed, so that a run stopped half way finishes the removal next time instead
// of taking the missing copies for the user's deletions. Local work is never destroyed: a
// document changed here, or put back after this host sent its deletion, goes up again as a new
// one, and a folder keeps (and reports) what it holds that never went up, changed or was put
// back since; its changed documents go up to their records first, where those still are (a
// folder moved on the server).

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "synchost/HeldDocument.h"
#include "synchost/LocalChanges.h"
#include "synchost/LocalFolder.h"
#include "synchost/SyncContext.h"

namespace synchost {

class ServerDeletions {
public:
    ServerDeletions(SyncContext& context, LocalChanges& changes);

    // Finishes the removals marked on `folder` that a stopped run left undone.
    void FinishRemovals(HeldFolder& folder);
    // Applies the server's deletions to the held children of `folder`. `gone` gets the paths
    // of its items let go, `unsure` those of its sub-folders whose check failed. True when
    // every check was answered.
    bool Apply(HeldFolder& folder, std::set<std::string>& gone, std::set<std::string>& unsure);

private:
    // S_OK when the held child with `map` is proven gone, S_FALSE when the filter answered it
    // is there, another success when the filter was not asked (it does not check), a failure
    // (reported, with the reason the filter left on `map` or on `folderMap`, the map of the
    // folder that holds it) when the check failed.
    HRESULT Check(HostPropertyMap* folderMap, HostPropertyMap* map, const std::string& path,
                  LONG isFolder);
    // The held children of `folder` at `goneItems` and `goneFolders`, gone from it on the
    // server while the folder is gone here, stay held until it is back.
    void KeepWhileFolderGone(HeldFolder& folder, const std::vector<std::string>& goneItems,
                             const std::vector<std::string>& goneFolders);
    // True when this host sent the deletion of `item` (answered or not) and no other folder
    // holds its record; `elsewhere` gets the path of a copy held there (moved: no deletion of
    // this host's went; not one held there already when the deletion went, which was stale).
    bool OwnDeletion(const HeldItem& item, std::string& elsewhere);
    // True when the file of `item`, looked at as `local`, was put back here after this host sent
    // its deletion: it is the user's, wherever its folder goes, and goes up as new once its
    // record is seen gone.
    bool PutBack(const HeldItem& item, const LocalLook& local);
    // The copy of `item`, whose record is gone, goes (unless changed here, or put back after
    // this host sent its deletion: then sent as new, now when `listed`, else by the folder's
    // pass of new files, once the filter listed it).
    void LetGoItem(HeldFolder& folder, HeldItem& item, bool listed);
    // What becomes of a folder gone from its folder on the server.
    enum class FolderFate {
        Gone,            // let go, with what it held in step
        Held,            // still held, its changes not all sent (its records may be elsewhere
                         // now: tried again next run)
        HeldForItsPass,  // still held: its own pass sends a change whose record is gone
    };
    // The folder `child`, gone from `folder` on the server, goes with what it holds that is in
    // step; `resumed` when a stopped run began its removal.
    FolderFate LetGoFolder(HeldFolder& folder, HeldFolder& child, bool resumed = false);
    // What a folder's removal met.
    struct Removal {
        std::map<std::string, UploadOutcome> sent;  // the changes sent, by path
        bool changesSent = false;                   // a changed document went up to its record
        bool changesNotSent = false;      // a changed document's upload may not have gone, or
                                          // the service refused it
        bool recordsGone = false;         // a changed document's record is gone
        std::set<std::string> conflicts;  // changed documents that met a conflict
        // Files kept here, each with whether it was held (changed here) or never sent.
        std::vector<std::pair<std::string, bool>> kept;
    };
    // Names the files `removal` kept here, their folder `moved` or only gone from its folder.
    void ReportKept(const Removal& removal, bool moved);
    // Removes the local folder of `held` with what it holds that is in step; true when the
    // folder is gone.
    bool RemoveFolder(HeldFolder& held, Removal& removal);
    // Removes `entry` of the folder of `held` (its held item no longer held); false (reported)
    // when it is kept.
    bool RemoveEntry(HeldFolder& held, const LocalFolder::Entry& entry, Removal& removal);
    // Sends the file at `path` of `folder`, whose held record is gone, as a new document;
    // reported kept for `why` once made.
    // Marks the file of `item` as sent again, its mark's bytes those of its base and its time
    // its record's making, so that the search for its record finds it wherever it went.
    void MarkSentAgain(HeldFolder& folder, const HeldItem& item);
    void SendAsNew(HeldFolder& folder, const std::string& path, const char* why);
    // `folder` no longer holds the document at `path`.
    void Unhold(HeldFolder& folder, const std::string& path);
    // True when the local folder of `held` holds a regular file not held there (once the
    // downloads a stopped run placed there are taken up), or one put back whose change `removal`
    // did not send, that its pass sends as a new document (the folder takes documents, and its
    // record is not proven deleted), or a held sub-folder does: an upload refused there proves
    // that sub-folder deleted, which settles it.
    bool HoldsFilesToSend(HeldFolder& held, const Removal& removal);
    // Lets go of the copies held in `held` and below that are missing here: a stopped run's
    // removal of the folder took them, and they are no deletions here should the folder stay.
    void ForgetRemovedCopies(HeldFolder& held);
    // Sends the changes of the held documents of `held` and its folders to their records.
    void SendChanges(HeldFolder& held, Removal& removal);
    // Marks the conflicts `paths`, kept here below `folder`, to be named each run.
    void KeepConflicts(HeldFolder& folder, const std::set<std::string>& paths);
    void MarkRemoving(HeldFolder& folder, const std::string& path);
    void UnmarkRemoving(HeldFolder& folder, const std::string& path);

    SyncContext& context_;
    LocalChanges& changes_;
    // False once the filter answered that it does not check for deletions.
    bool checks_ = true;
};

}  // namespace synchost
