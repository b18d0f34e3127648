/*
 * Decodes gzip or deflate bodies through zlib in pieces: the first input chooses the wrapper and
 * initializes the stream, later inputs go straight to Inflate, and each decoded chunk goes to the
 * caller's Output until the compressed stream ends.
 */
#include "platform/net/ContentDecoder.h"

#include "platform/net/HttpText.h"

namespace platform {
namespace {

constexpr int kWindowBits = 15;
constexpr int kGzipWrapper = 16;
constexpr size_t kOutputChunk = 64 * 1024;

// The two bytes that open a zlib stream: deflate method and a header checksum.
bool IsZlibHeader(unsigned char first, unsigned char second) {
    // The low nibble of the first byte must be method 8 and the two bytes read big-endian must
    // divide by 31: 0x78 0x9C is 30876, 31 times 996.
    return (first & 0x0F) == 8 && ((first << 8) | second) % 31 == 0;
}

}  // namespace

std::unique_ptr<ContentDecoder> ContentDecoder::For(std::string_view encoding) {
    if (EqualsAsciiNoCase(encoding, "gzip") || EqualsAsciiNoCase(encoding, "x-gzip")) {
        return std::unique_ptr<ContentDecoder>(new ContentDecoder(true));
    }
    if (EqualsAsciiNoCase(encoding, "deflate")) {
        return std::unique_ptr<ContentDecoder>(new ContentDecoder(false));
    }
    return nullptr;
}

ContentDecoder::ContentDecoder(bool gzip) : gzip_(gzip) {}

ContentDecoder::~ContentDecoder() {
    if (started_) {
        inflateEnd(&stream_);
    }
}

bool ContentDecoder::Start(std::string_view firstBytes) {
    // Adding 16 to 15 window bits makes zlib expect a gzip wrapper; negative bits mean raw deflate
    // without a wrapper.
    int windowBits = kWindowBits + kGzipWrapper;
    if (!gzip_) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(firstBytes.data());
        windowBits = IsZlibHeader(bytes[0], bytes[1]) ? kWindowBits : -kWindowBits;
    }
    started_ = inflateInit2(&stream_, windowBits) == Z_OK;
    return started_;
}

bool ContentDecoder::Decode(std::string_view input, const Output& output) {
    if (finished_ || input.empty()) {
        return true;
    }
    if (started_) {
        return Inflate(input, output);
    }
    prefix_.append(input);
    // A deflate body needs two bytes to test for the zlib wrapper, so shorter pieces gather in
    // prefix_ until there are enough.
    if (!gzip_ && prefix_.size() < 2) {
        return true;
    }
    const std::string first = std::move(prefix_);
    // A moved-from string's contents are unspecified, so it is cleared to keep Truncated correct.
    prefix_.clear();
    return Start(first) && Inflate(first, output);
}

bool ContentDecoder::Inflate(std::string_view input, const Output& output) {
    char out[kOutputChunk];
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream_.avail_in = static_cast<uInt>(input.size());
    // Each pass fills one 64 KiB chunk; the loop goes on while input remains or a full chunk
    // suggests more output is pending.
    do {
        stream_.next_out = reinterpret_cast<Bytef*>(out);
        stream_.avail_out = sizeof out;
        const int result = inflate(&stream_, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            return false;
        }
        finished_ = result == Z_STREAM_END;
        const size_t produced = sizeof out - stream_.avail_out;
        if (produced > 0 && !output(std::string_view(out, produced))) {
            return false;
        }
        if (result == Z_BUF_ERROR) {  // no progress possible without more input
            break;
        }
    } while (!finished_ && (stream_.avail_in > 0 || stream_.avail_out == 0));
    return true;
}

}  // namespace platform
