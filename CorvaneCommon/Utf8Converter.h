#pragma once
// A converter between UTF-16 and UTF-8 without replacement texts: text that cannot be
// converted makes it throw std::range_error.

#include <string>
#include <string_view>

class Utf8Converter {
public:
    std::string to_bytes(std::u16string_view text) const;
    std::u16string from_bytes(std::string_view text) const;
};

// The calling thread's converter, made on first use in that thread.
Utf8Converter& GetUtf8Converter();
