/*
 * Reads a request body from an IStream, seeking back to offset 0 for each transfer.
 */
#include "platform/net/StreamBodySource.h"

#include <algorithm>
#include <limits>

namespace platform {

bool StreamBodySource::Rewind() {
    LARGE_INTEGER start{};
    return SUCCEEDED(stream_->Seek(start, STREAM_SEEK_SET, nullptr));
}

bool StreamBodySource::Read(char* buffer, std::size_t size, std::size_t& read) {
    ULONG got = 0;
    // Sizes above a ULONG are capped, so one call reads at most that many bytes.
    const ULONG asked =
        static_cast<ULONG>(std::min<std::size_t>(size, std::numeric_limits<ULONG>::max()));
    if (FAILED(stream_->Read(buffer, asked, &got)) || got > asked) {
        return false;
    }
    read = got;
    return true;
}

}  // namespace platform
