#include "synchost/ServerDeletions.h"

#include <type_traits>
#include <vector>

#include "hostapi/ILSManualDeletionsSyncFilter.h"
#include "synchost/DownloadFile.h"
#include "synchost/FolderMarks.h"
#include "synchost/HeldDocument.h"
#include "synchost/ListedItems.h"
#include "synchost/LocalTree.h"
#include "synchost/ReportLines.h"

namespace synchost {
namespace {

// Check's answer when the filter was not asked.
constexpr HRESULT kNotAsked = 2;

// The held child of `children` at `path`; null when none.
template <class Held>
Held* HeldAt(std::vector<Held>& children, const std::string& path) {
    for (Held& child : children) {
        if (child.path == path) {
            return &child;
        }
    }
    return nullptr;
}

// The path of another held child below `folder` with the "UniqueId" of `map` (the same record,
// held elsewhere); empty when none.
template <class Held>
std::string HeldElsewhere(const HeldFolder& folder, const HostPropertyMap& map,
                          const std::string& path) {
    const std::optional<std::u16string> id = UniqueIdOf(map);
    if (!id) {
        return {};
    }
    if constexpr (std::is_same_v<Held, HeldItem>) {
        for (const HeldItem& item : folder.items) {
            if (item.path != path && UniqueIdOf(*item.map) == id) {
                return item.path;
            }
        }
    }
    for (const HeldFolder& child : folder.folders) {
        if constexpr (std::is_same_v<Held, HeldFolder>) {
            if (child.path != path && UniqueIdOf(*child.map) == id) {
                return child.path;
            }
        }
        if (std::string found = HeldElsewhere<Held>(child, map, path); !found.empty()) {
            return found;
        }
    }
    return {};
}

}  // namespace

ServerDeletions::ServerDeletions(SyncContext& context, LocalChanges& changes)
    : context_(context), changes_(changes) {}

void ServerDeletions::FinishRemovals(HeldFolder& folder) {
    // The server proved these gone before they were marked: no check again.
    for (const std::string& name : RemovingMarks(*folder.map)) {
        const std::string path = ChildPath(folder.path, name);
        if (HeldItem* item = HeldAt(folder.items, path)) {
            LetGoItem(folder, *item, false);
        } else if (HeldFolder* child = HeldAt(folder.folders, path)) {
            LetGoFolder(folder, *child);  // one that stays is asked about again by Apply
        } else {
            UnmarkRemoving(folder, path);
        }
        if (context_.Stopping()) {
            return;
        }
    }
}

bool ServerDeletions::Apply(HeldFolder& folder, std::set<std::string>& gone,
                            std::set<std::string>& unsure) {
    // Decided first, then applied: letting a child go changes the folder's lists.
    std::vector<std::string> goneItems;
    std::vector<std::string> goneFolders;
    bool answered = true;
    for (HeldItem& item : folder.items) {
        const HRESULT hr = Check(item.map, item.path, 0);
        if (hr == S_OK) {
            goneItems.push_back(item.path);
        } else if (hr == S_FALSE) {
            changes_.SeenOnServer(folder, item);
        }
        answered = answered && SUCCEEDED(hr);
    }
    for (const HeldFolder& child : folder.folders) {
        const HRESULT hr = Check(child.map, child.path, 1);
        if (hr == S_OK) {
            goneFolders.push_back(child.path);
        } else if (FAILED(hr)) {
            unsure.insert(child.path);
            answered = false;
        }
    }
    if (!context_.Tree().IsFolderHere(folder.path) && !(goneItems.empty() && goneFolders.empty())) {
        KeepWhileFolderGone(folder, goneItems, goneFolders);
        return answered;
    }
    for (const std::string& path : goneItems) {
        if (HeldItem* item = HeldAt(folder.items, path); item != nullptr && !context_.Stopping()) {
            gone.insert(path);
            LetGoItem(folder, *item, true);
        }
    }
    for (const std::string& path : goneFolders) {
        if (HeldFolder* child = HeldAt(folder.folders, path);
            child != nullptr && !context_.Stopping() && !LetGoFolder(folder, *child)) {
            unsure.insert(path);  // still held: not driven, its records may be elsewhere now
        }
    }
    return answered;
}

void ServerDeletions::KeepWhileFolderGone(HeldFolder& folder,
                                          const std::vector<std::string>& goneItems,
                                          const std::vector<std::string>& goneFolders) {
    // Their copies went with the folder, removed or renamed here as the run went on: let go
    // now, they would come back with it as files and folders never sent. They stay held until
    // the folder is back, and its next listing, a full one, tells of them again.
    for (const std::vector<std::string>* paths : {&goneItems, &goneFolders}) {
        for (const std::string& path : *paths) {
            context_.Report().Kept(path, report::kGoneInFolderGoneHere);
        }
    }
    context_.ListInFullNextTime(folder);
}

HRESULT ServerDeletions::Check(HostPropertyMap* map, const std::string& path, LONG isFolder) {
    const auto deletions = Side<ILSManualDeletionsSyncFilter>(context_.Filter());
    BSTR keyName = nullptr;
    if (!checks_ || deletions == nullptr || FAILED(deletions->raw_GetKeyPropertyTag(&keyName))) {
        return kNotAsked;
    }
    const _bstr_t key(keyName, false);
    const std::optional<std::u16string> id = map->Str(key);
    if (!id) {
        return kNotAsked;
    }
    const HRESULT hr = deletions->raw_IsDeleted(_bstr_t(id->c_str()), isFolder);
    if (hr == E_NOTIMPL) {
        // A filter that does not tell deletions: nothing is removed here for the rest of the
        // run, and that is no failure.
        checks_ = false;
        context_.Report().Note("the filter does not check for deletions on the server");
        return kNotAsked;
    }
    if (FAILED(hr)) {
        context_.Failed("deletion check of", path, hr, map);
    }
    return hr;
}

void ServerDeletions::LetGoItem(HeldFolder& folder, HeldItem& item, bool listed) {
    const std::string path = item.path;
    const HostMapPtr map = item.map;
    const bool ownDeletion = LocalChanges::DeletionSent(*map);
    const LocalLook local = LookAtLocal(item, context_.Tree());
    const DocumentAction action =
        local.side ? Decide(*local.side, ServerSide::Deleted, ServerBytes::Unknown,
                            item.base.revision != kSentUnanswered)
                   : DocumentAction::Forget;
    if (action == DocumentAction::DeleteHere) {
        MarkRemoving(folder, path);
        std::string error;
        // Only the very file the decision found unchanged goes.
        if (context_.Stopped() || !context_.Tree().RemoveFile(path, local.file.stamp, error)) {
            context_.Report().Failed("removal of (" + error + ")", path, E_FAIL, {});
            return;
        }
    }
    context_.Forget(folder, path);
    std::erase_if(folder.items, [&](const HeldItem& held) { return held.path == path; });
    UnmarkRemoving(folder, path);
    if (action == DocumentAction::SendAsNew) {
        // Local work is never destroyed: it goes up again as a new document.
        context_.Report().Kept(path, report::kSentAsNew);
        // Before its folder is listed the filter still stands in another folder.
        if (listed && !context_.Stopping()) {
            changes_.SendNewFile(folder, path);
        }
    } else if (const std::string to = HeldElsewhere<HeldItem>(context_.State().Root(), *map, path);
               !to.empty()) {
        context_.Report().Moved(path, to);
    } else if (local.side && ownDeletion) {
        // This host's deletion, whose answer was lost.
        context_.Report().DeletedOnServer(path);
    } else if (local.side) {
        context_.Report().DeletedLocally(path);
        context_.NoteGoneFromFolder(*map, path);
    } else {
        context_.Report().Kept(path, local.file.kind == LocalFile::Kind::Link
                                         ? report::kLinkLeft
                                         : report::kNotARegularFile);
    }
}

bool ServerDeletions::LetGoFolder(HeldFolder& folder, HeldFolder& child) {
    const std::string path = child.path;
    const HostMapPtr map = child.map;
    MarkRemoving(folder, path);
    Removal removal;
    if (context_.Tree().LookAt(path).kind == LocalFile::Kind::Link) {
        context_.Report().Kept(path, report::kLinkLeft);
    } else if (RemoveFolder(child, removal)) {
        if (const std::string to = HeldElsewhere<HeldFolder>(context_.State().Root(), *map, path);
            !to.empty() || removal.changesSent) {
            context_.Report().Moved(path, to);
        } else {
            context_.Report().DeletedLocally(path);
            context_.NoteGoneFromFolder(*map, path);
        }
    } else if (removal.changesNotSent) {
        // Its records may still be there (a folder moved): it stays held, and what did not go
        // up is sent next run.
        context_.Report().Kept(path, report::kChangesNotSentInMovedFolder);
        UnmarkRemoving(folder, path);
        context_.KeepFolderMap(folder);
        return false;
    } else {
        context_.Report().Kept(path, report::kHoldsFilesNotSent);
    }
    KeepConflicts(folder, removal.conflicts);
    if (context_.Stopped()) {
        return true;  // finished next run
    }
    context_.Forget(folder, path);
    std::erase_if(folder.folders, [&](const HeldFolder& held) { return held.path == path; });
    UnmarkRemoving(folder, path);
    return true;
}

bool ServerDeletions::RemoveFolder(HeldFolder& held, Removal& removal) {
    const LocalTree& tree = context_.Tree();
    const LocalFile here = tree.LookAt(held.path);
    if (here.kind == LocalFile::Kind::Missing) {
        return true;  // removed here too
    }
    std::vector<LocalFolder::Entry> entries;
    std::string error;
    if (here.kind != LocalFile::Kind::Folder || !tree.List(held.path, entries, error)) {
        context_.Report().Kept(held.path,
                               report::kUnreadable + (error.empty() ? ReasonOf(here) : error));
        return false;
    }
    // A download a stopped run moved there is the record's copy, not work here.
    TakeUpPlaced(context_, held);
    bool keptAny = false;
    for (const LocalFolder::Entry& entry : entries) {
        keptAny |= !RemoveEntry(held, entry, removal);
    }
    return !keptAny && tree.RemoveFolder(held.path, error);
}

bool ServerDeletions::RemoveEntry(HeldFolder& held, const LocalFolder::Entry& entry,
                                  Removal& removal) {
    const std::string path = ChildPath(held.path, entry.name);
    if (entry.file.kind == LocalFile::Kind::Folder) {
        HeldFolder* child = HeldAt(held.folders, path);
        HeldFolder unheld{.path = path};
        return RemoveFolder(child != nullptr ? *child : unheld, removal);
    }
    HeldItem* item = HeldAt(held.items, path);
    if (entry.file.kind == LocalFile::Kind::Regular &&
        (entry.name.starts_with(DownloadFile::NamePrefix()) || item != nullptr)) {
        // Only the host's own temporaries go with the folder, and the documents in step: one
        // changed here goes up to its record first, where that still is (a folder moved, not
        // deleted).
        bool inStep =
            item == nullptr || LookAtLocal(*item, context_.Tree()).side == LocalSide::Same;
        if (!inStep && !context_.Stopping()) {
            // A change that may not have gone, or that the service refused, keeps the folder
            // held: sent again each run. A conflict is an answer: the folder goes as moved, the
            // edit stays here and is named each run; so does one whose record is gone.
            const UploadOutcome outcome = changes_.SendChange(held, *item);
            inStep = outcome == UploadOutcome::Made;
            removal.changesSent |= inStep;
            removal.changesNotSent |=
                outcome == UploadOutcome::Unanswered || outcome == UploadOutcome::Refused;
            if (outcome == UploadOutcome::Conflict) {
                removal.conflicts.insert(path);
            }
        }
        std::string error;
        const std::optional<FileStamp> unchanged =
            item != nullptr ? std::optional(item->stamp) : std::optional(entry.file.stamp);
        if (inStep && context_.Tree().RemoveFile(path, unchanged, error)) {
            if (item != nullptr) {
                // No longer held: should the folder stay, its copy is not taken for a deletion.
                context_.Forget(held, path);
                std::erase_if(held.items,
                              [&](const HeldItem& other) { return other.path == path; });
            }
            return true;
        }
    }
    context_.Report().Kept(path, entry.file.kind == LocalFile::Kind::Link ? report::kLinkLeft
                                 : item != nullptr ? report::kChangedInDeletedFolder
                                                   : report::kNeverSentInDeletedFolder);
    return false;
}

void ServerDeletions::KeepConflicts(HeldFolder& folder, const std::set<std::string>& paths) {
    if (paths.empty()) {
        return;
    }
    std::set<std::string> kept = KeptConflicts(*folder.map);
    kept.insert(paths.begin(), paths.end());
    SetKeptConflicts(*folder.map, kept);
    context_.KeepFolderMap(folder);
}

void ServerDeletions::MarkRemoving(HeldFolder& folder, const std::string& path) {
    std::set<std::string> marks = RemovingMarks(*folder.map);
    if (marks.insert(LeafName(path)).second) {
        SetRemovingMarks(*folder.map, marks);
        context_.KeepFolderMap(folder);
    }
}

void ServerDeletions::UnmarkRemoving(HeldFolder& folder, const std::string& path) {
    std::set<std::string> marks = RemovingMarks(*folder.map);
    if (marks.erase(LeafName(path)) > 0) {
        SetRemovingMarks(*folder.map, marks);
    }
}

}  // namespace synchost
