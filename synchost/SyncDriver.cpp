#include "synchost/SyncDriver.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "hostapi/ILSDeleteableSyncFilter.h"
#include "hostapi/ILSManualDeletionsSyncFilter.h"
#include "hostapi/ILSNeedsShutdownInfo.h"
#include "platform/com/BstrT.h"
#include "platform/text/CodePage.h"
#include "synchost/HostShutdownInformer.h"
#include "synchost/LocalNames.h"

namespace synchost {
namespace {

namespace fs = std::filesystem;

// The host passes every pass in rounds while the filter has more items, up to this many.
constexpr int kMaxRounds = 10000;
// The fifth argument of a folder's start point: incremental listing needs 1 or more.
constexpr LONG kStartPointArgument = 1;
constexpr char16_t kMessageClassTag[] = u"0x001a001f";  // PR_MESSAGE_CLASS_W
constexpr char kDownloadName[] = ".download";

enum ChangeState : LONG { ChangeNone = 0, ChangeServer = 1, ChangeClient = 2, ChangeBoth = 4 };

// A side interface of the filter; null when it has none.
template <class I>
_com_ptr_t<I> Side(ILSSyncFilter2* filter) {
    I* side = nullptr;
    if (FAILED(filter->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(&side)))) {
        side = nullptr;
    }
    return _com_ptr_t<I>(side, false);
}

_bstr_t Bstr(const std::string& utf8) {
    return _bstr_t(utf8.c_str());
}

std::u16string TextOf(const HostPropertyMap* map, const char16_t* name) {
    return map->Str(name).value_or(std::u16string());
}

// The extension of a file name, without its dot; empty when there is none.
std::string ExtensionOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// The held child of `children` whose map has the "UniqueId" of `map`; null when none.
template <class Held>
Held* FindHeld(std::vector<Held>& children, const HostPropertyMap* map) {
    const std::optional<std::u16string> id = map->Str(u"UniqueId");
    if (!id) {
        return nullptr;
    }
    for (Held& child : children) {
        if (child.map->Str(u"UniqueId") == id) {
            return &child;
        }
    }
    return nullptr;
}

}  // namespace

SyncDriver::SyncDriver(ILSSyncFilter2* filter, ILSShutdownInformer* informer, HostState& state,
                       std::string destination, SyncReport& report)
    : filter_(filter),
      informer_(informer),
      state_(state),
      destination_(std::move(destination)),
      report_(report) {}

void SyncDriver::Run(bool firstRun) {
    if (StartSync(firstRun)) {
        if (MainFolderPass()) {
            Save();
            SyncFolder(state_.Root());
        }
        if (const HRESULT hr = filter_->raw_EndSync(0, 0); FAILED(hr)) {
            report_.Failed("end of the sync", "", hr, {});
        }
    }
    Save();
}

bool SyncDriver::StartSync(bool firstRun) {
    if (const auto needsInformer = Side<ILSNeedsShutdownInfo>(filter_)) {
        needsInformer->put_pShutdownInformer(informer_);
    }
    filter_->raw_SetCurrentProfileName(_bstr_t(u"kivo-sync-host"));
    HostPropertyMap* root = state_.Root().map;
    if (firstRun) {
        root->SetStr(u"KIVO.WebServiceURL", platform::Utf8ToUtf16(state_.ServiceUrl()));
    }
    if (const HRESULT hr = filter_->raw_StartSync(0, root, 0); FAILED(hr)) {
        report_.Failed("start of the sync", "", hr, {});
        return false;
    }
    return true;
}

bool SyncDriver::MainFolderPass() {
    HostPropertyMap* root = state_.Root().map;
    BSTR error = nullptr;
    HRESULT hr = filter_->raw_SetSyncStartPointByString(
        Bstr(state_.ServiceUrl() + ";" + state_.Target()), &error);
    const _bstr_t errorText(error, false);
    if (FAILED(hr)) {
        report_.Failed("main folder", "", hr, platform::View(errorText));
        return false;
    }
    hr = filter_->raw_GetItemBasicProps(0, root);
    if (SUCCEEDED(hr)) {
        hr = filter_->raw_SetItemProperties(0, root);
    }
    if (FAILED(hr)) {
        Failed("main folder properties", "", hr, root);
        return false;
    }
    return true;
}

