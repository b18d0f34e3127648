#include "synchost/HostState.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

#include "platform/system/PosixFile.h"

namespace synchost {
namespace {

constexpr int kFormat = 1;

std::string FilePath(const std::string& destination) {
    return destination + "/" + std::string(HostState::kFileName);
}

Json::Value ItemJson(const HeldItem& item) {
    Json::Value json(Json::objectValue);
    json["path"] = item.path;
    json["map"] = item.map->ToJson();
    json["size"] = Json::UInt64{item.stamp.size};
    json["modified"] = Json::Int64{item.stamp.modified};
    return json;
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

// Reads a held item of the folder at `folderPath`; false when `json` is not one.
bool ReadItem(const Json::Value& json, const std::string& folderPath, HeldItem& item) {
    if (!json.isObject() || !json["path"].isString() || !json["size"].isUInt64() ||
        !json["modified"].isInt64()) {
        return false;
    }
    item.path = json["path"].asString();
    item.map = MapOfJson(json["map"]);
    item.stamp = {json["size"].asUInt64(), json["modified"].asInt64()};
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

// Writes `text` to `path` and flushes it to the disk; false with `error` when it cannot.
bool WriteDurably(const std::string& path, const std::string& text, std::string& error) {
    const platform::PosixFile file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!file.IsOpen()) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t wrote =
            ::write(file.Descriptor(), text.data() + written, text.size() - written);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote < 0) {
            break;
        }
        written += static_cast<std::size_t>(wrote);
    }
    const bool complete = written == text.size() && ::fsync(file.Descriptor()) == 0;
    if (!complete) {
        error = path + ": " + std::strerror(errno);
    }
    return complete;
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
    std::ifstream in(FilePath(destination), std::ios::binary);
    if (!in) {
        return Loaded::Absent;
    }
    Json::Value json;
    Json::CharReaderBuilder reader;
    std::string parseError;
    if (!Json::parseFromStream(reader, in, &json, &parseError)) {
        error = "not JSON: " + parseError;
        return Loaded::Damaged;
    }
    HeldFolder root;
    if (!json.isObject() || json["format"] != kFormat || !json["serviceUrl"].isString() ||
        !json["target"].isString() || !ReadFolder(json["root"], nullptr, root)) {
        error = "not a state of this program, or a path outside its folder";
        return Loaded::Damaged;
    }
    serviceUrl_ = json["serviceUrl"].asString();
    target_ = json["target"].asString();
    root_ = std::move(root);
    return Loaded::Read;
}

bool HostState::Save(const std::string& destination, std::string& error) const {
    Json::Value json(Json::objectValue);
    json["format"] = kFormat;
    json["serviceUrl"] = serviceUrl_;
    json["target"] = target_;
    json["root"] = FolderJson(root_);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = " ";
    writer["precision"] = 17;  // every double read back bit for bit
    const std::string path = FilePath(destination);
    const std::string next = path + ".new";
    if (!WriteDurably(next, Json::writeString(writer, json), error)) {
        ::unlink(next.c_str());
        return false;
    }
    if (::rename(next.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        ::unlink(next.c_str());
        return false;
    }
    return true;
}

}  // namespace synchost
