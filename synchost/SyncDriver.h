#pragma once
// One sync run of the stand-in host, calling the filter in the host's order:
//   1. the shutdown informer and the profile name;
//   2. StartSync with the root map, which is both the repository map and the main folder's
//      map (on the first run the host writes "KIVO.WebServiceURL" on it first);
//   3. the main-folder pass: the start point by text "<service URL>;<target>", then the
//      root's basic properties and properties, which so receives the repository type and the
//      record-type catalogue that every later item write needs;
//   4. folder passes, depth first from the root, each in rounds while the filter has more
//      items: the listing, sub-folders and items (downloaded when changed on the server, a
//      conflict reported when changed on both sides), then the local changes (new, edited and
//      deleted files; a new file gets the record type the filter's field set gives a new
//      document of its folder), then deletions on the server;
//   5. EndSync.
// The state is saved after each folder, and each download, folder made and upload is kept in
// its journal as it happens. A listed record or folder that finds an unheld local file (with
// the record's bytes) or folder exactly where it lands takes it up, so that a run that stopped
// before keeping what it did makes nothing twice. A new file is marked on its folder before it
// goes up; a record listed later with its bytes is taken up as that file's, whatever name the
// server gave it, so that an upload whose answer never came is not made twice. A folder whose
// listing fails is reported and skipped. A folder here that the server does not list (made here,
// say) is not sent, nor what it holds: it is reported as kept, each run. Symbolic links are never
// followed: a link is neither a document nor a folder. Local work is never destroyed by a deletion
// on the server: a document changed here since the last sync goes up again as a new document, and a
// folder deleted on the server keeps the files in it that were never sent or changed (reported). A
// local deletion the server refuses lets the item go and makes the folder's next listing a full
// one, so that the next run brings its document back. A local deletion of most of the held
// documents is held back (reported, a failure) unless allowed.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "hostapi/ILSShutdownInformer.h"
#include "hostapi/ILSSyncFilter2.h"
#include "synchost/FileStamp.h"
#include "synchost/HostState.h"
#include "synchost/SyncReport.h"

namespace synchost {

class SyncDriver {
public:
    SyncDriver(ILSSyncFilter2* filter, ILSShutdownInformer* informer, HostState& state,
               std::string destination, SyncReport& report);

    // The whole run; `firstRun` when the destination had no state yet.
    void Run(bool firstRun);
    // Lets the run send a local deletion of most of the held documents.
    void AllowMassDelete() { allowMassDelete_ = true; }
    // True when the run stopped before its end (shutdown asked, or the state not kept).
    bool Stopped() const { return stopped_; }

private:
    bool StartSync(bool firstRun);
    bool MainFolderPass();
    void SyncFolder(HeldFolder& folder);
    // True when the held folder is a folder here (not a link); reported otherwise.
    bool IsLocalFolder(const HeldFolder& folder);
    // The folder's passes; false when one failed.
    bool ListFolder(HeldFolder& folder, std::set<std::string>& conflicts);
    // The `count` sub-folders and items that the folder's listing gave.
    void SyncSubFolders(HeldFolder& folder, USHORT count);
    // Makes (or takes up) the local folder of the new sub-folder `child` named `serverName`.
    bool PlaceFolder(const HeldFolder& folder, HeldFolder& child, const std::u16string& serverName);
    void SyncItems(HeldFolder& folder, USHORT count, std::set<std::string>& conflicts);
    void SyncItem(HeldFolder& folder, SHORT index, std::set<std::string>& conflicts);
    // Downloads listed item `index` into a new temporary file of `folder`; its path, or empty
    // (reported) on failure. `path` is where it goes, for the report.
    std::string Download(HeldFolder& folder, SHORT index, HostPropertyMap* map,
                         const std::string& path);
    // The new revision of the held `item`, listed as `index`, in place of its file.
    void Refresh(HeldFolder& folder, SHORT index, HeldItem& item);
    // The new listed item `index` (with `map`) named `serverName`, which lands at `landing`.
    void Fetch(HeldFolder& folder, SHORT index, const HostMapPtr& map,
               const std::u16string& serverName, const std::string& landing);
    // True when a file of `folder` marked as sent holds the bytes of `download`, then at `path`;
    // its mark goes.
    bool FindSent(HeldFolder& folder, const std::string& download, std::string& path);
    void WriteProperties(SHORT index, HostPropertyMap* map, const std::string& path);
    // Applies the server's deletions to the folder's held children; the paths of the items
    // gone from it.
    std::set<std::string> CheckDeletions(HeldFolder& folder);
    // Removes the local folder of `held`, deleted on the server, with its held documents that
    // did not change here; keeps (reported) every file never sent or changed since the last
    // sync, and the folders that hold one. True when the folder is gone.
    bool RemoveDeletedFolder(const HeldFolder& held);
    // Holds back the local deletions of this run when they are most of the held documents.
    void HoldBackMassDeletion();
    // The held documents below `folder` (in folders that are here) and those missing here.
    void CountLocalDeletions(const HeldFolder& folder, int& held, int& missing) const;
    void SendLocalChanges(HeldFolder& folder, const std::set<std::string>& conflicts);
    // Sends the change of `item`; a failure is kept in failedChanges_ for the folder's end.
    void SendChange(const HeldFolder& folder, HeldItem& item);
    void SendNewFiles(HeldFolder& folder);
    void SendNewFile(HeldFolder& folder, const std::string& path, const FileStamp& stamp);
    // Reports that what stands at `path` (not a regular file) is not sent.
    void NotSent(const std::string& path, const LocalFile& file);
    // Keeps the map of `folder` (a mark on it) in the journal, or the state for the root.
    void KeepFolderMap(const HeldFolder& folder);
    void Save();
    // Runs `change` (a change kept in the state's journal); one that cannot be kept stops the
    // run, since what follows would be lost too.
    void Journal(const std::function<bool(std::string&)>& change);

    // The absolute path of a held path.
    std::string LocalPath(const std::string& path) const;
    // The path of a new child of `folder` named `serverName`: its safe name, numbered past the
    // names that the folder's held children use, and with `freeHere` also past those in use
    // here. Without `freeHere` it is where the child lands.
    std::string PathFor(const HeldFolder& folder, const std::u16string& serverName,
                        bool freeHere) const;
    // Reports a failure of `what` with the message that the filter left on `map`.
    void Failed(const std::string& what, const std::string& path, HRESULT hr, HostPropertyMap* map);
    bool Stopping();

    ILSSyncFilter2* filter_;
    ILSShutdownInformer* informer_;
    HostState& state_;
    std::string destination_;
    SyncReport& report_;
    bool stopped_ = false;
    // False once the filter answered that it does not check for deletions.
    bool checksDeletions_ = true;
    bool allowMassDelete_ = false;
    // The changes of the current folder that did not go up, reported once its deletions are
    // known (a change whose record is gone goes up as a new document instead).
    struct FailedChange {
        std::string path;
        HRESULT hr;
        std::u16string message;
    };
    std::vector<FailedChange> failedChanges_;
    // Local deletions are not sent in this run (too many of them).
    bool holdDeletions_ = false;
    // The downloads that failed in this run so far.
    int failedDownloads_ = 0;
};

}  // namespace synchost
