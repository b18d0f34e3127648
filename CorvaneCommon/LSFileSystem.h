#pragma once
// File operations of the system: file-name tests, unique temporary files, reading a whole
// file, module file versions and the start-up check of the program's version against the
// host library's.

#include <functional>
#include <optional>
#include <vector>

#include "CorvaneCommon/CStdStr.h"
#include "CorvaneCommon/FileVersion.h"
#include "platform/WinTypes.h"
#include "platform/com/Guid.h"
#include "platform/system/FindFile.h"
#include "platform/system/ResourceModule.h"

// The text from the last "." (included) to the end; empty without a ".". Separators are not
// looked at: for a/b.c/d the result is ".c/d".
CStdStr GetFileExtension(const CStdStr& path);
// True for the extensions ".msg", ".eml", ".mim" and ".mme", whatever the case of A to Z.
bool IsMessageFileExtension(const CStdStr& path);
// GetTempFilePathForExt(".tmp").
CStdStr GetTempFilePath();
// A new empty file "LS{GUID}" + extension in the user's temporary folder; throws as
// LSFileSystem::GetTempFilePathWithExt.
CStdStr GetTempFilePathForExt(const CStdStr& extension);

namespace LSFileSystem {

// Makes a new GUID; CoCreateGuid unless a caller supplies another source.
using GuidSource = std::function<HRESULT(GUID*)>;

// Creates a new empty file directory + "/" + prefix + GUID text + extension, readable and
// writable by the user only, and returns its path. A "/" is added only when the directory
// does not end with one. The file is created in one step that neither replaces nor follows
// anything already at the name; a name that is taken is tried again with a new GUID (up to
// 16 names). Throws a bare HRESULT: the GUID source's failure, E_INVALIDARG when the GUID
// cannot be printed, E_FAIL when every name was taken, HRESULT_FROM_WIN32 of the error when
// the file cannot be created.
CStdStr GetTempFilePathWithExt(const CStdStr& prefix, const CStdStr& extension,
                               const CStdStr& directory, const GuidSource& newGuid = CoCreateGuid);
// The bytes of the file. Throws the errno value as a bare int when it cannot be opened or
// read. A file that shrinks while it is read gives the bytes that were there.
std::vector<BYTE> ReadBinaryFile(const CStdStr& path);
// The file version recorded in a module file; absent for a missing, unreadable or
// version-less file.
std::optional<FileVersion> GetFileVersion(const CStdStr& path);
// "major.minor.build.revision", e.g. "24.4.0.17891".
CStdStr FormatVersion(const FileVersion& version);
// The version of the host library "KIVO32.dll" in the system directory; absent when it has
// none. Throws E_FAIL as a bare HRESULT when the system directory is unknown.
std::optional<FileVersion> GetHostDllVersion();
// True when the versions of `module` and of the host library agree in major, minor and build.
// Throws as GetHostDllVersion.
bool CheckVersionAgainstHost(HINSTANCE module);
// The file of `module`: a library's path, or, for a module without a file (the program's own
// module, or null), the binary that holds this code. Empty when it cannot be found.
CStdStr GetModulePath(HINSTANCE module);

// Receives (is a folder, full path, entry); returns true to go on.
using EnumerateCallback =
    std::function<bool(bool isDirectory, const CStdStr& fullPath, const WIN32_FIND_DATAW&)>;

// Calls `callback` for each entry of `directory` that matches `pattern` ("*" and "?"), "."
// and ".." left out. S_OK, or the failure of the search as an HRESULT (a pattern that matches
// nothing fails with ERROR_FILE_NOT_FOUND); the failure is logged.
HRESULT EnumerateDirectory(const CStdStr& directory, const CStdStr& pattern,
                           const EnumerateCallback& callback);

}  // namespace LSFileSystem
