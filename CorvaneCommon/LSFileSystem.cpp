/*
 * Wraps file-system calls of the platform layer. Temporary files get a GUID name and are made by
 * an exclusive create, retried while names clash. Folder queries grow their buffer until the
 * answer fits, and a whole file is read at the size fstat reports. Module versions come from the
 * fixed record of a file's version resource, and CheckVersionAgainstHost compares its own module's
 * record with the host library's. Failures reach callers as bare HRESULT or errno values, or as
 * empty results.
 */
#include "CorvaneCommon/LSFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "CorvaneCommon/GuidToString.h"
#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/PathHelpers.h"
#include "platform/LastError.h"
#include "platform/system/FileApi.h"
#include "platform/system/PosixFile.h"
#include "platform/system/SystemFolders.h"
#include "platform/system/VersionInfo.h"
#include "platform/text/CodePage.h"

namespace {

// The number of GUID names tried before giving up with E_FAIL; each name clash (EEXIST) uses up
// one.
constexpr int TempFileAttempts = 16;

// A folder that `query` writes into a buffer (the platform's return convention: the length,
// or the size needed when the buffer is too small); empty when the query fails.
template <class Query>
CStdStr QueryFolder(Query query, DWORD size) {
    for (;;) {
        std::vector<char16_t> buffer(size, u'\0');
        const DWORD result = query(buffer.data(), size);
        // A length below the buffer size is the answer; a failed query returns 0 and also lands
        // here, giving empty text. Any other result is the size needed, and the loop asks again
        // with that much room, e.g. 260 and then 300.
        if (result < size) {
            return CStdStr(buffer.data());
        }
        size = result;
    }
}

}  // namespace

CStdStr GetFileExtension(const CStdStr& path) {
    // Only the last dot counts: "a.tar.gz" gives ".gz", and "name" gives empty text.
    const auto dot = path.rfind(u'.');
    return dot == CStdStr::npos ? CStdStr() : CStdStr(path.substr(dot));
}

bool IsMessageFileExtension(const CStdStr& path) {
    CStdStr extension = GetFileExtension(path);
    // Lower-cased first, so ".MSG" and ".Eml" match as well.
    extension.MakeLower();
    for (const char16_t* message : {u".msg", u".eml", u".mim", u".mme"}) {
        if (extension == message) {
            return true;
        }
    }
    return false;
}

CStdStr GetTempFilePath() {
    return GetTempFilePathForExt(u".tmp");
}

CStdStr GetTempFilePathForExt(const CStdStr& extension) {
    const CStdStr folder =
        QueryFolder([](LPWSTR buffer, DWORD size) { return GetTempPathW(size, buffer); }, MAX_PATH);
    return LSFileSystem::GetTempFilePathWithExt(u"LS", extension, folder);
}

