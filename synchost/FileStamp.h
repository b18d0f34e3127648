#pragma once
// What tells the host that the user changed a local file: its size and modification time. A
// path is looked at without following a symbolic link: a link is never a document.

#include <cstdint>
#include <optional>
#include <string>

namespace synchost {

struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since the epoch

    bool operator==(const FileStamp&) const = default;
};

// What stands at a local path.
struct LocalFile {
    enum class Kind {
        Missing,     // nothing (the path or a folder on it does not exist)
        Regular,     // a regular file, with its stamp
        Link,        // a symbolic link, not followed
        Folder,      // a folder
        Other,       // a special file
        Unreadable,  // it cannot be looked at, for `error`
    };
    Kind kind = Kind::Missing;
    FileStamp stamp{};
    std::string error{};
};

// What stands at `path`.
LocalFile LookAt(const std::string& path);

// The stamp of the regular file at `path`; nullopt when there is none (a link included).
std::optional<FileStamp> StampOf(const std::string& path);

}  // namespace synchost
