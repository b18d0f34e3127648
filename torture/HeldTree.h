#pragma once
// What the stand-in host holds, read from its state file: each held folder with the server
// object it mirrors (a container record or a classification) and each held item with its
// record, by local path (relative to the destination, "/"-joined).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace torture {

struct HeldObject {
    std::int64_t uri = 0;
    bool isClassification = false;  // folders only
    // Folders only: its listing stopped part way and goes on from there in the next run, so
    // that run does not list the folder afresh.
    bool listingUnfinished = false;
    // Folders only: a new file's upload there awaits its answer (the host's sending mark).
    bool sending = false;
};

struct HeldTree {
    // False when there is no state yet, or it does not read.
    bool read = false;
    std::string error{};
    std::map<std::string, HeldObject> folders;  // "" is the root (uri 0)
    std::map<std::string, std::int64_t> items;
    // The update time of each held item's record as the host last agreed with it, by path.
    std::map<std::string, std::string> baseTimes;

    // The held folder at `path`; null when none.
    const HeldObject* Folder(const std::string& path) const;
    // The paths of the held items of record `uri`.
    std::vector<std::string> PathsOf(std::int64_t uri) const;
};

// The state of the host in `destination`.
HeldTree ReadHeldTree(const std::string& destination);

// The folder part of a local path ("" for a name at the top).
std::string FolderOf(const std::string& path);
// The last part of a local path.
std::string NameOf(const std::string& path);

}  // namespace torture
