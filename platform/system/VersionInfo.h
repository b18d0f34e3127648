#pragma once
// File versions. A binary carries its version as a record among its bytes: the 16-byte
// marker "LS-VERSION-INFO" (with its NUL), the record's size, a VS_FIXEDFILEINFO and a check
// value over the size and the VS_FIXEDFILEINFO, all in little-endian order. The functions
// below read the file in blocks (it is never loaded), try every marker they meet and take the
// first record whose size, signature (0xFEEF04BD) and check value hold, so that pieces of a
// record elsewhere in a binary (an optimiser's copy of the marker and signature, say) are
// passed over. The version block they hand out is that record.

#include <bit>
#include <cstring>

#include "platform/WinTypes.h"

static_assert(std::endian::native == std::endian::little, "version records are little-endian");

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;

namespace platform {

inline constexpr char VersionRecordMarker[16] = "LS-VERSION-INFO";

struct VersionRecord {
    char marker[16];
    DWORD size;  // sizeof(VersionRecord)
    VS_FIXEDFILEINFO info;
    DWORD check;  // VersionRecordCheck of the record
};

static_assert(sizeof(VersionRecord) == 16 + 4 + 13 * 4 + 4, "a record has no padding");

// The check value of a record: FNV-1a over the bytes of its size and its VS_FIXEDFILEINFO.
constexpr DWORD VersionRecordCheck(const VersionRecord& record) {
    const VS_FIXEDFILEINFO& info = record.info;
    const DWORD words[] = {record.size,
                           info.dwSignature,
                           info.dwStrucVersion,
                           info.dwFileVersionMS,
                           info.dwFileVersionLS,
                           info.dwProductVersionMS,
                           info.dwProductVersionLS,
                           info.dwFileFlagsMask,
                           info.dwFileFlags,
                           info.dwFileOS,
                           info.dwFileType,
                           info.dwFileSubtype,
                           info.dwFileDateMS,
                           info.dwFileDateLS};
    DWORD hash = 2166136261u;
    for (const DWORD word : words) {
        for (int byte = 0; byte < 4; ++byte) {
            hash = (hash ^ ((word >> (8 * byte)) & 0xFF)) * 16777619u;
        }
    }
    return hash;
}

// The record of a file version (used as product version too).
constexpr VersionRecord MakeVersionRecord(WORD major, WORD minor, WORD build, WORD revision) {
    VersionRecord record{};
    for (std::size_t i = 0; i < sizeof record.marker; ++i) {
        record.marker[i] = VersionRecordMarker[i];
    }
    record.info.dwSignature = VS_FFI_SIGNATURE;
    record.info.dwStrucVersion = VS_FFI_STRUCVERSION;
    record.info.dwFileVersionMS = static_cast<DWORD>(major) << 16 | minor;
    record.info.dwFileVersionLS = static_cast<DWORD>(build) << 16 | revision;
    record.info.dwProductVersionMS = record.info.dwFileVersionMS;
    record.info.dwProductVersionLS = record.info.dwFileVersionLS;
    record.size = sizeof record;
    record.check = VersionRecordCheck(record);
    return record;
}

}  // namespace platform

// Size of the version block of `file` (*handle is set to 0); 0 with the last error set when
// the file cannot be read (ERROR_FILE_NOT_FOUND, ...) or holds no record
// (ERROR_RESOURCE_TYPE_NOT_FOUND).
DWORD GetFileVersionInfoSizeW(LPCWSTR file, DWORD* handle);
// Copies the version block of `file` into `data` of `length` bytes; FALSE as above, or with
// ERROR_INSUFFICIENT_BUFFER when `length` is below the block's size.
BOOL GetFileVersionInfoW(LPCWSTR file, DWORD handle, DWORD length, void* data);
// The root block "\" of a version block: *buffer points to its VS_FIXEDFILEINFO and *length
// is that record's size. FALSE for another sub-block or a block that is not a version block.
BOOL VerQueryValueW(const void* block, LPCWSTR subBlock, void** buffer, UINT* length);
