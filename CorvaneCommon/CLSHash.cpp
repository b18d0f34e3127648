/*
 * Computes MD5 digests through Md5Digest and turns the 16 bytes into GUID text. Data and strings
 * go straight through GetHashForData, which throws on any digest failure. Files pass from
 * GetHashForLocalFile to GetHashForFileHandle, then to HashFile and HashBlocks, whose thrown
 * HRESULTs the handle function catches, logs through HandleInterfaceException and turns into an
 * empty text. The digest is fetched, started, updated and finished in that order.
 */
#include "CorvaneCommon/CLSHash.h"

#include <algorithm>
#include <bit>
#include <ios>
#include <vector>

#include "CorvaneCommon/GuidToString.h"
#include "CorvaneCommon/HandleHolder.h"
#include "CorvaneCommon/InterfaceGuard.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/Md5Digest.h"
#include "platform/LastError.h"
#include "platform/system/FileApi.h"

// GetHashForString hashes the string's own char16_t bytes, which are UTF-16LE only on a
// little-endian machine.
static_assert(std::endian::native == std::endian::little, "texts are hashed as UTF-16LE");

namespace {

constexpr std::size_t FileBlockSize = 65536;

// The digest bytes read as a GUID whose integer fields are little-endian.
CStdStr DigestText(const Md5Digest::Value& d) {
    GUID guid{};
    // Example: digest bytes 01 02 03 04 give Data1 0x04030201, so the text begins "{04030201-".
    // Data2 and Data3 are read the same way, and the last eight bytes are copied in order.
    guid.Data1 = static_cast<std::uint32_t>(d[0]) | static_cast<std::uint32_t>(d[1]) << 8 |
                 static_cast<std::uint32_t>(d[2]) << 16 | static_cast<std::uint32_t>(d[3]) << 24;
    guid.Data2 = static_cast<std::uint16_t>(d[4] | d[5] << 8);
    guid.Data3 = static_cast<std::uint16_t>(d[6] | d[7] << 8);
    std::copy(d.begin() + 8, d.end(), guid.Data4);
    return GuidToString(guid);
}

[[noreturn]] void FailData() {
    LS_LOG_ERROR << "GetHashForData: Caught exception generating guid from hash : 0x" << std::hex
                 << Md5Digest::TakeError();
    // Callers see only a thrown DWORD 0; the cause is in the log line taken from
    // Md5Digest::TakeError.
    throw DWORD{0};
}

// Feeds the file to `digest` block by block, asking `isCancelled` before each block.
void HashBlocks(HANDLE file, ULONGLONG remaining, const CStdStr& name,
                const CLSHash::CancelCallback& isCancelled, Md5Digest& digest) {
    // One buffer, sized to the first block, serves every read; a 150000-byte file is read as
    // 65536, 65536 and 18928 bytes.
    std::vector<BYTE> block(
        static_cast<std::size_t>(std::min<ULONGLONG>(remaining, FileBlockSize)));
    while (remaining > 0) {
        if (isCancelled()) {
            throw E_ABORT;
        }
        const auto size = static_cast<DWORD>(std::min<ULONGLONG>(remaining, FileBlockSize));
        DWORD read = 0;
        // A short read counts as a failure, since the digest would otherwise cover fewer bytes
        // than the size reported.
        if (!ReadFile(file, block.data(), size, &read, nullptr) || read != size) {
            LS_LOG_ERROR << "Error reading file to hash : " << name << ":" << GetLastError();
            throw E_FAIL;
        }
        if (!digest.Update(block.data(), size)) {
            throw E_INVALIDARG;
        }
        remaining -= size;
    }
}

CStdStr HashFile(HANDLE file, ULONGLONG size, const CStdStr& name,
                 const CLSHash::CancelCallback& isCancelled) {
    Md5Digest digest;
    if (!digest.FetchAlgorithm() || !digest.Start()) {
        throw E_FAIL;
    }
    HashBlocks(file, size, name, isCancelled, digest);
    Md5Digest::Value value{};
    // Size is checked before Finish so that Finish only writes into a Value of matching size.
    if (digest.Size() != static_cast<int>(value.size()) || !digest.Finish(value)) {
        throw E_INVALIDARG;
    }
    CStdStr text = DigestText(value);
    LS_LOG_DIAG << "CLSHash::GetHashForFileHandle - Got guid" << text;
    return text;
}

}  // namespace

namespace CLSHash {

CStdStr GetHashForData(const void* data, std::size_t length) {
    LS_LOG_DIAG << "GetHashForData - Started";
    Md5Digest digest;
    LS_LOG_DIAG << "GetHashForData - About to get context";
    if (!digest.FetchAlgorithm()) {
        FailData();
    }
    LS_LOG_DIAG << "GetHashForData - About to create hash";
    if (!digest.Start()) {
        FailData();
    }
    LS_LOG_DIAG << "GetHashForData - About to hash data";
    if (!digest.Update(data, length)) {
        FailData();
    }
    Md5Digest::Value value{};
    if (digest.Size() != static_cast<int>(value.size())) {
        throw 9999;
    }
    if (!digest.Finish(value)) {
        FailData();
    }
    CStdStr text = DigestText(value);
    LS_LOG_DIAG << "GetHashForData - Got guid" << text;
    return text;
}

CStdStr GetHashForString(CStdStr text) {
    text.MakeLower();
    return GetHashForData(text.data(), text.size() * sizeof(char16_t));
}

CStdStr GetHashForLocalFile(const CStdStr& path, CancelCallback isCancelled) {
    HandleHolder file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) {
        LS_LOG_ERROR << "CLSHash::GetHashForLocalFile: Error opening file to hash : " << path << ":"
                     << GetLastError();
        return {};
    }
    // The holder closes the file when this function returns, after hashing has finished or failed.
    return GetHashForFileHandle(file.Get(), path, std::move(isCancelled));
}

CStdStr GetHashForFileHandle(HANDLE file, const CStdStr& name, CancelCallback isCancelled) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        LS_LOG_ERROR << "Failed getting size:" << name;
        return {};
    }
    // Rewinding makes the hash cover the whole file, whatever position the caller left the handle
    // at.
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        LS_LOG_ERROR << "Failed reading from start:" << name;
        return {};
    }
    // An empty file yields an empty text rather than the digest of no data.
    if (size.QuadPart == 0) {
        LS_LOG_DIAG << "Hash of empty file";
        return {};
    }
    LS_LOG_DIAG << "CLSHash::GetHashForFileHandle - Started";
    try {
        return HashFile(file, static_cast<ULONGLONG>(size.QuadPart), name, isCancelled);
    } catch (...) {
        CStdStr errorText;
        // Called inside the catch-all so it can rethrow and classify the HRESULT from a cancel, a
        // read failure or a digest failure; the error line here is written only when that yields a
        // text.
        HandleInterfaceException("CLSHash::GetHashForFileHandle", __FILE__, __LINE__, &errorText);
        if (!errorText.empty()) {
            LS_LOG_ERROR
                << "CLSHash::GetHashForFileHandle: Caught exception generating guid from hash : 0x"
                << std::hex << GetLastError() << " - " << errorText;
        }
        return {};
    }
}

}  // namespace CLSHash
