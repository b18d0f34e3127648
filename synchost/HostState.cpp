#include "synchost/HostState.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "platform/net/UrlUserInfo.h"
#include "synchost/DurableFile.h"
#include "synchost/ServiceUserInfo.h"

namespace synchost {
namespace {

constexpr int kFormat = 1;

Json::Value RevisionJson(const DocumentRevision& revision) {
    Json::Value json(Json::objectValue);
    json["revision"] = revision.revision;
    json["hash"] = revision.hash;
    return json;
}

Json::Value ItemJson(const HeldItem& item) {
    Json::Value json(Json::objectValue);
    json["path"] = item.path;
    json["map"] = item.map->ToJson();
    json["size"] = Json::UInt64{item.stamp.size};
    json["modified"] = Json::Int64{item.stamp.modified};
    json["changed"] = Json::Int64{item.stamp.changed};
    json["inode"] = Json::UInt64{item.stamp.inode};
    json["stampHash"] = item.stampHash;
    json["base"] = RevisionJson(item.base);
    json["server"] = RevisionJson(item.server);
    for (const SentBytes& sent : item.sentUnanswered) {
        Json::Value& entry = json["sentUnanswered"].append(Json::Value(Json::objectValue));
        entry["hash"] = sent.hash;
        entry["filterHash"] = sent.filterHash;
    }
    if (!item.placing.hash.empty()) {
        json["placing"] = RevisionJson(item.placing);
    }
    return json;
}

// A revision of its JSON form, none when absent (a state written before items had one);
// false when `json` is not one.
bool ReadRevision(const Json::Value& json, DocumentRevision& revision) {
    if (json.isNull()) {
        return true;
    }
    if (!json.isObject() || !json["revision"].isString() || !json["hash"].isString()) {
        return false;
    }
    revision = {json["revision"].asString(), json["hash"].asString()};
    return true;
}

Json::Value FolderJson(const HeldFolder& folder) {
    Json::Value json(Json::objectValue);
    json["path"] = folder.path;
    json["map"] = folder.map->ToJson();
    Json::Value& items = json["items"] = Json::Value(Json::arrayValue);
    for (const HeldItem& item : folder.items) {
        items.append(ItemJson(item));
    }
    Json::Value& folders = json["folders"] = Json::Value(Json::arrayValue);
    for (const HeldFolder& child : folder.folders) {
        folders.append(FolderJson(child));
    }
    return json;
}

// True when `path` names a direct child of the folder at `folderPath`.
bool IsChildPath(const std::string& folderPath, const std::string& path) {
    const std::string name = LeafName(path);
    return !name.empty() && name != "." && name != ".." && name.find('\0') == std::string::npos &&
           path == ChildPath(folderPath, name);
}

// A map of its JSON form; null when `json` is not one.
HostMapPtr MapOfJson(const Json::Value& json) {
    HostMapPtr map = NewHostMap();
    return map->FromJson(json) ? map : nullptr;
}

// Reads the revisions sent without an answer of held item `json`: "sentUnanswered", or the one
// "sentHash" of a state written before more than one was kept; false when they are not of
// that form.
bool ReadSentUnanswered(const Json::Value& json, std::vector<SentBytes>& sent) {
    const Json::Value& before = json["sentHash"];
    if (before.isString() && !before.asString().empty()) {
        sent.push_back({before.asString(), {}});
    } else if (!before.isNull() && !before.isString()) {
        return false;
    }
    const Json::Value& list = json["sentUnanswered"];
    if (list.isNull()) {
        return true;
    }
    if (!list.isArray()) {
        return false;
    }
    for (const Json::Value& entry : list) {
        if (!entry.isObject() || !entry["hash"].isString() || !entry["filterHash"].isString()) {
            return false;
        }
        sent.push_back({entry["hash"].asString(), entry["filterHash"].asString()});
    }
    return true;
}

// Reads a held item of the folder at `folderPath`; false when `json` is not one.
bool ReadItem(const Json::Value& json, const std::string& folderPath, HeldItem& item) {
    if (!json.isObject() || !json["path"].isString() || !json["size"].isUInt64() ||
        !json["modified"].isInt64()) {
        return false;
    }
    const Json::Value& stampHash = json["stampHash"];
    // A stamp kept before stamps had a change time and inode has neither: its file is hashed
    // again.
    const Json::Value& changed = json["changed"];
    const Json::Value& inode = json["inode"];
    if (!(changed.isNull() || changed.isInt64()) || !(inode.isNull() || inode.isUInt64()) ||
        !(stampHash.isNull() || stampHash.isString()) ||
        !ReadSentUnanswered(json, item.sentUnanswered) || !ReadRevision(json["base"], item.base) ||
        !ReadRevision(json["server"], item.server) ||
        !ReadRevision(json["placing"], item.placing)) {
        return false;
    }
    item.path = json["path"].asString();
    item.map = MapOfJson(json["map"]);
    item.stamp = {json["size"].asUInt64(), json["modified"].asInt64(),
                  changed.isNull() ? 0 : changed.asInt64(), inode.isNull() ? 0 : inode.asUInt64()};
    item.stampHash = stampHash.asString();
    return item.map != nullptr && IsChildPath(folderPath, item.path);
}

// Reads a held folder whose parent is at `parentPath` (null for the root); false when `json`
// is not one.
bool ReadFolder(const Json::Value& json, const std::string* parentPath, HeldFolder& folder) {
    if (!json.isObject() || !json["path"].isString() || !json["items"].isArray() ||
        !json["folders"].isArray()) {
        return false;
    }
    folder.path = json["path"].asString();
    folder.map = MapOfJson(json["map"]);
    const bool placed =
        parentPath == nullptr ? folder.path.empty() : IsChildPath(*parentPath, folder.path);
    if (folder.map == nullptr || !placed) {
        return false;
    }
    for (const Json::Value& itemJson : json["items"]) {
        if (!ReadItem(itemJson, folder.path, folder.items.emplace_back())) {
            return false;
        }
    }
    for (const Json::Value& folderJson : json["folders"]) {
        if (!ReadFolder(folderJson, &folder.path, folder.folders.emplace_back())) {
            return false;
        }
    }
    return true;
}

// The held folder at `path` below `folder`; null when there is none.
HeldFolder* FindFolder(HeldFolder& folder, const std::string& path) {
    if (folder.path == path) {
        return &folder;
    }
    for (HeldFolder& child : folder.folders) {
        if (path == child.path || path.starts_with(child.path + "/")) {
            return FindFolder(child, path);
        }
    }
    return nullptr;
}

// `folder` holds the item of `json` in place of one at the same path.
bool KeepItem(const Json::Value& json, HeldFolder& folder) {
    HeldItem item;
    if (!ReadItem(json, folder.path, item)) {
        return false;
    }
    const auto held = std::find_if(folder.items.begin(), folder.items.end(),
                                   [&](const HeldItem& other) { return other.path == item.path; });
    if (held == folder.items.end()) {
        folder.items.push_back(std::move(item));
    } else {
        *held = std::move(item);
    }
    return true;
}

// `folder` holds the sub-folder of `json` (a path and a map), keeping what it held in it.
bool KeepFolder(const Json::Value& json, HeldFolder& folder) {
    if (!json.isObject() || !json["path"].isString()) {
        return false;
    }
    const std::string path = json["path"].asString();
    HostMapPtr map = MapOfJson(json["map"]);
    if (map == nullptr || !IsChildPath(folder.path, path)) {
        return false;
    }
    const auto held = std::find_if(folder.folders.begin(), folder.folders.end(),
                                   [&](const HeldFolder& other) { return other.path == path; });
    if (held == folder.folders.end()) {
        folder.folders.push_back({path, std::move(map)});
    } else {
        held->map = std::move(map);
    }
    return true;
}

// Replays one journal entry on the tree of `root`; false when it is not one that fits it.
bool Replay(const Json::Value& entry, HeldFolder& root) {
    HeldFolder* folder =
        entry["folder"].isString() ? FindFolder(root, entry["folder"].asString()) : nullptr;
    if (folder == nullptr) {
        return false;
    }
    if (entry.isMember("item")) {
        return KeepItem(entry["item"], *folder);
    }
    if (entry.isMember("child")) {
        return KeepFolder(entry["child"], *folder);
    }
    if (!entry["forget"].isString()) {
        return false;
    }
    const std::string path = entry["forget"].asString();
    std::erase_if(folder->items, [&](const HeldItem& item) { return item.path == path; });
    std::erase_if(folder->folders, [&](const HeldFolder& child) { return child.path == path; });
    return true;
}

}  // namespace

std::string ChildPath(const std::string& folderPath, const std::string& name) {
    return folderPath.empty() ? name : folderPath + "/" + name;
}

std::string LeafName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

HostState::HostState(std::string serviceUrl, std::string target)
    : serviceUrl_(std::move(serviceUrl)), target_(std::move(target)) {
    root_.map = NewHostMap();
}

HostState::Loaded HostState::Load(const std::string& destination, std::string& error) {
    const LocalFolder folder = LocalFolder::OpenPath(destination, error);
    if (!folder.IsOpen()) {
        if (errno == ENOENT) {
            error.clear();
            return Loaded::Absent;
        }
        error = destination + ": " + error;
        return Loaded::Unreadable;
    }
    return Load(destination, folder, error);
}

HostState::Loaded HostState::Load(const std::string& destination, const LocalFolder& folder,
                                  std::string& error) {
    Bind(destination, folder.Duplicate());
    std::string text;
    switch (ReadWhole(HostFile::In(folder_.Descriptor(), destination_, kFileName), text, fileInode_,
                      error)) {
        case ReadOutcome::Missing:
            return Loaded::Absent;
        case ReadOutcome::Failed:
            return Loaded::Unreadable;
        case ReadOutcome::Read:
            break;
    }
    // A destination's claim (DestinationLock) by a run that saved nothing yet; beside a journal
    // it is no state's.
    if (text == kClaim) {
        if (folder_.LookAt(std::string(StateJournal::kFileName)).kind == LocalFile::Kind::Missing) {
            return Loaded::Absent;
        }
        error = "it holds a claim only, beside a journal";
        return Loaded::Damaged;
    }
    if (text.empty()) {
        error = "it is empty";
        return Loaded::Damaged;
    }
    Json::Value json;
    std::string parseError;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &json, &parseError)) {
        error = "not JSON: " + parseError;
        return Loaded::Damaged;
    }
    // An earlier version kept a user-info that no reading found; it goes now.
    const std::string misread = json.isObject() && json["serviceUrl"].isString()
                                    ? MisreadUserInfo(json["serviceUrl"].asString())
                                    : std::string();
    DropUserInfo(json, misread);
    if (json.isObject() && json["serviceUrl"].isString()) {
        TakeServiceUrl(json["serviceUrl"].asString());
    }
    // The files keep the URLs of the service without their user-info.
    const ServiceUserInfo userInfo(serviceUrl_);
    userInfo.Restore(json);
    HeldFolder root;
    if (!json.isObject() || json["format"] != kFormat || !json["serviceUrl"].isString() ||
        !json["target"].isString() ||
        !(json["generation"].isNull() || json["generation"].isUInt64()) ||
        !ReadFolder(json["root"], nullptr, root)) {
        error = "not a state of this program, or a path outside its folder";
        return Loaded::Damaged;
    }
    const std::uint64_t generation = json["generation"].asUInt64();
    std::vector<Json::Value> entries;
    switch (StateJournal::Read(folder_.Descriptor(), destination_, generation, entries, error)) {
        case StateJournal::Outcome::Unreadable:
            return Loaded::Unreadable;
        case StateJournal::Outcome::Damaged:
            return Loaded::Damaged;
        case StateJournal::Outcome::Read:
            break;
    }
    for (Json::Value& entry : entries) {
        DropUserInfo(entry, misread);
        userInfo.Restore(entry);
        if (!Replay(entry, root)) {
            error = "its journal holds a change that does not fit it";
            return Loaded::Damaged;
        }
    }
    target_ = json["target"].asString();
    root_ = std::move(root);
    generation_ = generation;
    return Loaded::Read;
}

