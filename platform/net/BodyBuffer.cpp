/*
 * Keeps bytes in a fixed ring where start_ is the oldest byte and size_ the count held.
 */
#include "platform/net/BodyBuffer.h"

#include <algorithm>
#include <cstring>

namespace platform {

BodyBuffer::BodyBuffer(std::size_t capacity)
    : storage_(std::make_unique_for_overwrite<char[]>(capacity)), capacity_(capacity) {}

std::size_t BodyBuffer::Write(std::string_view bytes) {
    const std::size_t count = std::min(bytes.size(), Space());
    const std::size_t end = (start_ + size_) % capacity_;
    // Copies in up to two pieces: with capacity 8, start 6, size 1 and four bytes, one lands at 7
    // and three at 0.
    const std::size_t first = std::min(count, capacity_ - end);
    std::memcpy(storage_.get() + end, bytes.data(), first);
    std::memcpy(storage_.get(), bytes.data() + first, count - first);
    size_ += count;
    return count;
}

std::size_t BodyBuffer::Read(void* out, std::size_t count) {
    count = std::min(count, size_);
    const std::size_t first = std::min(count, capacity_ - start_);
    std::memcpy(out, storage_.get() + start_, first);
    std::memcpy(static_cast<char*>(out) + first, storage_.get(), count - first);
    start_ = (start_ + count) % capacity_;
    size_ -= count;
    // An empty ring restarts at 0, so the next write goes in one piece.
    if (size_ == 0) {
        start_ = 0;
    }
    return count;
}

}  // namespace platform
