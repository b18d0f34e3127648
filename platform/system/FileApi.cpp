/*
 * Backs the Win32 file calls with a kernel object that owns one POSIX descriptor. CreateFileW
 * opens the file and wraps it in a handle. The other handle calls resolve the handle back to that
 * object and act on its descriptor. Failures map errno to a Win32 last error.
 */
#include "platform/system/FileApi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/LastError.h"
#include "platform/system/PosixFile.h"
#include "platform/text/CodePage.h"

namespace {

class FileObject : public platform::KernelObject {
public:
    explicit FileObject(platform::PosixFile file) : file_(std::move(file)) {}
    const platform::PosixFile& File() const { return file_; }

private:
    platform::PosixFile file_;
};

// Must run right after the failing call, before anything else can overwrite errno.
void SetErrnoError() {
    SetLastError(platform::Win32ErrorFromErrno(errno));
}

const FileObject* FileOf(HANDLE handle) {
    return platform::HandleObject<FileObject>(handle);
}

}  // namespace

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD /*shareMode*/, void* /*security*/,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE /*templateFile*/) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Only two combinations pass: reading an existing file, or writing one that is created or
    // truncated. Any other access or disposition is refused before the file system is touched.
    const bool reading = access == GENERIC_READ && disposition == OPEN_EXISTING;
    if (!reading && (access != GENERIC_WRITE || disposition != CREATE_ALWAYS)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    platform::PosixFile file = platform::PosixFile::Open(
        name, reading ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    // fstat runs on the opened descriptor, so the folder test below concerns the object actually
    // opened, not whatever the name points to later.
    struct stat status {};
    if (!file.IsOpen() || ::fstat(file.Descriptor(), &status) != 0) {
        SetErrnoError();
        return INVALID_HANDLE_VALUE;
    }
    // A folder can be opened read-only in POSIX, so it is refused here instead.
    if (S_ISDIR(status.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // The advice's result is not checked; it only affects how the system reads ahead.
    if ((flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN) != 0) {
        ::posix_fadvise(file.Descriptor(), 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    return platform::MakeHandle(std::make_unique<FileObject>(std::move(file)));
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void* overlapped) {
    const FileObject* object = FileOf(file);
    if (object == nullptr) {
        return FALSE;
    }
    if (read == nullptr || (buffer == nullptr && toRead > 0) || overlapped != nullptr) {
        SetLastError(overlapped != nullptr ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *read = 0;
    // *read was zeroed first, so a caller sees 0 when the read fails.
    const ssize_t got = object->File().ReadFully(buffer, toRead);
    if (got < 0) {
        SetErrnoError();
        return FALSE;
    }
    *read = static_cast<DWORD>(got);
    return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, void* overlapped) {
    const FileObject* object = FileOf(file);
    if (object == nullptr) {
        return FALSE;
    }
    if (written == nullptr || (buffer == nullptr && toWrite > 0) || overlapped != nullptr) {
        SetLastError(overlapped != nullptr ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *written = 0;
    const auto* bytes = static_cast<const char*>(buffer);
    // Loops because write may take fewer bytes than asked. An interrupted call is retried.
    // *written holds the running count, so on failure it tells how much went out.
    while (*written < toWrite) {
        const ssize_t put =
            ::write(object->File().Descriptor(), bytes + *written, toWrite - *written);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            SetErrnoError();
            return FALSE;
        }
        *written += static_cast<DWORD>(put);
    }
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
    const FileObject* object = FileOf(file);
    if (object == nullptr) {
        return FALSE;
    }
    struct stat status {};
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (::fstat(object->File().Descriptor(), &status) != 0) {
        SetErrnoError();
        return FALSE;
    }
    size->QuadPart = status.st_size;
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
    const FileObject* object = FileOf(file);
    if (object == nullptr) {
        return INVALID_SET_FILE_POINTER;
    }
    // Indexed by method, so FILE_BEGIN, FILE_CURRENT and FILE_END (0, 1, 2) map to SEEK_SET,
    // SEEK_CUR and SEEK_END; the check below keeps the index in range.
    static constexpr int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (method > FILE_END) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // With a high part, the two 32-bit halves form one 64-bit offset: high 1 and low 0 give
    // 4294967296, and high -1 with low 0xFFFFFFFE gives -2. Without one, distance is
    // sign-extended.
    const long long offset =
        distanceHigh == nullptr
            ? distance
            : static_cast<long long>(
                  static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceHigh)) << 32 |
                  static_cast<std::uint32_t>(distance));
    const off_t position = ::lseek(object->File().Descriptor(), offset, whence[method]);
    if (position < 0) {
        // lseek reports EINVAL for a position before the start (a bad whence is ruled out above),
        // which becomes ERROR_NEGATIVE_SEEK.
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : platform::Win32ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh != nullptr) {
        *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(position) >> 32);
        SetLastError(ERROR_SUCCESS);
    }
    return static_cast<DWORD>(position);
}

DWORD GetFileAttributesW(LPCWSTR name) {
    std::string native;
    if (name == nullptr || !platform::NativePath(name, native)) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat status {};
    if (::stat(native.c_str(), &status) != 0) {
        SetErrnoError();
        return INVALID_FILE_ATTRIBUTES;
    }
    return S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}
