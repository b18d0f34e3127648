#include "synchost/SyncDriver.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "hostapi/ILSDeleteableSyncFilter.h"
#include "hostapi/ILSManualDeletionsSyncFilter.h"
#include "hostapi/ILSNeedsShutdownInfo.h"
#include "platform/com/BstrT.h"
#include "platform/net/UrlUserInfo.h"
#include "platform/text/CodePage.h"
#include "synchost/HostShutdownInformer.h"
#include "synchost/LocalFiles.h"
#include "synchost/LocalNames.h"
#include "synchost/NewDocumentType.h"
#include "synchost/SendingMarks.h"

namespace synchost {
namespace {

namespace fs = std::filesystem;

// The host passes every pass in rounds while the filter has more items, up to this many.
constexpr int kMaxRounds = 10000;
// The fifth argument of a folder's start point: incremental listing needs 1 or more.
constexpr LONG kStartPointArgument = 1;
constexpr char16_t kMessageClassTag[] = u"0x001a001f";  // PR_MESSAGE_CLASS_W
// Set on a held folder's map when its next listing must be a full one.
constexpr char16_t kListInFull[] = u"KIVOSyncHost.ListInFull";
// Why a folder here that the server does not list is kept as it is.
constexpr char kNotAServerFolder[] =
    "not a folder of the server's: neither it nor what it holds is sent";
// A local deletion of more than half of the held documents, and of at least this many, or of
// all of them, is held back unless allowed.
constexpr int kMassDeletionLeast = 10;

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

// True when `folder` holds a child (item or folder) at `path`.
bool Holds(const HeldFolder& folder, const std::string& path) {
    const auto at = [&](const auto& child) { return child.path == path; };
    return std::any_of(folder.items.begin(), folder.items.end(), at) ||
           std::any_of(folder.folders.begin(), folder.folders.end(), at);
}

// The held child of `children` at `path`; null when none.
template <class Held>
const Held* HeldAt(const std::vector<Held>& children, const std::string& path) {
    const auto found = std::find_if(children.begin(), children.end(),
                                    [&](const Held& child) { return child.path == path; });
    return found == children.end() ? nullptr : &*found;
}

// The held folder below `folder` (or it) whose child `child` is; null when none.
const HeldFolder* ParentOf(const HeldFolder& folder, const HeldFolder& child) {
    for (const HeldFolder& held : folder.folders) {
        if (&held == &child) {
            return &folder;
        }
        if (child.path.starts_with(held.path + "/")) {
            return ParentOf(held, child);
        }
    }
    return nullptr;
}

std::optional<std::u16string> UniqueIdOf(const HostPropertyMap& map) {
    return map.Str(u"UniqueId");
}

std::optional<std::u16string> LocationOf(const HostPropertyMap& map) {
    const std::optional<std::u16string> location = map.Str(u"Quellix.RepositoryLocation");
    return location ? std::optional(platform::WithoutUrlUserInfo(*location)) : location;
}

// The held child of `children` whose map has the "UniqueId" of `map`, else its location (one
// held since before identities left out the user-info of the service URL); null when none.
template <class Held>
Held* FindHeld(std::vector<Held>& children, const HostPropertyMap* map) {
    for (const auto identity : {&UniqueIdOf, &LocationOf}) {
        const std::optional<std::u16string> id = identity(*map);
        for (Held& child : children) {
            if (id && identity(*child.map) == id) {
                return &child;
            }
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
            HoldBackMassDeletion();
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
    if (Stopping() || !IsLocalFolder(folder)) {
        return;
    }
    // The lock on the destination tells that no other run is downloading into it.
    RemoveLeftDownloads(LocalPath(folder.path));
    std::set<std::string> conflicts;
    // Local changes go up before the server's deletions are applied here.
    if (ListFolder(folder, conflicts) && !Stopping()) {
        SendLocalChanges(folder, conflicts);
        const std::set<std::string> gone =
            Stopping() ? std::set<std::string>() : CheckDeletions(folder);
        // A change that did not go up because its record is gone is no failure: kept above.
        for (const FailedChange& change : failedChanges_) {
            if (!gone.contains(change.path)) {
                report_.Failed("upload of the change of", change.path, change.hr, change.message);
            }
        }
    }
    failedChanges_.clear();
    Save();
    for (HeldFolder& child : folder.folders) {
        SyncFolder(child);
    }
}

bool SyncDriver::IsLocalFolder(const HeldFolder& folder) {
    if (folder.path.empty()) {
        return true;  // the destination, as it was given
    }
    // Folders are not driven: a folder removed here is not removed on the server, nor are its
    // documents.
    const LocalFile here = LookAt(LocalPath(folder.path));
    switch (here.kind) {
        case LocalFile::Kind::Folder:
            return true;
        case LocalFile::Kind::Missing:
            report_.Failed("folder (missing locally, skipped)", folder.path, E_FAIL, {});
            return false;
        case LocalFile::Kind::Link:
            report_.Failed("folder (a symbolic link, not followed)", folder.path, E_FAIL, {});
            return false;
        case LocalFile::Kind::Unreadable:
            report_.Failed("folder (" + here.error + ")", folder.path, E_FAIL, {});
            return false;
        default:
            report_.Failed("folder (not a folder here, skipped)", folder.path, E_FAIL, {});
            return false;
    }
}

bool SyncDriver::ListFolder(HeldFolder& folder, std::set<std::string>& conflicts) {
    HostPropertyMap* map = folder.map;
    // A full listing lists again what an incremental one leaves out (a document let go).
    const bool inFull = map->Bool(kListInFull).value_or(0) != 0;
    const int failedBefore = failedDownloads_;
    for (int round = 1; round <= kMaxRounds; ++round) {
        HRESULT hr =
            filter_->raw_SetSyncStartPoint(map, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE,
                                           inFull ? 0 : kStartPointArgument, VARIANT_FALSE);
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
            if (inFull && failedDownloads_ == failedBefore) {
                map->SetBool(kListInFull, 0);
            }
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
        HeldFolder created{.map = listed};
        if (held != nullptr) {
            held->map->CopyValuesFrom(*listed);
        }
        HostPropertyMap* map = held != nullptr ? held->map : listed;
        const std::u16string name = TextOf(listed, u"DisplayName");
        if (const HRESULT hr = filter_->raw_SetSubFolderProperties(index, map); FAILED(hr)) {
            Failed("sub-folder properties",
                   held != nullptr ? held->path : PathFor(folder, name, false), hr, map);
            continue;
        }
        // A held folder's folder here is made once: see SyncFolder.
        if (held == nullptr && PlaceFolder(folder, created, name)) {
            folder.folders.push_back(std::move(created));
            Journal([&](std::string& error) {
                return state_.Keep(folder, folder.folders.back(), error);
            });
        }
    }
}

bool SyncDriver::PlaceFolder(const HeldFolder& folder, HeldFolder& child,
                             const std::u16string& serverName) {
    child.path = PathFor(folder, serverName, false);
    if (LookAt(LocalPath(child.path)).kind == LocalFile::Kind::Folder) {
        report_.Adopted(child.path);
        return true;
    }
    child.path = PathFor(folder, serverName, true);
    std::error_code error;
    fs::create_directory(LocalPath(child.path), error);
    if (error) {
        report_.Failed("folder (" + error.message() + ")", child.path, E_FAIL, {});
        return false;
    }
    return true;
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
    const std::u16string name = TextOf(listed, u"FileName");
    std::string path;
    if (held != nullptr) {
        held->map->CopyValuesFrom(*listed);
        map = held->map;
        const bool unchanged = StampOf(LocalPath(held->path)) == held->stamp;
        map->SetBool(u"Quellix.MessageIsUnchanged", unchanged ? 1 : 0);
        path = held->path;
    } else {
        path = PathFor(folder, name, false);
    }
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
    if (state != ChangeServer) {
        return;
    }
    if (held != nullptr) {
        Refresh(folder, index, *held);
    } else {
        Fetch(folder, index, listed, name, path);
    }
}

std::string SyncDriver::Download(HeldFolder& folder, SHORT index, HostPropertyMap* map,
                                 const std::string& path) {
    std::string error;
    const std::string download = NewDownloadFile(LocalPath(folder.path), error);
    if (download.empty()) {
        report_.Failed("download of (" + error + ")", path, E_FAIL, {});
        return download;
    }
    BSTR fileName = nullptr;
    const HRESULT hr = filter_->raw_RetrieveItemToPath(index, Bstr(download), &fileName, map,
                                                       VARIANT_FALSE, Bstr(path));
    SysFreeString(fileName);
    if (hr != S_OK) {
        std::error_code ignored;
        fs::remove(download, ignored);
        Failed("download of", path, hr == S_FALSE ? E_FAIL : hr, map);
        // An incremental listing would not list the record again: the next one lists in full.
        ++failedDownloads_;
        folder.map->SetBool(kListInFull, 1);
        KeepFolderMap(folder);
        return std::string();
    }
    return download;
}

void SyncDriver::Refresh(HeldFolder& folder, SHORT index, HeldItem& item) {
    const std::string download = Download(folder, index, item.map, item.path);
    std::string error;
    if (download.empty()) {
        return;
    }
    // The earlier copy is replaced only by a complete download.
    if (!MoveIntoPlace(download, LocalPath(item.path), error)) {
        report_.Failed("download of (" + error + ")", item.path, E_FAIL, {});
        return;
    }
    WriteProperties(index, item.map, item.path);
    item.stamp = StampOf(LocalPath(item.path)).value_or(FileStamp{});
    Journal([&](std::string& failure) { return state_.Keep(folder, item, failure); });
    report_.Downloaded(item.path);
}

void SyncDriver::Fetch(HeldFolder& folder, SHORT index, const HostMapPtr& map,
                       const std::u16string& serverName, const std::string& landing) {
    const std::string download = Download(folder, index, map, landing);
    if (download.empty()) {
        return;
    }
    // A file here that holds the record's bytes where the record lands is its copy (a run
    // that stopped before keeping it made it): taken up, not made twice. So is a file whose
    // upload did not come back, under whatever name the server gave its record.
    std::string path = landing;
    const bool adopted =
        SameBytes(download, LocalPath(landing)) || FindSent(folder, download, path);
    std::string error;
    if (adopted) {
        std::error_code ignored;
        fs::remove(download, ignored);
    } else {
        if (LookAt(LocalPath(landing)).kind != LocalFile::Kind::Missing) {
            path = PathFor(folder, serverName, true);
        }
        if (!MoveIntoPlace(download, LocalPath(path), error)) {
            report_.Failed("download of (" + error + ")", path, E_FAIL, {});
            return;
        }
    }
    WriteProperties(index, map, path);
    folder.items.push_back({path, map, StampOf(LocalPath(path)).value_or(FileStamp{})});
    Journal(
        [&](std::string& failure) { return state_.Keep(folder, folder.items.back(), failure); });
    if (adopted) {
        report_.Adopted(path);
    } else {
        report_.Downloaded(path);
    }
}

bool SyncDriver::FindSent(HeldFolder& folder, const std::string& download, std::string& path) {
    std::set<std::string> sending = SendingNames(*folder.map);
    for (const std::string& name : sending) {
        const std::string sent = ChildPath(folder.path, name);
        if (!Holds(folder, sent) && SameBytes(download, LocalPath(sent))) {
            path = sent;
            sending.erase(name);
            SetSendingNames(*folder.map, sending);
            return true;
        }
    }
    return false;
}

void SyncDriver::WriteProperties(SHORT index, HostPropertyMap* map, const std::string& path) {
    if (const HRESULT hr = filter_->raw_SetItemProperties(index, map); FAILED(hr)) {
        Failed("properties of", path, hr, map);
    }
}

std::set<std::string> SyncDriver::CheckDeletions(HeldFolder& folder) {
    std::set<std::string> removed;
    const auto deletions = Side<ILSManualDeletionsSyncFilter>(filter_);
    BSTR keyName = nullptr;
    if (deletions == nullptr || FAILED(deletions->raw_GetKeyPropertyTag(&keyName))) {
        return removed;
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
    // Local work is never destroyed: a document changed here goes up again as a new one.
    std::vector<std::pair<std::string, FileStamp>> resend;
    std::erase_if(folder.items, [&](const HeldItem& item) {
        if (!gone(item.map, item.path, 0)) {
            return false;
        }
        const LocalFile here = LookAt(LocalPath(item.path));
        if (here.kind == LocalFile::Kind::Regular && here.stamp != item.stamp) {
            report_.Kept(item.path, "changed here, its record deleted on the server: sent as new");
            resend.emplace_back(item.path, here.stamp);
        } else {
            if (here.kind == LocalFile::Kind::Regular) {
                std::error_code error;
                fs::remove(LocalPath(item.path), error);
            }
            report_.DeletedLocally(item.path);
        }
        removed.insert(item.path);
        Journal([&](std::string& failure) { return state_.Forget(folder, item.path, failure); });
        return true;
    });
    std::erase_if(folder.folders, [&](const HeldFolder& child) {
        if (!gone(child.map, child.path, 1)) {
            return false;
        }
        if (RemoveDeletedFolder(child)) {
            report_.DeletedLocally(child.path);
        } else {
            report_.Kept(child.path, "deleted on the server, it holds files not sent");
        }
        Journal([&](std::string& failure) { return state_.Forget(folder, child.path, failure); });
        return true;
    });
    for (const auto& [path, stamp] : resend) {
        if (!Stopping()) {
            SendNewFile(folder, path, stamp);
        }
    }
    return removed;
}

bool SyncDriver::RemoveDeletedFolder(const HeldFolder& held) {
    if (LookAt(LocalPath(held.path)).kind == LocalFile::Kind::Missing) {
        return true;  // removed here too
    }
    std::error_code error;
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(LocalPath(held.path), error)) {
        names.push_back(entry.path().filename().string());
    }
    if (error) {
        report_.Kept(held.path, "deleted on the server, but it cannot be read: " + error.message());
        return false;
    }
    bool keptAny = false;
    for (const std::string& name : names) {
        const std::string path = ChildPath(held.path, name);
        const LocalFile here = LookAt(LocalPath(path));
        if (here.kind == LocalFile::Kind::Folder) {
            const HeldFolder* child = HeldAt(held.folders, path);
            keptAny |= !RemoveDeletedFolder(child != nullptr ? *child : HeldFolder{.path = path});
            continue;
        }
        const HeldItem* item = HeldAt(held.items, path);
        if (IsHostFileName(name) || (item != nullptr && here.kind == LocalFile::Kind::Regular &&
                                     here.stamp == item->stamp)) {
            fs::remove(LocalPath(path), error);
            continue;
        }
        keptAny = true;
        report_.Kept(path, item != nullptr ? "changed here, its folder deleted on the server"
                                           : "never sent, its folder deleted on the server");
    }
    return !keptAny && fs::remove(LocalPath(held.path), error);
}

void SyncDriver::HoldBackMassDeletion() {
    if (allowMassDelete_) {
        return;
    }
    int held = 0;
    int missing = 0;
    CountLocalDeletions(state_.Root(), held, missing);
    if (missing == 0 || (missing < held && (missing < kMassDeletionLeast || 2 * missing <= held))) {
        return;
    }
    holdDeletions_ = true;
    report_.Failed("local deletion of " + std::to_string(missing) + " of the " +
                       std::to_string(held) +
                       " held documents, held back (run again with --allow-mass-delete to send it)",
                   "", E_ABORT, {});
}

void SyncDriver::CountLocalDeletions(const HeldFolder& folder, int& held, int& missing) const {
    for (const HeldItem& item : folder.items) {
        ++held;
        missing += LookAt(LocalPath(item.path)).kind == LocalFile::Kind::Missing ? 1 : 0;
    }
    // A folder missing here is not driven, nor are the documents in it.
    for (const HeldFolder& child : folder.folders) {
        if (LookAt(LocalPath(child.path)).kind == LocalFile::Kind::Folder) {
            CountLocalDeletions(child, held, missing);
        }
    }
}

void SyncDriver::SendLocalChanges(HeldFolder& folder, const std::set<std::string>& conflicts) {
    const auto deleteable = Side<ILSDeleteableSyncFilter>(filter_);
    std::erase_if(folder.items, [&](HeldItem& item) {
        if (Stopping()) {
            return false;
        }
        const LocalFile file = LookAt(LocalPath(item.path));
        if (file.kind == LocalFile::Kind::Regular) {
            if (file.stamp != item.stamp && !conflicts.contains(item.path)) {
                SendChange(folder, item);
            }
            return false;
        }
        if (file.kind != LocalFile::Kind::Missing) {
            if (!conflicts.contains(item.path)) {
                NotSent(item.path, file);
            }
            return false;
        }
        if (holdDeletions_) {
            return false;
        }
        BSTR message = nullptr;
        const HRESULT hr =
            deleteable == nullptr ? E_NOINTERFACE : deleteable->raw_DeleteItem(item.map, &message);
        const _bstr_t messageText(message, false);
        if (FAILED(hr)) {
            report_.Failed("deletion on the server of", item.path, hr, platform::View(messageText));
            // Without an answer it is tried again next run. Refused, the server keeps the
            // record: the item is let go, so that the next run brings its document back.
            if (platform::View(messageText).empty()) {
                return false;
            }
            report_.Kept(item.path, "its deletion refused by the server: it comes back next run");
            // The mark is kept before the item is let go: a run that stops between the two
            // must still list the folder in full.
            folder.map->SetBool(kListInFull, 1);
            KeepFolderMap(folder);
            Journal(
                [&](std::string& failure) { return state_.Forget(folder, item.path, failure); });
            return true;
        }
        report_.DeletedOnServer(item.path);
        Journal([&](std::string& failure) { return state_.Forget(folder, item.path, failure); });
        return true;
    });
    SendNewFiles(folder);
}

void SyncDriver::SendChange(const HeldFolder& folder, HeldItem& item) {
    HostPropertyMap* map = item.map;
    map->SetBool(u"Quellix.MessageIsUnchanged", 0);
    map->SetBool(u"Quellix.IsContentChanged", 1);
    // Taken before the upload: an edit made while it runs goes up next time.
    const FileStamp sent = StampOf(LocalPath(item.path)).value_or(FileStamp{});
    const HRESULT hr =
        filter_->raw_UpdateDocument(Bstr(LocalPath(item.path)), Bstr(LeafName(item.path)), 0, map);
    if (FAILED(hr)) {
        failedChanges_.push_back({item.path, hr, TextOf(map, u"Quellix.SyncIssueMessage")});
        return;
    }
    map->SetBool(u"Quellix.MessageIsUnchanged", 1);
    map->SetBool(u"Quellix.IsContentChanged", 0);
    item.stamp = sent;
    Journal([&](std::string& failure) { return state_.Keep(folder, item, failure); });
    report_.Uploaded(item.path, false);
}

void SyncDriver::SendNewFiles(HeldFolder& folder) {
    std::set<std::string> held;
    for (const HeldItem& item : folder.items) {
        held.insert(LeafName(item.path));
    }
    // A mark goes with its file, once held or gone here.
    std::set<std::string> sending = SendingNames(*folder.map);
    std::erase_if(sending, [&](const std::string& name) {
        return held.contains(name) ||
               LookAt(LocalPath(ChildPath(folder.path, name))).kind != LocalFile::Kind::Regular;
    });
    SetSendingNames(*folder.map, sending);
    // A folder the filter marks so takes no document (a classification, say).
    const bool takesDocuments = folder.map->Bool(u"Quellix.NoDocsAllowed").value_or(0) == 0;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(LocalPath(folder.path), error)) {
        const std::string name = entry.path().filename().string();
        if (Stopping() || IsHostFileName(name) || held.contains(name)) {
            continue;
        }
        const std::string path = ChildPath(folder.path, name);
        const LocalFile file = LookAt(LocalPath(path));
        if (file.kind == LocalFile::Kind::Missing) {
            continue;
        }
        if (file.kind == LocalFile::Kind::Folder) {
            // Folders are not driven: one the server does not list stays here, and is told of.
            if (HeldAt(folder.folders, path) == nullptr) {
                report_.Kept(path, kNotAServerFolder);
            }
            continue;
        }
        if (file.kind != LocalFile::Kind::Regular) {
            NotSent(path, file);
        } else if (!takesDocuments) {
            report_.Failed("upload of", path, E_FAIL,
                           u"not sendable: the folder takes no documents");
        } else {
            SendNewFile(folder, path, file.stamp);
        }
    }
}

void SyncDriver::SendNewFile(HeldFolder& folder, const std::string& path, const FileStamp& stamp) {
    const std::string name = LeafName(path);
    const HostMapPtr map = NewHostMap();
    map->SetStr(kMessageClassTag, platform::Utf8ToUtf16("IPM.Document." + ExtensionOf(name)));
    HRESULT hr = StampNewDocumentType(filter_, state_.Root().map, folder.map, map);
    if (hr == kNoDocumentRecordType) {
        report_.Failed("upload of", path, hr,
                       u"not sendable: the folder takes no document record type");
        return;
    }
    if (FAILED(hr)) {
        Failed("upload of", path, hr, map);
        return;
    }
    // Marked before it goes: the service may make the record and the run never hear of it.
    std::set<std::string> sending = SendingNames(*folder.map);
    if (sending.insert(name).second) {
        SetSendingNames(*folder.map, sending);
        KeepFolderMap(folder);
    }
    if (Stopping()) {
        return;
    }
    hr = filter_->raw_AddNewDocument(Bstr(LocalPath(path)), Bstr(name), 0, map);
    if (FAILED(hr)) {
        Failed("upload of", path, hr, map);
        return;
    }
    sending.erase(name);
    SetSendingNames(*folder.map, sending);
    folder.items.push_back({path, map, stamp});
    Journal(
        [&](std::string& failure) { return state_.Keep(folder, folder.items.back(), failure); });
    report_.Uploaded(path, true);
}

void SyncDriver::NotSent(const std::string& path, const LocalFile& file) {
    const std::u16string reason =
        file.kind == LocalFile::Kind::Link         ? u"a symbolic link is not followed"
        : file.kind == LocalFile::Kind::Unreadable ? platform::Utf8ToUtf16(file.error)
                                                   : u"not a regular file";
    report_.Failed("upload of", path, E_FAIL, reason);
}

void SyncDriver::KeepFolderMap(const HeldFolder& folder) {
    if (const HeldFolder* parent = ParentOf(state_.Root(), folder)) {
        Journal([&](std::string& failure) { return state_.Keep(*parent, folder, failure); });
    } else {
        Save();
    }
}

void SyncDriver::Save() {
    std::string error;
    if (!state_.Save(destination_, error)) {
        report_.Failed("saving the state (" + error + ")", "", E_FAIL, {});
        stopped_ = true;
    }
}

void SyncDriver::Journal(const std::function<bool(std::string&)>& change) {
    std::string error;
    if (!change(error)) {
        report_.Failed("keeping the state (" + error + ")", "", E_FAIL, {});
        stopped_ = true;
    }
}

std::string SyncDriver::LocalPath(const std::string& path) const {
    return path.empty() ? destination_ : destination_ + "/" + path;
}

std::string SyncDriver::PathFor(const HeldFolder& folder, const std::u16string& serverName,
                                bool freeHere) const {
    const std::string name = UniqueLocalName(
        SafeLocalName(serverName),
        [&](const std::string& candidate) {
            const std::string path = ChildPath(folder.path, candidate);
            // A name that cannot be looked at is not taken: its move then fails, and tells why.
            const LocalFile::Kind here =
                freeHere ? LookAt(LocalPath(path)).kind : LocalFile::Kind::Missing;
            return Holds(folder, path) ||
                   (here != LocalFile::Kind::Missing && here != LocalFile::Kind::Unreadable);
        },
        NameLimitOf(LocalPath(folder.path)));
    return ChildPath(folder.path, name);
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
