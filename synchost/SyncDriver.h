#pragma once
// One sync run of the stand-in host, calling the filter in the host's order:
//   1. the shutdown informer and the profile name;
//   2. StartSync with the root map, which is both the repository map and the main folder's
//      map (on the first run the host writes "KIVO.WebServiceURL" on it first);
//   3. the main-folder pass: the start point by text "<service URL>;<target>", then the
//      root's basic properties and properties, which so receives the repository type and the
//      record-type catalogue that every later item write needs;
//   4. folder passes, depth first from the root: the removals a stopped run left unfinished,
//      the listing (FolderListing, ListedItems), the local changes (LocalChanges), then the
//      server's deletions (ServerDeletions); a folder's sub-folders are driven only when its
//      own listing went through and they are known to be filed there still;
//   5. EndSync.
// Each document's state is decided from three sides, its base, the local file and the server's
// record (DocumentDecision). The state is saved after each folder, and each change in between
// is kept in its journal as it happens.

#include <string>

#include "hostapi/ILSShutdownInformer.h"
#include "hostapi/ILSSyncFilter2.h"
#include "synchost/HostState.h"
#include "synchost/MassDeletionGuard.h"
#include "synchost/SyncContext.h"
#include "synchost/SyncReport.h"

namespace synchost {

class SyncDriver {
public:
    // The run over `state`, kept in the destination folder it was read from.
    SyncDriver(ILSSyncFilter2* filter, ILSShutdownInformer* informer, HostState& state,
               SyncReport& report);

    // The whole run; `firstRun` when the destination had no state yet.
    void Run(bool firstRun);
    // Lets the run send a local deletion of most of the held documents.
    void AllowMassDelete() { allowMassDelete_ = true; }
    // True when the run stopped before its end (shutdown asked, the state not kept, or the
    // destination removed or replaced).
    bool Stopped() const { return context_.Stopped(); }
    // True when a change could not be kept in the destination's state.
    bool StateNotKept() const { return context_.StateNotKept(); }
    // True when a first run kept no state: it failed before its main folder's listing.
    bool KeptNothing() const { return context_.KeptNothing(); }

private:
    // StartSync, the main-folder pass, the folder passes (each local deletion and placement
    // asked of `guard`) and EndSync.
    void Sync(MassDeletionGuard& guard, bool firstRun);
    bool StartSync(bool firstRun);
    bool MainFolderPass();

    SyncContext context_;
    bool allowMassDelete_ = false;
};

}  // namespace synchost