void SyncDriver::SyncFolder(HeldFolder& folder) {
    if (Stopping()) {
        return;
    }
    std::error_code error;
    if (!fs::is_directory(LocalPath(folder.path), error)) {
        // Folders are not driven: a folder removed here is not removed on the server, nor are
        // its documents.
        report_.Failed("folder (missing locally, skipped)", folder.path, E_FAIL, {});
        return;
    }
    std::set<std::string> conflicts;
    if (ListFolder(folder, conflicts) && !Stopping()) {
        CheckDeletions(folder);
        SendLocalChanges(folder, conflicts);
    }
    Save();
    for (HeldFolder& child : folder.folders) {
        SyncFolder(child);
    }
}

bool SyncDriver::ListFolder(HeldFolder& folder, std::set<std::string>& conflicts) {
    HostPropertyMap* map = folder.map;
    for (int round = 1; round <= kMaxRounds; ++round) {
        HRESULT hr = filter_->raw_SetSyncStartPoint(
            map, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, kStartPointArgument, VARIANT_FALSE);
        if (SUCCEEDED(hr)) {
            hr = filter_->raw_PreContentSyncFolderUpdate(map, VARIANT_FALSE, VARIANT_FALSE);
        }
        if (FAILED(hr)) {
            Failed("listing of folder", folder.path, hr, map);
            return false;
        }
        USHORT subFolders = 0;
        USHORT items = 0;
        filter_->raw_GetSubFolderCount(&subFolders);
        filter_->raw_GetItemCount(&items);
        report_.FolderPass(folder.path, round, subFolders, items);
        SyncSubFolders(folder, subFolders);
        SyncItems(folder, items, conflicts);
        if (Stopping()) {
            return false;
        }
        if (hr = filter_->raw_PostContentSyncFolderUpdate(map); FAILED(hr)) {
            Failed("end of the pass of folder", folder.path, hr, map);
            return false;
        }
        LONG more = 0;
        if (FAILED(filter_->raw_HasMoreItemsAvailable(&more)) || more != 1) {
            return true;
        }
    }
    report_.Failed("listing of folder (too many rounds)", folder.path, E_FAIL, {});
    return false;
}

void SyncDriver::SyncSubFolders(HeldFolder& folder, USHORT count) {
    for (USHORT index = 0; index < count && !Stopping(); ++index) {
        const HostMapPtr listed = NewHostMap();
        if (const HRESULT hr = filter_->raw_GetSubFolderBasicProps(index, listed); FAILED(hr)) {
            Failed("sub-folder", folder.path, hr, listed);
            continue;
        }
        HeldFolder* held = FindHeld(folder.folders, listed);
        HeldFolder created;
        if (held == nullptr) {
            created.path =
                ChildPath(folder.path, ClaimName(folder, TextOf(listed, u"DisplayName")));
            created.map = listed;
            held = &created;
        } else {
            held->map->CopyValuesFrom(*listed);
        }
        if (const HRESULT hr = filter_->raw_SetSubFolderProperties(index, held->map); FAILED(hr)) {
            Failed("sub-folder properties", held->path, hr, held->map);
            continue;
        }
        if (held != &created) {
            continue;  // its folder here is made once: see SyncFolder
        }
        std::error_code error;
        fs::create_directory(LocalPath(created.path), error);
        if (error) {
            report_.Failed("folder (" + error.message() + ")", created.path, E_FAIL, {});
        } else {
            folder.folders.push_back(std::move(created));
        }
    }
}

void SyncDriver::SyncItems(HeldFolder& folder, USHORT count, std::set<std::string>& conflicts) {
    for (USHORT index = 0; index < count && !Stopping(); ++index) {
        SyncItem(folder, static_cast<SHORT>(index), conflicts);
    }
}

