/*
 * Converts between UTF-16 and UTF-8, in lenient and strict forms, and builds the platform's two
 * converters on top. Convert16To8 pairs surrogates, and Convert8To16 decodes each sequence with
 * DecodeUtf8. Both take a replacement character; a replacement of 0 makes them strict. The public
 * wrappers pass '?' or 0. MultiByteToWideChar and WideCharToMultiByte ignore the code page and
 * flags, convert with these functions, and pass the result to Deliver for the size-query and copy
 * rules.
 */
#include "platform/text/CodePage.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// Encodes one code point as 1 to 4 bytes; for example, U+00E9 gives 0xC3 0xA9. Callers pass only
// values up to 0x10FFFF.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Converts UTF-16 to UTF-8; `bad` is written for each unit that cannot be converted, or
// the conversion stops with false when `bad` is 0.
bool Convert16To8(std::u16string_view text, std::string& out, char bad) {
    out.clear();
    // One byte per unit is a lower bound; longer output grows the string.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        // A high surrogate followed by a low one is a single code point. For example, D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            if (bad == 0) {
                return false;
            }
            // One replacement byte is written per lone unit.
            out += bad;
        } else {
            AppendUtf8(out, unit);
        }
    }
    return true;
}

// Length of the valid UTF-8 sequence at `i` and its code point, or 0 when invalid.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp) {
    // The caller guarantees that i < text.size().
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t length;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        length = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid as a whole.
    if (i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, which is below min 0x80), values above U+10FFFF,
    // and encoded surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// Writes the UTF-16 of `cp` at `out`; past it.
char16_t* PutUtf16(char16_t* out, char32_t cp) {
    if (cp < 0x10000) {
        *out++ = static_cast<char16_t>(cp);
    } else {
        // Above the BMP: U+1F600 minus 0x10000 is 0xF600, which gives 0xD83D and then 0xDE00.
        cp -= 0x10000;
        *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
        *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
    return out;
}

// Converts UTF-8 to UTF-16; `bad` is written for each byte that starts no valid sequence, or
// the conversion stops with false (`out` holding what came before) when `bad` is 0. Written
// in place: a sequence of n bytes never takes more than n units.
bool Convert8To16(std::string_view text, std::u16string& out, char16_t bad) {
    // Writes through `next` rely on the string having reached this size before the loop starts.
    out.resize(text.size());
    char16_t* const start = out.data();
    char16_t* next = start;
    bool clean = true;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            *next++ = byte;
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(text, i, cp);
        if (length != 0) {
            next = PutUtf16(next, cp);
            i += length;
        } else if (bad != 0) {
            *next++ = bad;
            ++i;
        } else {
            clean = false;
            // Strict mode stops at the first bad byte; the resize below keeps only the units
            // written before it.
            break;
        }
    }
    // Trims to what was written. For example, the 2-byte "é" leaves one unit.
    out.resize(static_cast<std::size_t>(next - start));
    return clean;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    // With a replacement byte the conversion never stops, so its result is not needed.
    Convert16To8(text, out, '?');
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    Convert8To16(text, out, u'?');
    return out;
}

bool TryUtf16ToUtf8(std::u16string_view text, std::string& out) {
    return Convert16To8(text, out, 0);
}

bool TryUtf8ToUtf16(std::string_view text, std::u16string& out) {
    return Convert8To16(text, out, 0);
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        // ASCII bytes are skipped without calling DecodeUtf8, the same as in Convert8To16.
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(text, i, cp);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::size_t WideLength(const char16_t* text) {
    return text == nullptr ? 0 : std::char_traits<char16_t>::length(text);
}

}  // namespace platform

namespace {

// Copies `converted` into the caller's buffer with the platform's rules.
template <typename Char, typename String>
int Deliver(const String& converted, Char* out, int outSize) {
    const int needed = static_cast<int>(converted.size());
    // An output size of 0 asks only for the size, whatever `out` is.
    if (outSize == 0) {
        return needed;
    }
    // With no buffer, or one that is too small, the call returns 0 and writes nothing.
    if (out == nullptr || outSize < needed) {
        return 0;
    }
    std::copy(converted.begin(), converted.end(), out);
    return needed;
}

}  // namespace

int MultiByteToWideChar(UINT /*codePage*/, DWORD /*flags*/, LPCSTR text, int length, LPWSTR out,
                        int outSize) {
    // An empty input, or a negative length other than -1, gives 0.
    if (text == nullptr || length == 0 || length < -1) {
        return 0;
    }
    // A length of -1 includes the terminating NUL in the conversion.
    const std::size_t count =
        length == -1 ? std::strlen(text) + 1 : static_cast<std::size_t>(length);
    // Always lenient here: invalid bytes become '?' and the call still succeeds.
    return Deliver(platform::Utf8ToUtf16(std::string_view(text, count)), out, outSize);
}

int WideCharToMultiByte(UINT /*codePage*/, DWORD /*flags*/, LPCWSTR text, int length, LPSTR out,
                        int outSize, LPCSTR /*defaultChar*/, BOOL* usedDefaultChar) {
    if (text == nullptr || length == 0 || length < -1) {
        return 0;
    }
    const std::size_t count =
        length == -1 ? platform::WideLength(text) + 1 : static_cast<std::size_t>(length);
    const std::u16string_view view(text, count);
    std::string converted;
    // The strict pass only finds out whether a lone surrogate is present; the lenient pass then
    // produces the text with '?' in its place.
    const bool clean = platform::TryUtf16ToUtf8(view, converted);
    if (!clean) {
        converted = platform::Utf16ToUtf8(view);
    }
    // Set to TRUE exactly when the strict pass failed, that is, when some unit was replaced.
    if (usedDefaultChar != nullptr) {
        *usedDefaultChar = clean ? FALSE : TRUE;
    }
    return Deliver(converted, out, outSize);
}
