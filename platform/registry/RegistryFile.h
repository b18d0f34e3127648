#pragma once
// The file that holds one registry root: tells whether it changed since it was last read or
// written (one stat), reads it, and replaces it whole under an exclusive lock on a lock file
// beside it ("<file>.lock", flock), through a temporary file in the same folder that is
// flushed and renamed into place, so that a reader never sees half a file. Missing folders
// are made on the first write (mode 0700 for a user's root, 0755 otherwise). A new file gets
// mode 0600 for a user's root, 0644 otherwise; a replaced file keeps its mode.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/WinTypes.h"
#include "platform/system/PosixFile.h"

namespace platform {

class RegistryFile {
public:
    RegistryFile(std::string path, bool perUser);

    const std::string& Path() const { return path_; }

    // True when the file at the path is not the one last read or written, or none was yet.
    bool Changed() const;

    enum class ReadResult { Missing, Read, Failed };
    // Reads the file as it is now and remembers it as seen; `error` is the errno of a failure.
    ReadResult Read(std::string& content, int& error);

    // Takes the exclusive lock, which holds until `lock` is closed.
    LONG Lock(PosixFile& lock);
    // Replaces the file by `content` and remembers the new file as seen. Call under the lock.
    LONG Replace(std::string_view content);

private:
    // What tells one state of the file from another.
    struct Identity {
        int statError = 0;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedSeconds = 0;
        std::int64_t modifiedNanoseconds = 0;
        std::int64_t changedSeconds = 0;
        std::int64_t changedNanoseconds = 0;

        bool operator==(const Identity&) const = default;
    };

    Identity Current() const;
    LONG CreateFolders() const;
    unsigned NewFileMode() const;
    LONG Fail(const std::string& what, int error) const;

    std::string path_;
    bool perUser_;
    std::optional<Identity> seen_;
    // The file last seen, held open so that its inode number cannot be reused by another file
    // while it is compared against.
    PosixFile seenFile_;
};

}  // namespace platform
