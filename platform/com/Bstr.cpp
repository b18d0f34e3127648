/*
 * Implements BSTR allocation with malloc. Each string is one block holding a 32-bit byte count,
 * the characters and two NUL bytes. The BSTR points just past the count, and BlockOf steps back
 * over it to read the length or free the block.
 */
#include "platform/com/Bstr.h"

#include <cstdlib>
#include <cstring>

namespace {

// Allocates prefix, byteLength bytes and two NUL bytes; copies from `source` when given.
BSTR AllocateBytes(const void* source, UINT byteLength) {
    auto* block = static_cast<char*>(std::malloc(sizeof(std::uint32_t) + byteLength + 2));
    if (block == nullptr) {
        return nullptr;
    }
    const std::uint32_t prefix = byteLength;
    std::memcpy(block, &prefix, sizeof prefix);
    char* data = block + sizeof prefix;
    if (source != nullptr) {
        std::memcpy(data, source, byteLength);
    } else {
        // A null source gives byteLength zero bytes, so SysAllocStringLen(nullptr, 3) yields three
        // NUL characters.
        std::memset(data, 0, byteLength);
    }
    // The two NUL bytes form one char16_t terminator after even-length data.
    data[byteLength] = 0;
    data[byteLength + 1] = 0;
    return reinterpret_cast<BSTR>(data);
}

char* BlockOf(BSTR text) {
    return reinterpret_cast<char*>(text) - sizeof(std::uint32_t);
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
    if (text == nullptr) {
        return nullptr;
    }
    UINT length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return SysAllocStringLen(text, length);
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    return AllocateBytes(text, length * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* bytes, UINT byteLength) {
    return AllocateBytes(bytes, byteLength);
}

UINT SysStringByteLen(BSTR text) {
    if (text == nullptr) {
        return 0;
    }
    std::uint32_t prefix;
    std::memcpy(&prefix, BlockOf(text), sizeof prefix);
    return prefix;
}

UINT SysStringLen(BSTR text) {
    // An odd byte count rounds down: 5 bytes read as 2 characters.
    return SysStringByteLen(text) / sizeof(OLECHAR);
}

void SysFreeString(BSTR text) {
    if (text != nullptr) {
        std::free(BlockOf(text));
    }
}
