#pragma once
// Files through HANDLEs, read with POSIX calls. Paths are UTF-16 and name local files in the
// native form ("/" separators). Failures set the thread's last error to a Win32 number.
//
// The forms this program uses are supported: CreateFileW opens an existing file for reading
// (GENERIC_READ with OPEN_EXISTING), or creates or truncates one for writing (GENERIC_WRITE
// with CREATE_ALWAYS: mode 0600 for a new file, a symbolic link in the last part of the path
// not followed); share modes have no POSIX counterpart and are ignored.

#include "platform/WinTypes.h"
#include "platform/system/Handle.h"
#include "platform/system/LargeInteger.h"

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD MAX_PATH = 260;

// Opens `name`; INVALID_HANDLE_VALUE on failure (ERROR_FILE_NOT_FOUND for a missing file,
// ERROR_ACCESS_DENIED for a folder or a refused file, ERROR_NOT_SUPPORTED for another access
// or disposition). FILE_FLAG_SEQUENTIAL_SCAN advises the system of sequential reading.
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, void* security, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
// Reads up to `toRead` bytes from the current position into `buffer`; *read receives the
// count, fewer only at the end of the file. Overlapped reads are not supported.
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void* overlapped);
// Writes all `toWrite` bytes at the current position; *written receives the count.
// Overlapped writes are not supported.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, void* overlapped);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
// Moves the position by `distance` (with *distanceHigh as its high 32 bits when not null)
// from FILE_BEGIN, FILE_CURRENT or FILE_END; returns the new position's low 32 bits and
// writes its high 32 bits to *distanceHigh. INVALID_SET_FILE_POINTER on failure
// (ERROR_NEGATIVE_SEEK before the start); with *distanceHigh given, success sets the last
// error to ERROR_SUCCESS so that a low part of 0xFFFFFFFF can be told apart.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
// FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_NORMAL for anything else that
// exists; INVALID_FILE_ATTRIBUTES with the last error set when nothing is there.
DWORD GetFileAttributesW(LPCWSTR name);
