#pragma once
// The login name of the user the process runs as (its effective user).

#include "platform/WinTypes.h"

// Writes the effective user's login name with its NUL into `buffer` when it fits in *size
// characters: TRUE, with *size the characters written (NUL included). When it does not fit:
// FALSE, ERROR_INSUFFICIENT_BUFFER as the last error and *size the characters it needs. A null
// `size` gives ERROR_INVALID_PARAMETER, a user without an account entry ERROR_NOT_FOUND.
BOOL GetUserNameW(LPWSTR buffer, LPDWORD size);