void SyncDriver::SyncItem(HeldFolder& folder, SHORT index, std::set<std::string>& conflicts) {
    const HostMapPtr listed = NewHostMap();
    if (const HRESULT hr = filter_->raw_GetItemBasicProps(index, listed); FAILED(hr)) {
        Failed("item", folder.path, hr, listed);
        return;
    }
    HeldItem* held = FindHeld(folder.items, listed);
    HostPropertyMap* map = listed;
    if (held != nullptr) {
        held->map->CopyValuesFrom(*listed);
        map = held->map;
        const bool unchanged = StampOf(LocalPath(held->path)) == held->stamp;
        map->SetBool(u"Quellix.MessageIsUnchanged", unchanged ? 1 : 0);
    }
    const std::string path =
        held != nullptr ? held->path
                        : ChildPath(folder.path, ClaimName(folder, TextOf(listed, u"FileName")));
    LONG state = ChangeNone;
    if (const HRESULT hr = filter_->raw_HasChanges(index, map, &state); FAILED(hr)) {
        Failed("change check of", path, hr, map);
        return;
    }
    if (state == ChangeBoth) {
        report_.Conflict(path);
        conflicts.insert(path);
        return;
    }
    if (state != ChangeServer || !Retrieve(index, map, path)) {
        return;
    }
    const std::optional<FileStamp> stamp = StampOf(LocalPath(path));
    if (held != nullptr) {
        held->stamp = stamp.value_or(FileStamp{});
    } else {
        folder.items.push_back({path, listed, stamp.value_or(FileStamp{})});
    }
}

bool SyncDriver::Retrieve(SHORT index, HostPropertyMap* map, const std::string& path) {
    const std::string target = LocalPath(path);
    const std::string download =
        target.substr(0, target.rfind('/') + 1) + std::string(kHostFilePrefix) + kDownloadName;
    BSTR fileName = nullptr;
    HRESULT hr = filter_->raw_RetrieveItemToPath(index, Bstr(download), &fileName, map,
                                                 VARIANT_FALSE, Bstr(path));
    SysFreeString(fileName);
    std::error_code error;
    if (hr != S_OK) {
        fs::remove(download, error);
        Failed("download of", path, hr == S_FALSE ? E_FAIL : hr, map);
        return false;
    }
    // The earlier copy is replaced only by a complete download.
    fs::rename(download, target, error);
    if (error) {
        fs::remove(download, error);
        report_.Failed("download of (" + error.message() + ")", path, E_FAIL, {});
        return false;
    }
    if (hr = filter_->raw_SetItemProperties(index, map); FAILED(hr)) {
        Failed("properties of", path, hr, map);
    }
    report_.Downloaded(path);
    return true;
}

void SyncDriver::CheckDeletions(HeldFolder& folder) {
    const auto deletions = Side<ILSManualDeletionsSyncFilter>(filter_);
    BSTR keyName = nullptr;
    if (deletions == nullptr || FAILED(deletions->raw_GetKeyPropertyTag(&keyName))) {
        return;
    }
    const _bstr_t key(keyName, false);
    // Answers whether the held child with `map` is gone from the server.
    const auto gone = [&](HostPropertyMap* map, const std::string& path, LONG isFolder) {
        const std::optional<std::u16string> id = map->Str(key);
        if (!id || !checksDeletions_) {
            return false;
        }
        const HRESULT hr = deletions->raw_IsDeleted(_bstr_t(id->c_str()), isFolder);
        if (hr == E_NOTIMPL) {
            // A filter that does not tell deletions: nothing is removed here for the rest of
            // the run, and that is no failure.
            checksDeletions_ = false;
            report_.Note("the filter does not check for deletions on the server");
        } else if (FAILED(hr)) {
            Failed("deletion check of", path, hr, map);
        }
        return hr == S_OK;
    };
    std::error_code error;
    std::erase_if(folder.items, [&](const HeldItem& item) {
        if (!gone(item.map, item.path, 0)) {
            return false;
        }
        fs::remove(LocalPath(item.path), error);
        report_.DeletedLocally(item.path);
        return true;
    });
    std::erase_if(folder.folders, [&](const HeldFolder& child) {
        if (!gone(child.map, child.path, 1)) {
            return false;
        }
        fs::remove_all(LocalPath(child.path), error);
        report_.DeletedLocally(child.path);
        return true;
    });
}

