#include "synchost/MassDeletionGuard.h"

#include <algorithm>
#include <string>

#include "synchost/ReportLines.h"

namespace synchost {
namespace {

// A local deletion of more than half of the held documents, and of at least this many, or of
// all of them, is held back unless allowed.
constexpr int kMassDeletionLeast = 10;

}  // namespace

MassDeletionGuard::MassDeletionGuard(SyncContext& context, bool allowed)
    : context_(context), allowed_(allowed) {
    Count(context_.State().Root(), heldAtStart_, missingAtStart_);
}

bool MassDeletionGuard::AllowsDeletion(int sent) {
    if (allowed_ || heldBack_) {
        return allowed_;
    }
    // Counted again for each deletion: files deleted here while the run waits on the service
    // count too.
    int heldNow = 0;
    int missing = 0;
    Count(context_.State().Root(), heldNow, missing);
    // Those missing when the run began count even once their folder is gone on the server.
    const int deleted = std::max(missingAtStart_, sent + missing);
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

void MassDeletionGuard::Count(const HeldFolder& folder, int& held, int& missing) const {
    for (const HeldItem& item : folder.items) {
        ++held;
        missing += IsMissing(item) ? 1 : 0;
    }
    // A folder missing here is not driven, nor are the documents in it.
    for (const HeldFolder& child : folder.folders) {
        if (context_.Tree().LookAt(child.path).kind == LocalFile::Kind::Folder) {
            Count(child, held, missing);
        }
    }
}

bool MassDeletionGuard::IsMissing(const HeldItem& item) const {
    return context_.Tree().LookAt(item.path).kind == LocalFile::Kind::Missing;
}

}  // namespace synchost
