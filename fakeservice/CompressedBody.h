#pragma once
// Bodies compressed as a server sends them.

#include <string>

namespace fakeservice {

// `text` deflated with zlib's `windowBits`: 15 + 16 gzip, 15 zlib-wrapped deflate, -15 raw
// deflate.
std::string CompressedBody(const std::string& text, int windowBits);

}  // namespace fakeservice
