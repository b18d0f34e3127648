#pragma once
// A request body read from an IStream while it is sent: the body of an XMLHTTP send given a
// stream. The size is the stream's size when the send began; every transfer reads it from
// offset 0.

#include "platform/com/IStream.h"
#include "platform/net/HttpBodySource.h"

namespace platform {

class StreamBodySource final : public HttpBodySource {
public:
    StreamBodySource(IStreamPtr stream, ULONGLONG size) : stream_(std::move(stream)), size_(size) {}

    ULONGLONG Size() const override { return size_; }
    bool Rewind() override;
    bool Read(char* buffer, std::size_t size, std::size_t& read) override;

private:
    IStreamPtr stream_;
    ULONGLONG size_;
};

}  // namespace platform
