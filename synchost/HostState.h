#pragma once
// What the stand-in host keeps between runs, in one JSON file at the top of the destination
// folder: the service URL and target it syncs, and the tree of folders and items it holds,
// each with its property map and its local path (relative to the destination, joined with
// "/"), items also with the stamp of their file as the host last wrote or sent it.
//
// The file is written whole to a new file that then replaces it, so that a run that stops
// leaves the previous state or the new one. A file whose paths would leave the destination
// or name anything but a direct child of their folder is damaged, and so refused.

#include <string>
#include <string_view>
#include <vector>

#include "synchost/FileStamp.h"
#include "synchost/HostPropertyMap.h"

namespace synchost {

struct HeldItem {
    std::string path{};
    HostMapPtr map{};
    FileStamp stamp{};
};

struct HeldFolder {
    std::string path{};  // "" for the destination itself
    HostMapPtr map{};
    std::vector<HeldItem> items{};
    std::vector<HeldFolder> folders{};
};

class HostState {
public:
    static constexpr std::string_view kFileName = ".kivo-sync-host.json";

    enum class Loaded { Absent, Read, Damaged };

    // A state of `serviceUrl` and `target` with an empty root map.
    HostState(std::string serviceUrl, std::string target);

    // Reads the state of `destination` into *this; Absent leaves it as it is. `error` tells
    // why a file is damaged.
    Loaded Load(const std::string& destination, std::string& error);
    // Writes the state into `destination`; false with `error` when it cannot.
    bool Save(const std::string& destination, std::string& error) const;

    const std::string& ServiceUrl() const { return serviceUrl_; }
    const std::string& Target() const { return target_; }
    HeldFolder& Root() { return root_; }
    const HeldFolder& Root() const { return root_; }

private:
    std::string serviceUrl_;
    std::string target_;
    HeldFolder root_;
};

// The path of a child named `name` of the folder at `folderPath`.
std::string ChildPath(const std::string& folderPath, const std::string& name);

// The last segment of a held path.
std::string LeafName(const std::string& path);

}  // namespace synchost