namespace LSFileSystem {

CStdStr GetTempFilePathWithExt(const CStdStr& prefix, const CStdStr& extension,
                               const CStdStr& directory, const GuidSource& newGuid) {
    for (int attempt = 0; attempt < TempFileAttempts; ++attempt) {
        GUID guid{};
        const HRESULT hr = newGuid(&guid);
        if (FAILED(hr)) {
            LS_LOG_ERROR << "LSFileSystem::GetTempFilePathWithExt"
                         << "Unexpected return: " << LogHr(hr);
            throw hr;
        }
        const CStdStr path = WithTrailingSlash(directory) +
                             FormatString(u"%s%s%s", prefix, GuidToString(guid), extension);
        // O_CREAT with O_EXCL fails with EEXIST when anything already exists at the name, and
        // O_NOFOLLOW refuses a symbolic link there, so an existing file is never reused or
        // overwritten; the new file gets mode 0600.
        const platform::PosixFile file = platform::PosixFile::Open(
            path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, S_IRUSR | S_IWUSR);
        if (file.IsOpen()) {
            return path;
        }
        // errno is taken at once, before any other call can change it; only EEXIST means the name
        // was taken and earns another GUID.
        const int error = errno;
        if (error != EEXIST) {
            LS_LOG_ERROR << "LSFileSystem::GetTempFilePathWithExt Failed creating " << path << " : "
                         << error;
            throw HRESULT_FROM_WIN32(platform::Win32ErrorFromErrno(error));
        }
    }
    throw E_FAIL;
}

std::vector<BYTE> ReadBinaryFile(const CStdStr& path) {
    const platform::PosixFile file = platform::PosixFile::Open(path, O_RDONLY);
    struct stat status {};
    if (!file.IsOpen() || ::fstat(file.Descriptor(), &status) != 0) {
        const int error = errno;
        throw error;
    }
    // The buffer is sized from fstat; an empty file returns before any read.
    std::vector<BYTE> bytes(static_cast<std::size_t>(status.st_size));
    if (bytes.empty()) {
        return bytes;
    }
    const ssize_t got = file.ReadFully(bytes.data(), bytes.size());
    if (got < 0) {
        const int error = errno;
        throw error;
    }
    // ReadFully may return fewer bytes when the file shrank, and the vector is cut to that count;
    // bytes added after fstat are not read.
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

std::optional<FileVersion> GetFileVersion(const CStdStr& path) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0) {
        return std::nullopt;
    }
    std::vector<BYTE> block(static_cast<std::size_t>(size) * 2, 0);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) {
        return std::nullopt;
    }
    void* value = nullptr;
    UINT length = 0;
    // The root block "\\" is the fixed version record; a zero length means the file has none.
    if (!VerQueryValueW(block.data(), u"\\", &value, &length) || length == 0) {
        return std::nullopt;
    }
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
    if (info->dwSignature != VS_FFI_SIGNATURE) {
        return std::nullopt;
    }
    // Each DWORD holds two 16-bit parts, high half first: dwFileVersionMS 0x00180004 with
    // dwFileVersionLS 0x000045E3 gives 24.4.0.17891.
    return FileVersion{static_cast<WORD>(info->dwFileVersionMS >> 16),
                       static_cast<WORD>(info->dwFileVersionMS & 0xFFFF),
                       static_cast<WORD>(info->dwFileVersionLS >> 16),
                       static_cast<WORD>(info->dwFileVersionLS & 0xFFFF)};
}

CStdStr FormatVersion(const FileVersion& version) {
    return FormatString(u"%lu.%lu.%lu.%lu", static_cast<unsigned long>(version.major),
                        static_cast<unsigned long>(version.minor),
                        static_cast<unsigned long>(version.build),
                        static_cast<unsigned long>(version.revision));
}

std::optional<FileVersion> GetHostDllVersion() {
    // The query starts with room for 520 characters and grows as needed; an empty answer counts as
    // failure.
    const CStdStr system = QueryFolder(
        [](LPWSTR buffer, DWORD size) { return GetSystemDirectoryW(buffer, size); }, 520);
    if (system.empty()) {
        LS_LOG_ERROR << "Failed getting system directory " << GetLastError();
        throw E_FAIL;
    }
    return GetFileVersion(WithTrailingSlash(system) + u"KIVO32.dll");
}

bool CheckVersionAgainstHost(HINSTANCE module) {
    const std::optional<FileVersion> host = GetHostDllVersion();
    const CStdStr ownPath = GetModulePath(module);
    // A module without a path has no own version, which is then reported like a missing host
    // version.
    const std::optional<FileVersion> own = ownPath.empty() ? std::nullopt : GetFileVersion(ownPath);
    if (!host || !own) {
        LS_LOG_ERROR << "Failed comparing version with KIVO32.dll";
        return false;
    }
    if (own->major == host->major && own->minor == host->minor && own->build == host->build) {
        return true;
    }
    LS_LOG_ERROR << "Current version " << FormatVersion(*own) << " mismatch with KIVO "
                 << FormatVersion(*host);
    return false;
}

CStdStr GetModulePath(HINSTANCE module) {
    // A null module, or one with an empty Path(), falls back to the binary that holds this code.
    if (module != nullptr && !module->Path().empty()) {
        return CStdStr(module->Path());
    }
    return GetOwnModulePath();
}

}  // namespace LSFileSystem
