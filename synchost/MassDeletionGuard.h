#pragma once
// Holds back the local deletions of a run that may not be the user's finished work.
// A mass deletion: when they are most of the held documents, a folder emptied by mistake must
// not empty the repository. Counted for the whole run, before each deletion goes: the
// deletions sent so far and the documents missing here now, against the documents held when
// the run began, so that files deleted while the run goes on count too and those already sent
// do not drop out; never fewer than were missing when it began, so that those whose folder the
// server removed meanwhile do not drop out either. Once held back, no local deletion goes for
// the rest of the run.
// A removal under way: a folder being removed here loses its files one by one while it is
// still here. A deletion goes only for a file already missing when the run began, and only
// while no other held document (in folders that are here) has gone missing since; once one
// has, none goes for the rest of the run, and the next run decides. A file the run removes or
// replaces itself is let go as it goes, or never missing, so it never counts.

#include <set>
#include <string>

#include "synchost/SyncContext.h"

namespace synchost {

class MassDeletionGuard {
public:
    // `allowed`: the user allowed a mass deletion for this run. Made as the run begins: it
    // counts the documents held then, and notes those missing.
    MassDeletionGuard(SyncContext& context, bool allowed);

    // Why the deletion of `item`, missing here, may not be sent now, `sent` deletions having
    // gone in this run (a mass deletion reported once); null when it may.
    const char* HoldsBack(const HeldItem& item, int sent);

private:
    // The held documents (in folders that are here) as they are now.
    struct Tally {
        int held = 0;
        int missing = 0;
        // Those missing that were not when the run began.
        int missingSinceStart = 0;
    };

    // True when one more local deletion may be sent now, for the mass-deletion rule, with the
    // documents as `now` counted them (reported once when not).
    bool AllowsDeletion(int sent, const Tally& now);
    // Counts the held documents below `folder` into `tally`; with `missing`, notes the paths of
    // those missing in it.
    void Count(const HeldFolder& folder, Tally& tally, std::set<std::string>* missing) const;
    bool IsMissing(const HeldItem& item) const;

    SyncContext& context_;
    bool allowed_;
    bool heldBack_ = false;
    // Set once a held document went missing while the run went on.
    bool removedInRun_ = false;
    int heldAtStart_ = 0;
    int missingAtStart_ = 0;
    // The paths of the held documents missing here when the run began.
    std::set<std::string> missingPaths_;
};

}  // namespace synchost