void SyncDriver::SendLocalChanges(HeldFolder& folder, const std::set<std::string>& conflicts) {
    const auto deleteable = Side<ILSDeleteableSyncFilter>(filter_);
    std::erase_if(folder.items, [&](HeldItem& item) {
        if (Stopping()) {
            return false;
        }
        const std::optional<FileStamp> stamp = StampOf(LocalPath(item.path));
        if (stamp) {
            if (*stamp != item.stamp && !conflicts.contains(item.path)) {
                SendChange(item);
            }
            return false;
        }
        BSTR message = nullptr;
        const HRESULT hr =
            deleteable == nullptr ? E_NOINTERFACE : deleteable->raw_DeleteItem(item.map, &message);
        const _bstr_t messageText(message, false);
        if (FAILED(hr)) {
            report_.Failed("deletion on the server of", item.path, hr, platform::View(messageText));
            return false;
        }
        report_.DeletedOnServer(item.path);
        return true;
    });
    SendNewFiles(folder);
}

void SyncDriver::SendChange(HeldItem& item) {
    HostPropertyMap* map = item.map;
    map->SetBool(u"Quellix.MessageIsUnchanged", 0);
    map->SetBool(u"Quellix.IsContentChanged", 1);
    const HRESULT hr =
        filter_->raw_UpdateDocument(Bstr(LocalPath(item.path)), Bstr(LeafName(item.path)), 0, map);
    if (FAILED(hr)) {
        Failed("upload of the change of", item.path, hr, map);
        return;
    }
    map->SetBool(u"Quellix.MessageIsUnchanged", 1);
    map->SetBool(u"Quellix.IsContentChanged", 0);
    item.stamp = StampOf(LocalPath(item.path)).value_or(FileStamp{});
    report_.Uploaded(item.path, false);
}

void SyncDriver::SendNewFiles(HeldFolder& folder) {
    std::set<std::string> held;
    for (const HeldItem& item : folder.items) {
        held.insert(LeafName(item.path));
    }
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(LocalPath(folder.path), error)) {
        const std::string name = entry.path().filename().string();
        if (Stopping() || IsHostFileName(name) || held.contains(name) ||
            !entry.is_regular_file(error) || entry.is_symlink(error)) {
            continue;
        }
        const std::string path = ChildPath(folder.path, name);
        const HostMapPtr map = NewHostMap();
        map->SetStr(kMessageClassTag, platform::Utf8ToUtf16("IPM.Document." + ExtensionOf(name)));
        const std::optional<FileStamp> stamp = StampOf(LocalPath(path));
        const HRESULT hr = filter_->raw_AddNewDocument(Bstr(LocalPath(path)), Bstr(name), 0, map);
        if (FAILED(hr)) {
            Failed("upload of", path, hr, map);
            continue;
        }
        folder.items.push_back({path, map, stamp.value_or(FileStamp{})});
        report_.Uploaded(path, true);
    }
}

void SyncDriver::Save() {
    std::string error;
    if (!state_.Save(destination_, error)) {
        report_.Failed("saving the state (" + error + ")", "", E_FAIL, {});
        stopped_ = true;
    }
}

std::string SyncDriver::LocalPath(const std::string& path) const {
    return path.empty() ? destination_ : destination_ + "/" + path;
}

std::string SyncDriver::ClaimName(const HeldFolder& folder,
                                  const std::u16string& serverName) const {
    return UniqueLocalName(SafeLocalName(serverName), [&](const std::string& name) {
        const std::string path = ChildPath(folder.path, name);
        std::error_code error;
        const auto heldHere = [&](const auto& children) {
            return std::any_of(children.begin(), children.end(),
                               [&](const auto& child) { return child.path == path; });
        };
        return fs::exists(fs::symlink_status(LocalPath(path), error)) || heldHere(folder.items) ||
               heldHere(folder.folders);
    });
}

void SyncDriver::Failed(const std::string& what, const std::string& path, HRESULT hr,
                        HostPropertyMap* map) {
    report_.Failed(what, path, hr, TextOf(map, u"Quellix.SyncIssueMessage"));
}

bool SyncDriver::Stopping() {
    if (HostShutdownInformer::ShutdownRequested() && !stopped_) {
        report_.Note("stopping: shutdown asked for");
        stopped_ = true;
    }
    return stopped_;
}

}  // namespace synchost
