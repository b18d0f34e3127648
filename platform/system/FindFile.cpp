/*
 * Implements file search by reading the whole folder in FindFirstFileW. Each name matching the
 * pattern becomes a WIN32_FIND_DATAW, held in a FindState behind the returned handle.
 * FindNextFileW hands those entries out in order, and FindClose releases them. Folder creation and
 * file deletion map to mkdir and unlink.
 */
#include "platform/system/FindFile.h"

#include "platform/system/PosixFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/LastError.h"
#include "platform/text/CodePage.h"

namespace {

struct FindState : platform::KernelObject {
    std::vector<WIN32_FIND_DATAW> entries;
    // Index of the entry the next FindNextFileW returns; FindFirstFileW has already handed out
    // entry 0.
    std::size_t next = 0;
};

// The Win32 error of a failed call, with `missing` for a name that is not there and
// ERROR_ALREADY_EXISTS for a folder that is.
DWORD Win32ErrorOf(int error, DWORD missing) {
    if (error == ENOENT) {
        return missing;
    }
    return error == EEXIST ? ERROR_ALREADY_EXISTS : platform::Win32ErrorFromErrno(error);
}

// "[" opens a set in fnmatch; the pattern knows only "*" and "?".
std::string LiteralBrackets(const std::string& pattern) {
    std::string result;
    for (char c : pattern) {
        // E.g. "a[1].txt" becomes "a[[]1].txt", where "[[]" is a set holding only '['.
        result += c == '[' ? std::string("[[]") : std::string(1, c);
    }
    return result;
}

bool MakeEntry(int folder, const char* name, WIN32_FIND_DATAW& entry) {
    const std::u16string wide = platform::Utf8ToUtf16(name);
    // Names that would not fit in cFileName with their NUL are skipped; a length equal to the
    // array's leaves no room for the terminator.
    if (wide.size() >= std::size(entry.cFileName)) {
        return false;
    }
    struct stat info {};
    // Symbolic links are followed first; a dangling link fails that and is then described by the
    // link itself, so it still appears.
    if (fstatat(folder, name, &info, 0) != 0 &&
        fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    entry = WIN32_FIND_DATAW{};
    entry.dwFileAttributes =
        S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    entry.ftLastWriteTime = platform::FileTimeFromUnix(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    std::copy(wide.begin(), wide.end(), entry.cFileName);
    return true;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

HANDLE FindFirstFileW(LPCWSTR search, WIN32_FIND_DATAW* found) {
    if (search == nullptr || found == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string path = platform::Utf16ToUtf8(search);
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string pattern =
        LiteralBrackets(slash == std::string::npos ? path : path.substr(slash + 1));
    const std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (dir == nullptr) {
        SetLastError(Win32ErrorOf(errno, ERROR_PATH_NOT_FOUND));
        return INVALID_HANDLE_VALUE;
    }
    auto state = std::make_unique<FindState>();
    // readdir's order is kept, and "." and ".." go through the same match as any other name.
    while (const dirent* item = readdir(dir.get())) {
        WIN32_FIND_DATAW entry;
        // FNM_NOESCAPE treats '\' as an ordinary character rather than an escape.
        if (fnmatch(pattern.c_str(), item->d_name, FNM_NOESCAPE) == 0 &&
            MakeEntry(dirfd(dir.get()), item->d_name, entry)) {
            state->entries.push_back(entry);
        }
    }
    // An empty result is reported as ERROR_FILE_NOT_FOUND and no handle is made; the folder is
    // closed when dir leaves scope.
    if (state->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *found = state->entries[0];
    state->next = 1;
    return platform::MakeHandle(std::move(state));
}

BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* found) {
    auto* state = platform::HandleObject<FindState>(search);
    if (state == nullptr || found == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (state->next >= state->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *found = state->entries[state->next++];
    return TRUE;
}

BOOL FindClose(HANDLE search) {
    // Checks that the handle is a search before closing it, so another kind of handle is not
    // closed through this call.
    if (platform::HandleObject<FindState>(search) == nullptr) {
        return FALSE;
    }
    return CloseHandle(search);
}

BOOL CreateDirectoryW(LPCWSTR path, void* /*security*/) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (mkdir(platform::Utf16ToUtf8(path).c_str(), 0777) != 0) {
        SetLastError(Win32ErrorOf(errno, ERROR_PATH_NOT_FOUND));
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR path) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string name = platform::Utf16ToUtf8(path);
    struct stat info {};
    // lstat does not follow a final link, so a link to a folder is unlinked like a file, while a
    // real folder is refused with ERROR_ACCESS_DENIED.
    if (lstat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(name.c_str()) != 0) {
        SetLastError(Win32ErrorOf(errno, ERROR_FILE_NOT_FOUND));
        return FALSE;
    }
    return TRUE;
}
