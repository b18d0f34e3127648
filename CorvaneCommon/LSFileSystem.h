#pragma once
// File-system helpers.

#include <functional>

#include "CorvaneCommon/CStdStr.h"
#include "platform/FindFile.h"
#include "platform/WinTypes.h"

class LSFileSystem {
public:
    // Receives (is a folder, full path, entry); returns true to go on.
    using EnumerateCallback =
        std::function<bool(bool isDirectory, const CStdStr& fullPath, const WIN32_FIND_DATAW&)>;

    // Calls `callback` for each entry of `directory` that matches `pattern` ("*" and "?"),
    // "." and ".." left out. S_OK, or the failure of the search as an HRESULT (a pattern that
    // matches nothing fails with ERROR_FILE_NOT_FOUND); the failure is logged.
    static HRESULT EnumerateDirectory(const CStdStr& directory, const CStdStr& pattern,
                                      const EnumerateCallback& callback);
};
