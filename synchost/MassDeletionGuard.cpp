#include "synchost/MassDeletionGuard.h"

#include <algorithm>
#include <string>

#include "synchost/ReportLines.h"

namespace synchost {
namespace {

// A local deletion of more than half of the held documents, and of at least this many, or of
// all of them, is held back unless allowed.
constexpr int kMassDeletionLeast = 10;

// The held documents looked at, at most, for each placement asked about: a tree of fewer is
// walked before every placement, a larger one once per its size's share of placements.
constexpr int kPlacementsPerLook = 16;

}  // namespace

MassDeletionGuard::MassDeletionGuard(SyncContext& context, bool allowed)
    : context_(context), allowed_(allowed) {
    Tally start;
    Count(context_.State().Root(), start, &missingPaths_);
    heldAtStart_ = start.held;
    missingAtStart_ = start.missing;
}

const char* MassDeletionGuard::HoldsBack(const HeldItem& item, int sent) {
    // Not missing when the run began (or held since): removed while it goes on, maybe by a
    // removal of its folder under way.
    const bool removedNow = !missingPaths_.contains(item.path);
    // Counted again for each deletion, in one walk for both rules: files deleted here while the
    // run waits on the service count too. Once either holds every deletion back, none is taken.
    Tally now;
    bool mass = heldBack_;
    if (!heldBack_ && !removedInRun_ && (!allowed_ || !removedNow)) {
        Count(context_.State().Root(), now, nullptr);
        mass = !AllowsDeletion(sent, now);
    }
    removedInRun_ = removedInRun_ || removedNow || now.missingSinceStart > 0;
    if (removedNow) {
        return report::kRemovedDuringRun;
    }
    if (mass) {
        return report::kDeletionHeldBack;
    }
    return removedInRun_ ? report::kDeletionHeldBackAfterRemoval : nullptr;
}

bool MassDeletionGuard::HoldsBackPlacement(HeldFolder& folder, const std::string& path) {
    // The destination gone stops the run: nothing is placed, nor kept.
    if (!context_.DestinationHere()) {
        return true;
    }
    if (!RemovedInRun()) {
        return false;
    }
    context_.Report().HeldBack(path, report::kPlacementHeldBack);
    context_.ListInFullNextTime(folder);
    return true;
}

bool MassDeletionGuard::RemovedInRun() {
    if (!removedInRun_ && ++placementsSinceWalk_ * kPlacementsPerLook >= heldAtLastWalk_) {
        Tally now;
        Count(context_.State().Root(), now, nullptr);
        removedInRun_ = now.missingSinceStart > 0;
        placementsSinceWalk_ = 0;
        heldAtLastWalk_ = now.held;
    }
    return removedInRun_;
}

bool MassDeletionGuard::AllowsDeletion(int sent, const Tally& now) {
    if (allowed_ || heldBack_) {
        return allowed_;
    }
    // Those missing when the run began count even once their folder is gone on the server.
    const int deleted = std::max(missingAtStart_, sent + now.missing);
    const int held = std::max(heldAtStart_, deleted);
    if (deleted < held && (deleted < kMassDeletionLeast || 2 * deleted <= held)) {
        return true;
    }
    heldBack_ = true;
    context_.Report().Failed("local deletion of " + std::to_string(deleted) + " of the " +
                                 std::to_string(held) + std::string(report::kMassDeletionHeldBack),
                             "", E_ABORT, {});
    return false;
}

void MassDeletionGuard::Count(const HeldFolder& folder, Tally& tally,
                              std::set<std::string>* missing) const {
    for (const HeldItem& item : folder.items) {
        ++tally.held;
        if (!IsMissing(item)) {
            continue;
        }
        ++tally.missing;
        NoteMissing(item.path, tally, missing);
    }
    // A folder missing here is not driven, nor are the documents in it.
    for (const HeldFolder& child : folder.folders) {
        const LocalFile::Kind here = context_.Tree().LookAt(child.path).kind;
        if (here == LocalFile::Kind::Folder) {
            Count(child, tally, missing);
        } else if (here == LocalFile::Kind::Missing) {
            NoteMissing(child.path, tally, missing);
        }
    }
}

void MassDeletionGuard::NoteMissing(const std::string& path, Tally& tally,
                                    std::set<std::string>* missing) const {
    if (missing != nullptr) {
        missing->insert(path);
    } else if (!missingPaths_.contains(path)) {
        ++tally.missingSinceStart;
    }
}

bool MassDeletionGuard::IsMissing(const HeldItem& item) const {
    return context_.Tree().LookAt(item.path).kind == LocalFile::Kind::Missing;
}

}  // namespace synchost
