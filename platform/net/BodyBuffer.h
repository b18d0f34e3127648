#pragma once
// A ring of bytes of fixed capacity between a transfer and its reader. Not locked: its owner
// guards it.

#include <cstddef>
#include <memory>
#include <string_view>

namespace platform {

class BodyBuffer {
public:
    explicit BodyBuffer(std::size_t capacity);

    std::size_t Size() const { return size_; }
    std::size_t Space() const { return capacity_ - size_; }
    // Appends as much of `bytes` as fits; the count taken.
    std::size_t Write(std::string_view bytes);
    // Moves up to `count` bytes out to `out`; the count moved.
    std::size_t Read(void* out, std::size_t count);

private:
    std::unique_ptr<char[]> storage_;
    std::size_t capacity_;
    std::size_t start_ = 0;
    std::size_t size_ = 0;
};

}  // namespace platform
