#include "synchost/ServerDeletions.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "hostapi/ILSManualDeletionsSyncFilter.h"
#include "synchost/FolderMarks.h"
#include "synchost/HeldDocument.h"
#include "synchost/LocalFiles.h"

namespace synchost {
namespace {

namespace fs = std::filesystem;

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

// Removes the file at `path`; false when it cannot.
bool RemoveFile(const std::string& path) {
    std::error_code error;
    return fs::remove(path, error) || !error;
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

void ServerDeletions::Apply(HeldFolder& folder, std::set<std::string>& gone,
                            std::set<std::string>& unsure) {
    // Decided first, then applied: letting a child go changes the folder's lists.
    std::vector<std::string> goneItems;
    std::vector<std::string> goneFolders;
    for (const HeldItem& item : folder.items) {
        if (Check(item.map, item.path, 0) == S_OK) {
            goneItems.push_back(item.path);
        }
    }
    for (const HeldFolder& child : folder.folders) {
        const HRESULT hr = Check(child.map, child.path, 1);
        if (hr == S_OK) {
            goneFolders.push_back(child.path);
        } else if (FAILED(hr)) {
            unsure.insert(child.path);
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
    const LocalLook local = LookAtLocal(item, context_.LocalPath(path));
    const DocumentAction action =
        local.side ? Decide(*local.side, ServerSide::Deleted, ServerBytes::Unknown)
                   : DocumentAction::Forget;
    if (action == DocumentAction::DeleteHere) {
        MarkRemoving(folder, path);
        if (context_.Stopped() || !RemoveFile(context_.LocalPath(path))) {
            context_.Report().Failed("removal of (its record deleted on the server)", path, E_FAIL,
                                     {});
            return;
        }
    }
    context_.Forget(folder, path);
    std::erase_if(folder.items, [&](const HeldItem& held) { return held.path == path; });
    UnmarkRemoving(folder, path);
    switch (action) {
        case DocumentAction::SendAsNew:
            // Local work is never destroyed: it goes up again as a new document.
            context_.Report().Kept(path,
                                   "changed here, its record deleted on the server: sent as new");
            if (!context_.Stopping()) {
                changes_.SendNewFile(folder, path);
            }
            return;
        case DocumentAction::DeleteHere:
            context_.Report().DeletedLocally(path);
            return;
        default:
            if (local.side) {
                context_.Report().DeletedLocally(path);  // removed here too
            } else {
                context_.Report().Kept(path,
                                       "its record deleted on the server, but it is not a "
                                       "regular file here: left as it is");
            }
            return;
    }
}

void ServerDeletions::LetGoFolder(HeldFolder& folder, HeldFolder& child) {
    const std::string path = child.path;
    MarkRemoving(folder, path);
    if (RemoveFolder(child)) {
        context_.Report().DeletedLocally(path);
    } else {
        context_.Report().Kept(path, "deleted on the server, it holds files not sent");
    }
    if (context_.Stopped()) {
        return;  // finished next run
    }
    context_.Forget(folder, path);
    std::erase_if(folder.folders, [&](const HeldFolder& held) { return held.path == path; });
    UnmarkRemoving(folder, path);
}

bool ServerDeletions::RemoveFolder(HeldFolder& held) {
    const std::string localPath = context_.LocalPath(held.path);
    const LocalFile here = LookAt(localPath);
    if (here.kind == LocalFile::Kind::Missing) {
        return true;  // removed here too
    }
    if (here.kind != LocalFile::Kind::Folder) {
        return false;  // a link is not followed
    }
    std::error_code error;
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(localPath, error)) {
        names.push_back(entry.path().filename().string());
    }
    if (error) {
        context_.Report().Kept(held.path,
                               "deleted on the server, but it cannot be read: " + error.message());
        return false;
    }
    bool keptAny = false;
    for (const std::string& name : names) {
        const std::string path = ChildPath(held.path, name);
        const LocalFile file = LookAt(context_.LocalPath(path));
        if (file.kind == LocalFile::Kind::Folder) {
            HeldFolder* child = HeldAt(held.folders, path);
            HeldFolder unheld{.path = path};
            keptAny |= !RemoveFolder(child != nullptr ? *child : unheld);
            continue;
        }
        HeldItem* item = HeldAt(held.items, path);
        if (file.kind == LocalFile::Kind::Regular &&
            (IsDownloadFileName(name) || item != nullptr)) {
            const LocalLook local =
                item == nullptr ? LocalLook{} : LookAtLocal(*item, context_.LocalPath(path));
            // A document changed here goes up to its record first, where that still is (the
            // folder was moved, not deleted).
            const bool inStep = item == nullptr || local.side == LocalSide::Same ||
                                (!context_.Stopping() && changes_.SendChange(held, *item));
            if (inStep && RemoveFile(context_.LocalPath(path))) {
                continue;
            }
        }
        keptAny = true;
        context_.Report().Kept(path, file.kind == LocalFile::Kind::Link
                                         ? "a symbolic link, not followed, in a folder deleted on "
                                           "the server"
                                     : item != nullptr
                                         ? "changed here, its folder deleted on the server"
                                         : "never sent, its folder deleted on the server");
    }
    return !keptAny && fs::remove(localPath, error);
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
