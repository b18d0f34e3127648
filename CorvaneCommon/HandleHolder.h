#pragma once
// Owner of one HANDLE; empty is INVALID_HANDLE_VALUE. Releasing (also on destruction) closes a
// held handle.

#include "platform/system/Handle.h"

class HandleHolder {
public:
    explicit HandleHolder(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    HandleHolder(const HandleHolder&) = delete;
    HandleHolder& operator=(const HandleHolder&) = delete;
    ~HandleHolder() { Release(); }

    HANDLE Get() const { return handle_; }
    // Closes a held handle and empties the holder; nothing for an empty holder.
    void Release();

private:
    HANDLE handle_;
};
