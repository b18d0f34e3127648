#pragma once
// FILETIME: a count of 100-nanosecond intervals since 1601-01-01 UTC in two 32-bit halves.

#include "platform/WinTypes.h"

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
