#include "KIVOHPRMSync/filter/JsonEscape.h"

namespace {

// The escape of a character that JSON does not allow unescaped in a string; null for others.
const char16_t* ShortEscape(char16_t c) {
    switch (c) {
        case u'"':
            return u"\\\"";
        case u'\\':
            return u"\\\\";
        case u'\b':
            return u"\\b";
        case u'\f':
            return u"\\f";
        case u'\n':
            return u"\\n";
        case u'\r':
            return u"\\r";
        case u'\t':
            return u"\\t";
        default:
            return nullptr;
    }
}

}  // namespace

CStdStr EscapeJsonString(const CStdStr& text) {
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    CStdStr escaped;
    escaped.reserve(text.size());
    for (const char16_t c : text) {
        if (const char16_t* shortEscape = ShortEscape(c)) {
            escaped += shortEscape;
        } else if (c < 0x20) {
            escaped += u"\\u00";
            escaped += kHex[c >> 4];
            escaped += kHex[c & 0xF];
        } else {
            // Every unit from U+0020 up, surrogates included, is copied unchanged.
            escaped += c;
        }
    }
    return escaped;
}
