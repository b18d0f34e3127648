#pragma once
// Holds back the local deletions of a run when they are most of the held documents: a folder
// emptied by mistake must not empty the repository. Counted for the whole run, before each
// deletion goes: the deletions sent so far and the documents missing here now, against
// the documents held when the run began, so that files deleted while the run goes on count too
// and those already sent do not drop out; never fewer than were missing when it began, so that
// those whose folder the server removed meanwhile do not drop out either. Once held back, no
// local deletion goes for the rest of the run.

#include "synchost/SyncContext.h"

namespace synchost {

class MassDeletionGuard {
public:
    // `allowed`: the user allowed a mass deletion for this run. Made as the run begins: it
    // counts the documents held then.
    MassDeletionGuard(SyncContext& context, bool allowed);

    // True when one more local deletion may be sent now, `sent` deletions having gone in this
    // run (reported once when not).
    bool AllowsDeletion(int sent);

private:
    // The held documents below `folder` (in folders that are here) and those missing here.
    void Count(const HeldFolder& folder, int& held, int& missing) const;
    bool IsMissing(const HeldItem& item) const;

    SyncContext& context_;
    bool allowed_;
    bool heldBack_ = false;
    int heldAtStart_ = 0;
    int missingAtStart_ = 0;
};

}  // namespace synchost
