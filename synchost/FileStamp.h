#pragma once
// What tells the host that the user changed a local file: its size and modification time, and
// what no tool can set back, its inode's change time and number (an edit that keeps the size
// and puts the modification time back still changes those). A changed stamp only makes the
// file be hashed again. A path is looked at without following a symbolic link: a link is never
// a document.

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

namespace synchost {

struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since the epoch
    std::int64_t changed = 0;   // the inode's change time, nanoseconds since the epoch
    std::uint64_t inode = 0;    // 0 in a stamp kept before stamps had the two

    bool operator==(const FileStamp&) const = default;
};

// True when `kept`, a stamp kept before stamps had a change time and inode, has the size and
// modification time of `now`.
bool SameAsKeptBefore(const FileStamp& now, const FileStamp& kept);

// True when `now` is the file `kept` was taken of, unchanged, under whatever name: its inode,
// size and modification time (a rename changes only the change time).
bool IsSameFile(const FileStamp& now, const FileStamp& kept);

// The stamp of what `status` describes.
FileStamp StampOf(const struct stat& status);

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

// Why what `file` tells of is not what was looked for (a regular file, or a folder for a
// regular file).
std::string ReasonOf(const LocalFile& file);

// What stands at `name` in the open folder `folder` (AT_FDCWD: `name` is a path).
LocalFile LookAt(int folder, const std::string& name);

}  // namespace synchost
