/*
 * Turns fuzzed bytes into UTF-16 text, and cuts a text at its first NUL.
 */
#include "fuzz/support/FuzzText.h"

namespace fuzzsupport {

std::u16string Utf16Units(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // The low byte comes first, so the bytes 0x41 0x00 give u'A'.
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       static_cast<unsigned char>(bytes[i + 1]) << 8);
    }
    return units;
}

std::u16string_view UpToNul(std::u16string_view text) {
    // When there is no NUL, find gives npos and substr keeps the whole text.
    return text.substr(0, text.find(u'\0'));
}

}  // namespace fuzzsupport
