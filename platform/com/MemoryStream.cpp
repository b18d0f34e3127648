/*
 * A growable byte stream held in memory: the bytes live in a std::string and one 64-bit position
 * is shared by Read, Write and Seek, each of which moves it. Seek leaves the range checks to
 * SeekTarget, and Stat reports only the type and size. SHCreateMemStream copies the caller's bytes
 * into a new object through Create.
 */
#include "platform/com/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

namespace platform {

MemoryStream* MemoryStream::Create(std::string_view bytes) {
    return new MemoryStream(bytes);
}

HRESULT MemoryStream::QueryInterface(REFIID iid, void** object) {
    return Answer<IStream, ISequentialStream>(iid, object);
}

HRESULT MemoryStream::Read(void* buffer, ULONG size, ULONG* read) {
    if (buffer == nullptr && size != 0) {
        return STG_E_INVALIDPOINTER;
    }
    // After a Seek past the end the position can exceed the size; then nothing is left and the
    // read yields 0 bytes. Example: 10 bytes, position 7, 5 asked: left is 3, count 3, result
    // S_FALSE.
    const ULONGLONG left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    const ULONG count = static_cast<ULONG>(std::min<ULONGLONG>(left, size));
    if (count != 0) {
        std::memcpy(buffer, bytes_.data() + position_, count);
    }
    position_ += count;
    if (read != nullptr) {
        *read = count;
    }
    return count < size ? S_FALSE : S_OK;
}

HRESULT MemoryStream::Write(const void* buffer, ULONG size, ULONG* written) {
    if (buffer == nullptr && size != 0) {
        return STG_E_INVALIDPOINTER;
    }
    try {
        // Writing beyond the end grows the string first, and resize fills the gap with zero bytes.
        // Example: 4 bytes, position 10, 2 written: the size becomes 12 and bytes 4 to 9 are zero.
        if (bytes_.size() < position_ + size) {
            bytes_.resize(position_ + size);
        }
    } catch (const std::exception&) {  // no memory, or beyond the largest size
        return E_OUTOFMEMORY;
    }
    if (size != 0) {
        std::memcpy(bytes_.data() + position_, buffer, size);
    }
    position_ += size;
    if (written != nullptr) {
        *written = size;
    }
    return S_OK;
}

HRESULT MemoryStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
    // SeekTarget assigns its target only on success, so a rejected seek keeps the old position.
    if (const HRESULT hr = SeekTarget(position_, bytes_.size(), move, origin, position_);
        FAILED(hr)) {
        return hr;
    }
    if (position != nullptr) {
        position->QuadPart = position_;
    }
    return S_OK;
}

HRESULT MemoryStream::Stat(STATSTG* stat, DWORD) {
    if (stat == nullptr) {
        return STG_E_INVALIDPOINTER;
    }
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = bytes_.size();
    return S_OK;
}

}  // namespace platform

IStream* SHCreateMemStream(const BYTE* initial, UINT size) {
    try {
        const std::string_view bytes =
            initial == nullptr ? std::string_view()
                               : std::string_view(reinterpret_cast<const char*>(initial), size);
        return platform::MemoryStream::Create(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
