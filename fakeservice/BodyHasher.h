#pragma once
// A fast, non-cryptographic 64-bit hash of a byte sequence fed in pieces, so that a server can
// check a body of any size without keeping it. Feeding the same bytes in any split gives the
// same value.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace fakeservice {

class BodyHasher {
public:
    void Add(std::string_view bytes) {
        size_ += bytes.size();
        if (pendingSize_ > 0) {
            const size_t take = std::min(bytes.size(), kBlock - pendingSize_);
            std::memcpy(pending_ + pendingSize_, bytes.data(), take);
            pendingSize_ += take;
            bytes.remove_prefix(take);
            if (pendingSize_ < kBlock) {
                return;
            }
            MixBlock(pending_);
            pendingSize_ = 0;
        }
        while (bytes.size() >= kBlock) {
            MixBlock(bytes.data());
            bytes.remove_prefix(kBlock);
        }
        std::memcpy(pending_, bytes.data(), bytes.size());
        pendingSize_ = bytes.size();
    }

    // The hash of every byte added so far.
    std::uint64_t Value() const {
        BodyHasher last = *this;
        char block[kBlock] = {};
        std::memcpy(block, pending_, pendingSize_);
        last.MixBlock(block);
        std::uint64_t value = size_;
        for (const std::uint64_t lane : last.lanes_) {
            value = Mix(value, lane);
        }
        return value;
    }

private:
    static constexpr size_t kBlock = 32;  // four lanes of eight bytes, mixed independently

    static std::uint64_t Mix(std::uint64_t lane, std::uint64_t word) {
        return std::rotl(lane ^ (word * 0x9E3779B97F4A7C15ull), 29) * 0xBF58476D1CE4E5B9ull;
    }

    void MixBlock(const char* block) {
        for (int lane = 0; lane < 4; ++lane) {
            std::uint64_t word = 0;
            std::memcpy(&word, block + 8 * lane, 8);
            lanes_[lane] = Mix(lanes_[lane], word);
        }
    }

    std::uint64_t lanes_[4] = {1, 2, 3, 4};
    std::uint64_t size_ = 0;
    char pending_[kBlock] = {};
    size_t pendingSize_ = 0;
};

// The hash of `bytes` in one piece.
inline std::uint64_t HashBody(std::string_view bytes) {
    BodyHasher hasher;
    hasher.Add(bytes);
    return hasher.Value();
}

}  // namespace fakeservice
