#include "synchost/ServerDeletions.h"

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

}  // namespace

ServerDeletions::ServerDeletions(SyncContext& context, LocalChanges& changes)
    : context_(context), changes_(changes) {}

void ServerDeletions::FinishRemovals(HeldFolder& folder) {
    // The server proved these gone before they were marked: no check again.
    for (const std::string& name : RemovingMarks(*folder.map)) {
        const std::string path = ChildPath(folder.path, name);
        if (HeldItem* item = HeldAt(folder.items, path)) {
            LetGoItem(folder, *item);
        } else if (HeldFolder* child = HeldAt(folder.folders, path)) {
            LetGoFolder(folder, *child);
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
    for (const HeldItem& item : folder.items) {
        const HRESULT hr = Check(item.map, item.path, 0);
        if (hr == S_OK) {
            goneItems.push_back(item.path);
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
    for (const std::string& path : goneItems) {
        if (HeldItem* item = HeldAt(folder.items, path); item != nullptr && !context_.Stopping()) {
            gone.insert(path);
            LetGoItem(folder, *item);
        }
    }
    for (const std::string& path : goneFolders) {
        if (HeldFolder* child = HeldAt(folder.folders, path);
            child != nullptr && !context_.Stopping()) {
            LetGoFolder(folder, *child);
        }
    }
    return answered;
}

HRESULT ServerDeletions::Check(HostPropertyMap* map, const std::string& path, LONG isFolder) {
    const auto deletions = Side<ILSManualDeletionsSyncFilter>(context_.Filter());
    BSTR keyName = nullptr;
    if (!checks_ || deletions == nullptr || FAILED(deletions->raw_GetKeyPropertyTag(&keyName))) {
        return S_FALSE;
    }
    const _bstr_t key(keyName, false);
    const std::optional<std::u16string> id = map->Str(key);
    if (!id) {
        return S_FALSE;
    }
    const HRESULT hr = deletions->raw_IsDeleted(_bstr_t(id->c_str()), isFolder);
    if (hr == E_NOTIMPL) {
        // A filter that does not tell deletions: nothing is removed here for the rest of the
        // run, and that is no failure.
        checks_ = false;
        context_.Report().Note("the filter does not check for deletions on the server");
        return S_FALSE;
    }
    if (FAILED(hr)) {
        context_.Failed("deletion check of", path, hr, map);
    }
    return hr;
}

void ServerDeletions::LetGoItem(HeldFolder& folder, HeldItem& item) {
    const std::string path = item.path;
    const LocalLook local = LookAtLocal(item, context_.Tree());
    const DocumentAction action =
        local.side ? Decide(*local.side, ServerSide::Deleted, ServerBytes::Unknown)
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
        if (!context_.Stopping()) {
            changes_.SendNewFile(folder, path);
        }
    } else if (local.side) {
        context_.Report().DeletedLocally(path);
    } else {
        context_.Report().Kept(path, local.file.kind == LocalFile::Kind::Link
                                         ? report::kLinkLeft
                                         : report::kNotARegularFile);
    }
}

void ServerDeletions::LetGoFolder(HeldFolder& folder, HeldFolder& child) {
    const std::string path = child.path;
    MarkRemoving(folder, path);
    if (context_.Tree().LookAt(path).kind == LocalFile::Kind::Link) {
        context_.Report().Kept(path, report::kLinkLeft);
    } else if (RemoveFolder(child)) {
        context_.Report().DeletedLocally(path);
    } else {
        context_.Report().Kept(path, report::kHoldsFilesNotSent);
    }
    if (context_.Stopped()) {
        return;  // finished next run
    }
    context_.Forget(folder, path);
    std::erase_if(folder.folders, [&](const HeldFolder& held) { return held.path == path; });
    UnmarkRemoving(folder, path);
}

bool ServerDeletions::RemoveFolder(HeldFolder& held) {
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
        keptAny |= !RemoveEntry(held, entry);
    }
    return !keptAny && tree.RemoveFolder(held.path, error);
}

bool ServerDeletions::RemoveEntry(HeldFolder& held, const LocalFolder::Entry& entry) {
    const std::string path = ChildPath(held.path, entry.name);
    if (entry.file.kind == LocalFile::Kind::Folder) {
        HeldFolder* child = HeldAt(held.folders, path);
        HeldFolder unheld{.path = path};
        return RemoveFolder(child != nullptr ? *child : unheld);
    }
    HeldItem* item = HeldAt(held.items, path);
    if (entry.file.kind == LocalFile::Kind::Regular &&
        (entry.name.starts_with(DownloadFile::NamePrefix()) || item != nullptr)) {
        // Only the host's own temporaries go with the folder, and the documents in step: one
        // changed here goes up to its record first, where that still is (a folder moved, not
        // deleted).
        const bool inStep = item == nullptr ||
                            LookAtLocal(*item, context_.Tree()).side == LocalSide::Same ||
                            (!context_.Stopping() && changes_.SendChange(held, *item));
        std::string error;
        const std::optional<FileStamp> unchanged =
            item != nullptr ? std::optional(item->stamp) : std::optional(entry.file.stamp);
        if (inStep && context_.Tree().RemoveFile(path, unchanged, error)) {
            return true;
        }
    }
    context_.Report().Kept(path, entry.file.kind == LocalFile::Kind::Link ? report::kLinkLeft
                                 : item != nullptr ? report::kChangedInDeletedFolder
                                                   : report::kNeverSentInDeletedFolder);
    return false;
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
