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
//      conflict reported when changed on both sides), then deletions on the server, then the
//      local changes (new, edited and deleted files; a new file gets the record type the
//      filter's field set gives a new document of its folder);
//   5. EndSync.
// The state is saved after each folder, and each download, folder made and upload is kept in
// its journal as it happens. A listed record or folder that finds an unheld local file (with
// the record's bytes) or folder exactly where it lands takes it up, so that a run that stopped
// before keeping what it did makes nothing twice. A folder whose listing fails is reported and
// skipped. Symbolic links are never followed: a link is neither a document nor a folder.

#include <functional>
#include <set>
#include <string>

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
    std::string Download(const HeldFolder& folder, SHORT index, HostPropertyMap* map,
                         const std::string& path);
    // The new revision of the held `item`, listed as `index`, in place of its file.
    void Refresh(HeldFolder& folder, SHORT index, HeldItem& item);
    // The new listed item `index` (with `map`) named `serverName`, which lands at `landing`.
    void Fetch(HeldFolder& folder, SHORT index, const HostMapPtr& map,
               const std::u16string& serverName, const std::string& landing);
    void WriteProperties(SHORT index, HostPropertyMap* map, const std::string& path);
    void CheckDeletions(HeldFolder& folder);
    void SendLocalChanges(HeldFolder& folder, const std::set<std::string>& conflicts);
    void SendChange(const HeldFolder& folder, HeldItem& item);
    void SendNewFiles(HeldFolder& folder);
    void SendNewFile(HeldFolder& folder, const std::string& path, const FileStamp& stamp);
    // Reports that what stands at `path` (not a regular file) is not sent.
    void NotSent(const std::string& path, const LocalFile& file);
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
};

}  // namespace synchost
