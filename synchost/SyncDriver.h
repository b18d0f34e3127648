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
//      local changes (new, edited and deleted files);
//   5. EndSync.
// The state is saved after each folder. A folder whose listing fails is reported and skipped.

#include <set>
#include <string>

#include "hostapi/ILSShutdownInformer.h"
#include "hostapi/ILSSyncFilter2.h"
#include "synchost/HostState.h"
#include "synchost/SyncReport.h"

namespace synchost {

class SyncDriver {
public:
    SyncDriver(ILSSyncFilter2* filter, ILSShutdownInformer* informer, HostState& state,
               std::string destination, SyncReport& report);

    // The whole run; `firstRun` when the destination had no state yet.
    void Run(bool firstRun);
    // True when the run stopped before its end (shutdown asked, or the state not saved).
    bool Stopped() const { return stopped_; }

private:
    bool StartSync(bool firstRun);
    bool MainFolderPass();
    void SyncFolder(HeldFolder& folder);
    // The folder's passes; false when one failed.
    bool ListFolder(HeldFolder& folder, std::set<std::string>& conflicts);
    // The `count` sub-folders and items that the folder's listing gave.
    void SyncSubFolders(HeldFolder& folder, USHORT count);
    void SyncItems(HeldFolder& folder, USHORT count, std::set<std::string>& conflicts);
    void SyncItem(HeldFolder& folder, SHORT index, std::set<std::string>& conflicts);
    // Downloads listed item `index` into `path` and writes its properties; false on failure.
    bool Retrieve(SHORT index, HostPropertyMap* map, const std::string& path);
    void CheckDeletions(HeldFolder& folder);
    void SendLocalChanges(HeldFolder& folder, const std::set<std::string>& conflicts);
    void SendChange(HeldItem& item);
    void SendNewFiles(HeldFolder& folder);
    void Save();

    // The absolute path of a held path.
    std::string LocalPath(const std::string& path) const;
    // A new local name for `serverName` in `folder`, unused on disk and among its children.
    std::string ClaimName(const HeldFolder& folder, const std::u16string& serverName) const;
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
