#pragma once
// An owned POSIX file descriptor, opened from a UTF-16 path, and the Win32 error number that
// stands for an errno value. Files of the platform layer are read through it.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "platform/WinTypes.h"

namespace platform {

class PosixFile {
public:
    PosixFile() = default;
    explicit PosixFile(int descriptor) : descriptor_(descriptor) {}
    PosixFile(PosixFile&& other) noexcept;
    PosixFile& operator=(PosixFile&& other) noexcept;
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;
    ~PosixFile();

    // open(2) of `path` with O_CLOEXEC added; an object that is not open on failure, with
    // errno set (EINVAL for a path that is not valid UTF-16 or holds a NUL).
    static PosixFile Open(std::u16string_view path, int flags, mode_t mode = 0);

    bool IsOpen() const { return descriptor_ >= 0; }
    int Descriptor() const { return descriptor_; }
    // Gives up ownership: the descriptor, no longer closed here.
    int Release() { return std::exchange(descriptor_, -1); }
    // Reads until `size` bytes or the end of the file, resuming interrupted and partial reads.
    // The count read, or -1 with errno set.
    ssize_t ReadFully(void* buffer, std::size_t size) const;

private:
    int descriptor_ = -1;
};

// Writes all `size` bytes to `descriptor`, resuming interrupted and partial writes; false with
// errno set when it cannot.
bool WriteFully(int descriptor, const void* bytes, std::size_t size);

// The native (UTF-8) form of a path; false for invalid UTF-16 or an embedded NUL.
bool NativePath(std::u16string_view path, std::string& native);

// The Win32 error number for an errno value (ENOENT: ERROR_FILE_NOT_FOUND, ...).
DWORD Win32ErrorFromErrno(int error);

}  // namespace platform
