#pragma once
// The calling thread's message queue: messages and tasks posted to a thread (by itself, by
// other threads or by the host) and taken off by that thread with PeekMessageW, then handed
// to TranslateMessage and DispatchMessageW. There are no windows: every message is a thread
// message (its window is null), and dispatching one runs it only when it is a posted task
// (platform::ThreadMessageQueue::PostTask); other messages are removed and nothing more.

#include <cstdint>

#include "platform/WinTypes.h"

struct HWND__;
using HWND = HWND__*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

struct POINT {
    LONG x;
    LONG y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// The id of the calling thread; it identifies the thread's queue for PostThreadMessageW.
DWORD GetCurrentThreadId();

// The first message of the calling thread's queue whose number lies in [filterMin,
// filterMax] (both 0: any), copied to *msg and removed with PM_REMOVE. FALSE when there is
// none. `window` is ignored (no windows).
BOOL PeekMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// No key messages exist, so nothing is translated: FALSE.
BOOL TranslateMessage(const MSG* msg);
// Runs the task that `msg` carries, when it is a posted task of the calling thread not yet
// run; 0.
LRESULT DispatchMessageW(const MSG* msg);
// Posts a message to the queue of thread `threadId`. FALSE with ERROR_INVALID_THREAD_ID when
// that thread has no queue.
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);

namespace platform {

// Waits up to `milliseconds` (on the current clock) until the calling thread's queue holds a
// message or the thread is woken (ThreadMessageQueue::Wake, consumed here). True when it
// ended for either reason, false when the time ran out.
bool WaitForPostOrWake(DWORD milliseconds);

}  // namespace platform
