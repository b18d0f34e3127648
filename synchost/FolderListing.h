#pragma once
// A folder's listing, in rounds while the filter has more items: each round's sub-folders
// (made here, or taken up where they land) and documents (ListedItems). Records the listing passed
// over (text that cannot be converted) are a failure of the folder, its other records synced all
// the same.

#include <set>
#include <string>

#include "synchost/ListedItems.h"
#include "synchost/MassDeletionGuard.h"
#include "synchost/SyncContext.h"

namespace synchost {

class FolderListing {
public:
    // `guard` asked before each folder made here.
    FolderListing(SyncContext& context, ListedItems& items, MassDeletionGuard& guard);

    // Lists `folder`, in full with `inFull`; false (reported) when a pass failed or the run
    // stops. Conflicts found go to `conflicts`.
    bool List(HeldFolder& folder, bool inFull, std::set<std::string>& conflicts);

private:
    // Reports what the listing of `folder` passed over, unless `told` already.
    void ReportPassedOver(const HeldFolder& folder, std::u16string& told);
    // The `count` sub-folders that the folder's listing gave.
    void SyncSubFolders(HeldFolder& folder, USHORT count);
    // Makes (or takes up) the local folder of the new sub-folder `child` named `serverName`.
    bool PlaceFolder(HeldFolder& folder, HeldFolder& child, const std::u16string& serverName);

    SyncContext& context_;
    ListedItems& items_;
    MassDeletionGuard& guard_;
};

}  // namespace synchost
