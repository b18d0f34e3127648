#pragma once
// Holds back the local deletions of a run when they are most of the held documents: a folder
// emptied by mistake must not empty the repository. Counted again before each folder's
// deletions go, over everything held, so that files deleted while the run goes on count too.
// Once held back, no local deletion goes for the rest of the run.

#include "synchost/SyncContext.h"

namespace synchost {

class MassDeletionGuard {
public:
    // `allowed`: the user allowed a mass deletion for this run.
    MassDeletionGuard(SyncContext& context, bool allowed);

    // True when the local deletions of `folder` may be sent now (reported once when not).
    bool AllowsDeletionsIn(const HeldFolder& folder);

private:
    // The held documents below `folder` (in folders that are here) and those missing here.
    void Count(const HeldFolder& folder, int& held, int& missing) const;
    bool IsMissing(const HeldItem& item) const;

    SyncContext& context_;
    bool allowed_;
    bool heldBack_ = false;
};

}  // namespace synchost
