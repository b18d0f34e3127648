// LSFileSystem: listing a folder.

#include "CorvaneCommon/LSFileSystem.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/PathHelpers.h"
#include "platform/LastError.h"

namespace {

// Closes the search handle on every way out of EnumerateDirectory, early returns included; an
// invalid handle is left alone.
struct FindHandle {
    HANDLE handle;
    ~FindHandle() {
        if (handle != INVALID_HANDLE_VALUE) {
            FindClose(handle);
        }
    }
};

bool IsDotEntry(const WIN32_FIND_DATAW& entry) {
    // An entry is skipped only when it has the directory attribute and its name is exactly "." or
    // "..".
    const std::u16string_view name(entry.cFileName);
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (name == u"." || name == u"..");
}

}  // namespace

HRESULT LSFileSystem::EnumerateDirectory(const CStdStr& directory, const CStdStr& pattern,
                                         const EnumerateCallback& callback) {
    // The slash is added once, so the search pattern and every path passed to the callback share
    // the same folder prefix.
    const CStdStr folder = WithTrailingSlash(directory);
    const CStdStr search = folder + pattern;
    WIN32_FIND_DATAW entry{};
    const FindHandle find{FindFirstFileW(search.c_str(), &entry)};
    if (find.handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        LS_LOG_ERROR << "Error getting directory contents :" << search << ":" << std::hex << error;
        return HRESULT_FROM_WIN32(error);
    }
    // A do-while, because FindFirstFileW has already filled `entry` with the first match. The loop
    // stops at a false from the callback or from FindNextFileW, and both ways give S_OK.
    do {
        if (IsDotEntry(entry)) {
            continue;
        }
        const bool isDirectory = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (!callback(isDirectory, folder + entry.cFileName, entry)) {
            break;
        }
    } while (FindNextFileW(find.handle, &entry));
    return S_OK;
}
