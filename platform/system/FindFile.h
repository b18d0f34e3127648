#pragma once
// Searching a folder for files by name pattern, and making folders and deleting files.
// Paths are UTF-16 with "/" separators. Failures set the thread's last error to a Win32
// number.

#include "platform/WinTypes.h"
#include "platform/system/Handle.h"
#include "platform/text/FileTime.h"

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;  // FILE_ATTRIBUTE_DIRECTORY or FILE_ATTRIBUTE_NORMAL
    FILETIME ftLastWriteTime;
    WCHAR cFileName[260];
};

// Starts a search for "<folder>/<pattern>", where the pattern's "*" and "?" are wildcards and
// every other character stands for itself (compared with letter case, as the file system
// does); "." and ".." are listed when they match. Fills `found` with the first entry and
// returns the search handle, or INVALID_HANDLE_VALUE: ERROR_FILE_NOT_FOUND when nothing
// matches, ERROR_PATH_NOT_FOUND for a missing folder, ERROR_ACCESS_DENIED for a refused one.
// The entries are those present when the search starts.
HANDLE FindFirstFileW(LPCWSTR search, WIN32_FIND_DATAW* found);
// The next entry; FALSE with ERROR_NO_MORE_FILES after the last one.
BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* found);
BOOL FindClose(HANDLE search);

// Makes one folder; FALSE with ERROR_ALREADY_EXISTS when something of that name exists,
// ERROR_PATH_NOT_FOUND when its parent is missing.
BOOL CreateDirectoryW(LPCWSTR path, void* security);
// Deletes a file; FALSE with ERROR_FILE_NOT_FOUND when missing, ERROR_ACCESS_DENIED for a
// folder or a refused file.
BOOL DeleteFileW(LPCWSTR path);
