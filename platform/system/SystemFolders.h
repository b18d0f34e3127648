#pragma once
// The folders the program is told about by the system: the user's temporary folder, the
// system directory that holds the host's libraries, and the user's Documents folder.
//
// The system directory is the value of the environment variable LS_SYSTEM_DIR (an absolute
// path), else /usr/lib/kivo.

#include "platform/WinTypes.h"

// The environment variable that names the system directory, and its default.
inline constexpr char SystemDirectoryVariable[] = "LS_SYSTEM_DIR";
inline constexpr char16_t DefaultSystemDirectory[] = u"/usr/lib/kivo";

// $TMPDIR, else /tmp, always with a trailing "/". Returns the length written without the
// NUL, or, when `size` is too small, the size needed including the NUL (nothing written).
DWORD GetTempPathW(DWORD size, LPWSTR buffer);
// The system directory as configured, in the same return convention as GetTempPathW; 0 with
// ERROR_BAD_PATHNAME when LS_SYSTEM_DIR is set to something that is not an absolute path.
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);
// The user's Documents folder: $XDG_DOCUMENTS_DIR, else $HOME/Documents, into `path` of
// `size` characters. S_OK; E_FAIL when neither variable is set (or not absolute);
// HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) when it does not fit.
HRESULT GetDocumentsFolder(LPWSTR path, DWORD size);
