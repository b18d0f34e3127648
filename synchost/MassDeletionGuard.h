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
// while no other held document or folder (in folders that are here) has gone missing since;
// once one has, none goes for the rest of the run, nor is anything new placed here (a download
// or a folder made would keep the removal from finishing), and the next run decides. A file or
// folder the run removes or replaces itself is let go as it goes, or never missing, so it never
// counts.

#include <set>
#include <string>

#include "synchost/SyncContext.h"

namespace synchost {

class MassDeletionGuard {
public:
    // `allowed`: the user allowed a mass deletion for this run. Made as the run begins, the
    // tree open and nothing asked of the service yet: it counts the documents held then, and
    // notes those and the folders missing.
    MassDeletionGuard(SyncContext& context, bool allowed);

    // Why the deletion of `item`, missing here, may not be sent now, `sent` deletions having
    // gone in this run (a mass deletion reported once); null when it may.
    const char* HoldsBack(const HeldItem& item, int sent);
    // True when nothing may be placed at `path` in `folder` now (a download, a folder made):
    // a held document or folder went missing here since the run began. Reported then, and
    // `folder` listed in full next time, which lists again what was not placed.
    bool HoldsBackPlacement(HeldFolder& folder, const std::string& path);

private:
    // The held documents (in folders that are here) as they are now.
    struct Tally {
        int held = 0;
        int missing = 0;
        // Those missing that were not when the run began, folders too.
        int missingSinceStart = 0;
    };

    // True when one more local deletion may be sent now, for the mass-deletion rule, with the
    // documents as `now` counted them (reported once when not).
    bool AllowsDeletion(int sent, const Tally& now);
    // Counts the held documents below `folder` into `tally`; with `missing`, notes the paths of
    // those missing, and of the held folders missing, in it.
    void Count(const HeldFolder& folder, Tally& tally, std::set<std::string>* missing) const;
    // Notes `path`, missing here: into `missing` when given, else counted in `tally` when it was
    // not missing when the run began.
    void NoteMissing(const std::string& path, Tally& tally, std::set<std::string>* missing) const;
    // True once a held document or folder went missing since the run began. Walked until then:
    // before each placement while few documents are held, and once per a sixteenth of them in
    // placements where many are, so that a run placing many documents (a first run) stays
    // linear.
    bool RemovedInRun();
    bool IsMissing(const HeldItem& item) const;

    SyncContext& context_;
    bool allowed_;
    bool heldBack_ = false;
    // Set once a held document or folder went missing while the run went on.
    bool removedInRun_ = false;
    int heldAtStart_ = 0;
    int missingAtStart_ = 0;
    // The placements asked about since the last walk, and the documents that walk counted.
    int placementsSinceWalk_ = 0;
    int heldAtLastWalk_ = 0;
    // The paths of the held documents and folders missing here when the run began.
    std::set<std::string> missingPaths_;
};

}  // namespace synchost
