#pragma once
// A stream over bytes held in memory, and SHCreateMemStream, which makes one.

#include <string>
#include <string_view>

#include "platform/com/ComObject.h"
#include "platform/com/IStream.h"

namespace platform {

class MemoryStream final : public ComObject<IStream> {
public:
    // A new stream holding a copy of `bytes`, positioned at the start; one reference.
    static MemoryStream* Create(std::string_view bytes);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    // Type STGTY_STREAM and the size; no name.
    HRESULT Stat(STATSTG* stat, DWORD flags) override;

private:
    explicit MemoryStream(std::string_view bytes) : bytes_(bytes) {}

    std::string bytes_;
    ULONGLONG position_ = 0;
};

}  // namespace platform

// A new stream holding a copy of `size` bytes at `initial` (none when null), with one
// reference for the caller; null when memory runs out.
IStream* SHCreateMemStream(const BYTE* initial, UINT size);
