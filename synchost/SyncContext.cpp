/*
 * Holds the run-wide state shared by sync jobs, and routes every write of the held state through
 * checks that stop the run on failure. Open builds the local tree and then checks it with
 * DestinationHere; Keeps adds the check that the state's files are still there, and Save, Journal
 * and the Keep and Forget overloads all pass through it before calling HostState, with NotKept
 * reporting and stopping on error. The full-listing mark lives on each folder's map: set and kept
 * at once, and cleared by PassDone unless ListInFullNextTime asked for it. Per-run maps remember
 * removed copies by UniqueId for later move detection.
 */
#include "synchost/SyncContext.h"

#include "hostapi/PropertyNames.h"
#include "synchost/HostShutdownInformer.h"

namespace synchost {
namespace {

// Set on a held folder's map when its next listing must be a full one.
constexpr char16_t kListInFull[] = u"KIVOSyncHost.ListInFull";

}  // namespace

SyncContext::SyncContext(ILSSyncFilter2* filter, ILSShutdownInformer* informer, HostState& state,
                         SyncReport& report)
    : filter_(filter), informer_(informer), state_(state), report_(report) {}

bool SyncContext::Open() {
    std::string error;
    // On failure tree_ stays empty and the run is stopped directly, not through NotKept.
    tree_ = LocalTree::Over(state_.Destination(), state_.Folder(), error);
    if (!tree_) {
        report_.Failed("destination (" + error + ")", "", E_FAIL, {});
        stopped_ = true;
        return false;
    }
    // Replaced since the state was read: that state is not this folder's.
    return DestinationHere();
}

bool SyncContext::Save() {
    // Checked before Keeps: a first run that has not listed yet reports success without writing
    // anything.
    if (KeptNothing()) {
        return true;
    }
    if (!Keeps()) {
        return false;
    }
    std::string error;
    if (!state_.Save(error)) {
        NotKept("saving the state", error);
        return false;
    }
    return true;
}

bool SyncContext::Keep(const HeldFolder& folder, const HeldItem& item) {
    return Journal([&](std::string& error) { return state_.Keep(folder, item, error); });
}

bool SyncContext::Keep(const HeldFolder& parent, const HeldFolder& child) {
    return Journal([&](std::string& error) { return state_.Keep(parent, child, error); });
}

bool SyncContext::Forget(const HeldFolder& folder, const std::string& path) {
    return Journal([&](std::string& error) { return state_.Forget(folder, path, error); });
}

bool SyncContext::KeepFolderMap(const HeldFolder& folder) {
    // The root has no parent in the tree, so its map is kept by a whole Save; any other folder's
    // map goes into the journal as a child of its parent.
    if (const HeldFolder* parent = ParentOf(state_.Root(), folder)) {
        return Keep(*parent, folder);
    }
    return Save();
}

void SyncContext::ListInFullNextTime(HeldFolder& folder) {
    // Recorded by path so that PassDone later in this run leaves the mark on.
    wantedInFull_.insert(folder.path);
    MarkWhilePassRuns(folder);
}

bool SyncContext::ListsInFull(const HeldFolder& folder) {
    return folder.map->Bool(kListInFull).value_or(0) != 0;
}

void SyncContext::MarkWhilePassRuns(HeldFolder& folder) {
    // Set and kept only when not yet set, so repeated calls add no journal entries; a failed keep
    // is reported and stops the run inside KeepFolderMap.
    if (!ListsInFull(folder)) {
        folder.map->SetBool(kListInFull, 1);
        KeepFolderMap(folder);
    }
}

void SyncContext::PassDone(HeldFolder& folder) {
    if (!wantedInFull_.contains(folder.path)) {
        // Cleared on the map only; it is written out with the folder's next keeping.
        folder.map->SetBool(kListInFull, 0);
    }
}

void SyncContext::NoteGoneFromFolder(const HostPropertyMap& map, const std::string& path) {
    // A map without a UniqueId is not noted, and GoneFromFolder returns empty for it.
    if (const std::optional<std::u16string> id = map.Str(PropertyNames::UniqueId)) {
        goneFromFolder_[*id] = path;
    }
}

std::string SyncContext::GoneFromFolder(const HostPropertyMap& map) const {
    const std::optional<std::u16string> id = map.Str(PropertyNames::UniqueId);
    // end() stands in when there is no id, so both kinds of miss return an empty path.
    const auto gone = id ? goneFromFolder_.find(*id) : goneFromFolder_.end();
    return gone != goneFromFolder_.end() ? gone->second : std::string();
}

void SyncContext::Failed(const std::string& what, const std::string& path, HRESULT hr,
                         HostPropertyMap* map) {
    report_.Failed(what, path, hr, TextOf(map, PropertyNames::QuellixSyncIssueMessage));
}

bool SyncContext::Stopping() {
    // The note is written once: after stopped_ is set, the condition fails.
    if (HostShutdownInformer::ShutdownRequested() && !stopped_) {
        report_.Note("stopping: shutdown asked for");
        stopped_ = true;
    }
    return stopped_;
}

bool SyncContext::DestinationHere() {
    if (destinationGone_) {
        return false;
    }
    // Before it is opened, the destination is the one the run locked.
    if (!tree_ || tree_->IsHere()) {
        return true;
    }
    // destinationGone_ latches, so later calls return false at once without reporting again.
    destinationGone_ = true;
    stopped_ = true;
    report_.Failed(
        "destination (removed or replaced here while the run went on: the run stops, "
        "nothing more is sent, and its state is not kept)",
        "", E_FAIL, {});
    return false;
}

bool SyncContext::Keeps() {
    return DestinationHere() && !state_.FilesRemoved();
}

bool SyncContext::Journal(const std::function<bool(std::string&)>& change) {
    if (!Keeps()) {
        return false;
    }
    std::string error;
    // The HostState call fills `error` when it fails.
    if (!change(error)) {
        NotKept("keeping the state", error);
        return false;
    }
    return true;
}

void SyncContext::NotKept(const std::string& what, const std::string& error) {
    // A destination removed as it was written to is gone, not a state that cannot be kept.
    if (!DestinationHere()) {
        return;
    }
    report_.Failed(what + " (" + error + ")", "", E_FAIL, {});
    // stateNotKept_ is set only while the destination is still here, which keeps it apart from a
    // destination that is gone.
    stopped_ = true;
    stateNotKept_ = true;
}

std::u16string TextOf(const HostPropertyMap* map, const char16_t* name) {
    // A null map and an absent value both give an empty text.
    return map == nullptr ? std::u16string() : map->Str(name).value_or(std::u16string());
}

const HeldFolder* ParentOf(const HeldFolder& folder, const HeldFolder& child) {
    for (const HeldFolder& held : folder.folders) {
        // Compared by address, so `child` must be an element of the tree itself, not a copy of
        // one.
        if (&held == &child) {
            return &folder;
        }
        // Descends into the first folder whose path plus "/" prefixes the child's, so "a" matches
        // "a/b" but not "ab/c"; a miss in that subtree returns null without trying its siblings.
        if (child.path.starts_with(held.path + "/")) {
            return ParentOf(held, child);
        }
    }
    return nullptr;
}

}  // namespace synchost
