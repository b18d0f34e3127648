#pragma once
// Unnamed events as HANDLEs, and the wait on one. Waits run on real time (they wait for
// other threads' work), whatever clock platform/Clock.h has installed.

#include "platform/WinTypes.h"
#include "platform/system/Handle.h"

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD INFINITE = 0xFFFFFFFF;

// A new event; an auto-reset one lets one wait through per SetEvent and is then unsignalled
// again. `security` is ignored; a name is not supported (null, ERROR_NOT_SUPPORTED).
HANDLE CreateEventW(const void* security, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// WAIT_OBJECT_0 once the event is signalled (resetting an auto-reset one), WAIT_TIMEOUT when
// `milliseconds` pass first (INFINITE: no limit), WAIT_FAILED with ERROR_INVALID_HANDLE for
// anything but an event.
DWORD WaitForSingleObject(HANDLE event, DWORD milliseconds);
