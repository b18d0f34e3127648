/*
 * Closes the held handle once, then marks the holder empty.
 */
#include "CorvaneCommon/HandleHolder.h"

void HandleHolder::Release() {
    if (handle_ != INVALID_HANDLE_VALUE) {
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
}