bool HostState::Save(const std::string& destination, std::string& error) {
    LocalFolder folder = LocalFolder::OpenPath(destination, error);
    if (!folder.IsOpen()) {
        error = destination + ": " + error;
        return false;
    }
    Bind(destination, std::move(folder));
    return Save(error);
}

bool HostState::Save(std::string& error) {
    if (!folder_.IsOpen()) {
        error = "the state has no folder yet";
        return false;
    }
    if (!FilesHere(error)) {
        return false;
    }
    Json::Value json(Json::objectValue);
    json["format"] = kFormat;
    json["generation"] = Json::UInt64{generation_ + 1};
    json["target"] = target_;
    json["root"] = FolderJson(root_);
    ServiceUserInfo(serviceUrl_).Remove(json);
    json["serviceUrl"] = platform::WithoutUrlUserInfo(serviceUrl_);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = " ";
    writer["precision"] = 17;  // every double read back bit for bit
    const HostFile file = HostFile::In(folder_.Descriptor(), destination_, kFileName);
    const HostFile next = HostFile::In(folder_.Descriptor(), destination_, file.name + ".new");
    std::uint64_t inode = 0;
    // Only the state file read or written last is replaced (a first run's claim too): one
    // removed meanwhile is not made again.
    const ReplaceOutcome replaced =
        WriteDurably(next, Json::writeString(writer, json), inode, error)
            ? ReplaceDurably(next, file, fileInode_, error)
            : ReplaceOutcome::Failed;
    if (replaced != ReplaceOutcome::Replaced) {
        ::unlinkat(next.folder, next.name.c_str(), 0);
        return replaced == ReplaceOutcome::Gone ? Removed(kFileName, error) : false;
    }
    fileInode_ = inode;
    ++generation_;
    saved_ = true;
    journal_.Remove(folder_.Descriptor());
    return true;
}

