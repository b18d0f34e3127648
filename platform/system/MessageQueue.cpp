/*
 * Maps the Win32 message calls onto the calling thread's ThreadMessageQueue, which Current creates
 * on first use. Posting to another thread goes through ForThread, which finds only threads whose
 * queue still exists.
 */
#include "platform/system/MessageQueue.h"

#include "platform/LastError.h"
#include "platform/system/ThreadMessageQueue.h"

using platform::ThreadMessageQueue;

DWORD GetCurrentThreadId() {
    return ThreadMessageQueue::Current()->ThreadId();
}

BOOL PeekMessageW(MSG* msg, HWND, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (msg == nullptr) {
        return FALSE;
    }
    // Any flag bit other than PM_REMOVE is ignored, so PM_NOREMOVE (0) leaves the message in the
    // queue.
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    return ThreadMessageQueue::Current()->Peek(*msg, filterMin, filterMax, remove) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG*) {
    return FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (msg != nullptr) {
        ThreadMessageQueue::Current()->RunTask(*msg);
    }
    return 0;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto queue = ThreadMessageQueue::ForThread(threadId);
    if (!queue) {
        // An unknown id and a thread that has already ended both land here.
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    queue->Post(message, wParam, lParam);
    return TRUE;
}

namespace platform {

bool WaitForPostOrWake(DWORD milliseconds) {
    return ThreadMessageQueue::Current()->WaitForPostOrWake(milliseconds);
}

}  // namespace platform
