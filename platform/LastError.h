#pragma once
// The calling thread's last error number, as platform calls leave it.

#include "platform/WinTypes.h"

DWORD GetLastError();
void SetLastError(DWORD error);