bool HostState::Keep(const HeldFolder& folder, const HeldItem& item, std::string& error) {
    Json::Value entry(Json::objectValue);
    entry["folder"] = folder.path;
    entry["item"] = ItemJson(item);
    return Journal(entry, error);
}

bool HostState::Keep(const HeldFolder& parent, const HeldFolder& child, std::string& error) {
    Json::Value entry(Json::objectValue);
    entry["folder"] = parent.path;
    Json::Value& json = entry["child"] = Json::Value(Json::objectValue);
    json["path"] = child.path;
    json["map"] = child.map->ToJson();
    return Journal(entry, error);
}

bool HostState::Forget(const HeldFolder& folder, const std::string& path, std::string& error) {
    Json::Value entry(Json::objectValue);
    entry["folder"] = folder.path;
    entry["forget"] = path;
    return Journal(entry, error);
}

void HostState::Bind(const std::string& destination, LocalFolder folder) {
    destination_ = destination;
    folder_ = std::move(folder);
    saved_ = false;
    fileInode_ = 0;
    removed_ = false;
    journal_ = StateJournal();
}

bool HostState::FilesHere(std::string& error) {
    const bool stateGone =
        fileInode_ != 0 && folder_.LookAt(std::string(kFileName)).stamp.inode != fileInode_;
    if (removed_ || stateGone || (journal_.IsStarted() && !journal_.IsIn(folder_.Descriptor()))) {
        return Removed(stateGone ? kFileName : StateJournal::kFileName, error);
    }
    return true;
}

bool HostState::Removed(std::string_view name, std::string& error) {
    // The journal of a state no longer there would make the next run refuse the folder.
    removed_ = true;
    journal_.Abandon(folder_.Descriptor());
    error = destination_ + "/" + std::string(name) +
            ": removed or replaced while the run went on; nothing more is kept there";
    return false;
}

bool HostState::Journal(const Json::Value& entry, std::string& error) {
    if (!FilesHere(error)) {
        return false;
    }
    if (!journal_.IsStarted()) {
        if (!folder_.IsOpen()) {
            error = "the state has no folder yet";
            return false;
        }
        // The journal continues a saved state, which holds what an earlier journal replayed.
        if ((!saved_ && !Save(error)) ||
            !journal_.Start(folder_.Descriptor(), destination_, generation_, error)) {
            return false;
        }
    }
    Json::Value kept = entry;
    ServiceUserInfo(serviceUrl_).Remove(kept);
    return journal_.Append(kept, error);
}

void HostState::TakeServiceUrl(const std::string& stored) {
    // The same service, whatever user and password sign in to it now.
    if (platform::WithoutUrlUserInfo(stored) != platform::WithoutUrlUserInfo(serviceUrl_)) {
        serviceUrl_ = stored;
    }
}

}  // namespace synchost
