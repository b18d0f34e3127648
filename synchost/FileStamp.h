#pragma once
// What tells the host that the user changed a local file: its size and modification time.

#include <cstdint>
#include <optional>
#include <string>

namespace synchost {

struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since the epoch

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the regular file at `path`; nullopt when there is none.
std::optional<FileStamp> StampOf(const std::string& path);

}  // namespace synchost
