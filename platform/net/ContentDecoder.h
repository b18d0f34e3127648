#pragma once
// Streaming decoder of a gzip or deflate body (deflate with or without its zlib wrapper).

#include <zlib.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class ContentDecoder {
public:
    // Takes a decoded piece; false stops the decoding.
    using Output = std::function<bool(std::string_view)>;

    // A decoder for a Content-Encoding value ("gzip", "x-gzip", "deflate", any case); null
    // for any other value, a list of codings included.
    static std::unique_ptr<ContentDecoder> For(std::string_view encoding);

    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // Decodes `input` into `output`; false for data that does not decode or when `output`
    // stopped. Bytes after the end of the compressed stream are ignored.
    bool Decode(std::string_view input, const Output& output);
    // True when compressed bytes came but their stream has not ended.
    bool Truncated() const { return (started_ || !prefix_.empty()) && !finished_; }

private:
    explicit ContentDecoder(bool gzip);
    bool Start(std::string_view firstBytes);
    bool Inflate(std::string_view input, const Output& output);

    const bool gzip_;
    z_stream stream_{};
    bool started_ = false;
    bool finished_ = false;
    std::string prefix_;  // the first bytes of a deflate body, until its wrapper is known
};

}  // namespace platform
