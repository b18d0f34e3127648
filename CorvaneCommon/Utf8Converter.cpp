/*
 * Converts through the platform's checked UTF-16 and UTF-8 routines and throws std::range_error
 * when they fail, instead of substituting characters.
 */
#include "CorvaneCommon/Utf8Converter.h"

#include <stdexcept>

#include "platform/text/CodePage.h"

std::string Utf8Converter::to_bytes(std::u16string_view text) const {
    std::string out;
    if (!platform::TryUtf16ToUtf8(text, out)) {
        throw std::range_error("wstring_convert::to_bytes");
    }
    return out;
}

std::u16string Utf8Converter::from_bytes(std::string_view text) const {
    std::u16string out;
    if (!platform::TryUtf8ToUtf16(text, out)) {
        throw std::range_error("wstring_convert::from_bytes");
    }
    return out;
}

Utf8Converter& GetUtf8Converter() {
    // thread_local gives each thread its own converter, made on that thread's first call.
    thread_local Utf8Converter converter;
    return converter;
}
