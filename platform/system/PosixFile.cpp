/*
 * Wraps a POSIX file descriptor in a move-only owner that closes it on destruction and opens it
 * from a UTF-16 path converted to UTF-8. Reads and writes loop until done, retrying after EINTR.
 * Win32ErrorFromErrno turns the errno these calls leave into the Win32 error number that the
 * platform layer reports.
 */
#include "platform/system/PosixFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/text/CodePage.h"

namespace platform {

PosixFile::PosixFile(PosixFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

PosixFile& PosixFile::operator=(PosixFile&& other) noexcept {
    if (this != &other) {
        // Moving the current descriptor into a local closes it when the local leaves scope, after
        // the new one is taken; a self-move is skipped so the descriptor stays open.
        PosixFile old(std::move(*this));
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

PosixFile::~PosixFile() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

PosixFile PosixFile::Open(std::u16string_view path, int flags, mode_t mode) {
    std::string native;
    if (!NativePath(path, native)) {
        errno = EINVAL;
        // A default PosixFile holds -1, so IsOpen reports false.
        return PosixFile();
    }
    int descriptor;
    do {
        // O_CLOEXEC keeps the descriptor from passing into programs started by exec.
        descriptor = ::open(native.c_str(), flags | O_CLOEXEC, mode);
    } while (descriptor < 0 && errno == EINTR);
    return PosixFile(descriptor);
}

bool WriteFully(int descriptor, const void* bytes, std::size_t size) {
    const auto* next = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t wrote = ::write(descriptor, next, size);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes also counts as failure, so the loop cannot spin without progress.
        if (wrote <= 0) {
            return false;
        }
        next += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

ssize_t PosixFile::ReadFully(void* buffer, std::size_t size) const {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(descriptor_, bytes + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        // Zero means end of file: the count so far is returned, and it may be less than size.
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

bool NativePath(std::u16string_view path, std::string& native) {
    // A NUL would end the C string handed to open early and name another path, so such paths are
    // refused.
    return path.find(u'\0') == std::u16string_view::npos && TryUtf16ToUtf8(path, native);
}

DWORD Win32ErrorFromErrno(int error) {
    switch (error) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ELOOP:
            return ERROR_CANT_RESOLVE_FILENAME;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case ENOSPC:
            return ERROR_DISK_FULL;
        default:
            // Every errno not listed above, for example EIO, becomes ERROR_GEN_FAILURE.
            return ERROR_GEN_FAILURE;
    }
}

}  // namespace platform
