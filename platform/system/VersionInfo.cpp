/*
 * Finds the version record in a file without loading the whole file, and hands it out as the
 * version block. ScanFile reads fixed blocks into a window. FindRecord tries each marker in that
 * window, and IsRecordAt accepts one only when its size, signature and check value hold. Each Get
 * function rescans the file on its own. VerQueryValueW re-checks a block already copied and
 * returns a pointer into it.
 */
#include "platform/system/VersionInfo.h"

#include <fcntl.h>
#include <string.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/LastError.h"
#include "platform/system/PosixFile.h"

namespace {

constexpr std::size_t BlockSize = 64 * 1024;
constexpr std::size_t RecordSize = sizeof(platform::VersionRecord);

// Whether a whole record starts at `bytes`: its marker, size, signature and check value.
bool IsRecordAt(const char* bytes) {
    // The marker is compared first, so a full record is copied only where one may start. The
    // caller must provide RecordSize readable bytes at `bytes`.
    if (std::memcmp(bytes, platform::VersionRecordMarker, sizeof platform::VersionRecordMarker) !=
        0) {
        return false;
    }
    platform::VersionRecord record;
    // Copied out rather than cast, because the record may start at any offset in the window.
    std::memcpy(&record, bytes, RecordSize);
    return record.size == RecordSize && record.info.dwSignature == VS_FFI_SIGNATURE &&
           record.check == platform::VersionRecordCheck(record);
}

// The first whole record in bytes [0, size); npos when there is none.
std::size_t FindRecord(const char* bytes, std::size_t size) {
    std::size_t from = 0;
    // Only positions with a whole record's worth of bytes after them are examined; a marker closer
    // to the end is left for the next window.
    while (from + RecordSize <= size) {
        const void* found = ::memmem(bytes + from, size - from, platform::VersionRecordMarker,
                                     sizeof platform::VersionRecordMarker);
        if (found == nullptr) {
            break;
        }
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
        if (at + RecordSize <= size && IsRecordAt(bytes + at)) {
            return at;
        }
        // Searching resumes one byte past a rejected marker, so a real record that overlaps a
        // false match is still found.
        from = at + 1;
    }
    return std::string_view::npos;
}

// Reads `file` block by block, keeping the tail of each block that may start a record.
std::optional<platform::VersionRecord> ScanFile(LPCWSTR file) {
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    const platform::PosixFile in = platform::PosixFile::Open(file, O_RDONLY);
    if (!in.IsOpen()) {
        SetLastError(platform::Win32ErrorFromErrno(errno));
        return std::nullopt;
    }
    // Room for the RecordSize - 1 bytes carried over from the previous block, followed by one full
    // block.
    std::vector<char> window(RecordSize - 1 + BlockSize);
    std::size_t kept = 0;
    for (;;) {
        const ssize_t got = in.ReadFully(window.data() + kept, BlockSize);
        if (got < 0) {
            SetLastError(platform::Win32ErrorFromErrno(errno));
            return std::nullopt;
        }
        const std::size_t filled = kept + static_cast<std::size_t>(got);
        const std::size_t at = FindRecord(window.data(), filled);
        if (at != std::string_view::npos) {
            platform::VersionRecord record;
            std::memcpy(&record, window.data() + at, RecordSize);
            return record;
        }
        // A read of fewer than BlockSize bytes is taken as the end of the file.
        if (static_cast<std::size_t>(got) < BlockSize) {
            break;
        }
        // Every start that had a whole record after it has been examined, so only the last
        // RecordSize - 1 bytes can still begin a record. With RecordSize 76, those are the last 75
        // bytes, moved to the front of the window.
        kept = std::min(filled, RecordSize - 1);
        std::memmove(window.data(), window.data() + filled - kept, kept);
    }
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return std::nullopt;
}

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR file, DWORD* handle) {
    if (handle != nullptr) {
        *handle = 0;
    }
    // The size is RecordSize whenever a record exists; *handle carries nothing.
    return ScanFile(file).has_value() ? static_cast<DWORD>(RecordSize) : 0;
}

BOOL GetFileVersionInfoW(LPCWSTR file, DWORD /*handle*/, DWORD length, void* data) {
    // Checked before the file is opened, so a short buffer reports ERROR_INSUFFICIENT_BUFFER even
    // for a file that does not exist.
    if (data == nullptr || length < RecordSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const auto record = ScanFile(file);
    if (!record) {
        return FALSE;
    }
    std::memcpy(data, &*record, RecordSize);
    return TRUE;
}

BOOL VerQueryValueW(const void* block, LPCWSTR subBlock, void** buffer, UINT* length) {
    // Only the root sub-block exists. The block is re-checked as a record, so memory that holds no
    // record is refused.
    if (block == nullptr || subBlock == nullptr || buffer == nullptr || length == nullptr ||
        std::u16string_view(subBlock) != u"\\" || !IsRecordAt(static_cast<const char*>(block))) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    // The pointer handed back points into the caller's own block; nothing is written through it
    // here.
    auto* record = static_cast<platform::VersionRecord*>(const_cast<void*>(block));
    *buffer = &record->info;
    *length = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
}
