#pragma once
// A request body that is read while it is sent, so that its bytes need not be held in memory:
// its size is known before the first byte goes out, and it can start again from its first
// byte (a resend after a redirect or a sign-in challenge). Read on the transfer's thread.

#include <cstddef>

#include "platform/WinTypes.h"

namespace platform {

class HttpBodySource {
public:
    virtual ~HttpBodySource() = default;

    // The number of bytes the body holds; sent as its Content-Length.
    virtual ULONGLONG Size() const = 0;
    // Back to the first byte; false when the source cannot go back.
    virtual bool Rewind() = 0;
    // Up to `size` bytes from the position into `buffer`: true with `read` set (0 only at the
    // end), false when the bytes cannot be read.
    virtual bool Read(char* buffer, std::size_t size, std::size_t& read) = 0;
};

}  // namespace platform
