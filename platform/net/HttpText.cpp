/*
 * Turns the texts of an HTTP exchange into their wire or readable forms. RequestMethod and
 * RequestUrl normalise what goes out: method names are checked as HTTP tokens, and URL bytes are
 * percent-encoded, with HostEnd deciding where square brackets may stay. DecodeBody and BodyAsUtf8
 * read what comes back. A byte-order mark decides first; otherwise CharsetOf pulls the charset
 * from Content-Type and EncodingOf maps it to one of five decoders, with any unknown name falling
 * back to UTF-8. BodyAsUtf8 applies the same rules as DecodeBody, so both read a body alike.
 */
#include "platform/net/HttpText.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/text/CodePage.h"

namespace platform {
namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Strips spaces and tabs at both ends; a text made only of those, or an empty one, gives an empty
// view.
std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = LowerAscii(c);
    }
    return lower;
}

bool IsTokenChar(char16_t c) {
    // Only visible ASCII passes, so the cast below loses nothing and never hands NUL to strchr.
    if (c <= 0x20 || c >= 0x7F) {
        return false;
    }
    return std::strchr("\"(),/:;<=>?@[\\]{}", static_cast<char>(c)) == nullptr;
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Bytes that may not stand anywhere in a URL; [ and ] only in the host.
bool NeedsEscape(unsigned char c, bool inHost) {
    if (c <= 0x20 || c >= 0x7F) {
        return true;
    }
    if (c == '[' || c == ']') {
        return !inHost;
    }
    return std::strchr("\"<>\\^`{|}", c) != nullptr;
}

// Where the host part (authority) ends: after "scheme://", at the first "/", "?" or "#".
size_t HostEnd(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) {
        // Without a scheme no byte counts as host, so every [ and ] gets escaped.
        return 0;
    }
    const size_t end = url.find_first_of("/?#", scheme + 3);
    return end == std::string_view::npos ? url.size() : end;
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// A surrogate that is not half of a pair does not decode: it becomes "?".
void ReplaceLoneSurrogates(std::u16string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // A valid pair is stepped over as a whole; a high half followed by 'A' becomes "?A".
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            ++i;
        } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
            text[i] = u'?';
        }
    }
}

std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian) {
    std::u16string text;
    text.reserve(bytes.size() / 2 + 1);
    // Each two bytes form one unit: 41 00 reads as 'A' little-endian and 00 41 reads as 'A'
    // big-endian; an odd last byte becomes "?".
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        text.push_back(
            static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first));
    }
    if (bytes.size() % 2 != 0) {
        text.push_back(u'?');
    }
    ReplaceLoneSurrogates(text);
    return text;
}

std::u16string DecodeSingleByte(std::string_view bytes, unsigned char highest) {
    std::u16string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes up to `highest` map to the same code point; for ASCII, 0x80 and above become "?".
        text.push_back(byte <= highest ? static_cast<char16_t>(byte) : u'?');
    }
    return text;
}

// How a body in a charset decodes: any charset not named here as UTF-8.
enum class Encoding { Utf8, Utf16Le, Utf16Be, Latin1, Ascii };

Encoding EncodingOf(const std::string& charset) {
    // Names must already be lower case, as CharsetOf gives them; a plain "utf-16" without a mark
    // reads as little-endian.
    if (charset == "utf-16" || charset == "utf-16le") {
        return Encoding::Utf16Le;
    }
    if (charset == "utf-16be") {
        return Encoding::Utf16Be;
    }
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "l1") {
        return Encoding::Latin1;
    }
    if (charset == "us-ascii" || charset == "ascii") {
        return Encoding::Ascii;
    }
    return Encoding::Utf8;
}

std::u16string DecodeByCharset(std::string_view body, const std::string& charset) {
    switch (EncodingOf(charset)) {
        case Encoding::Utf16Le:
            return DecodeUtf16(body, false);
        case Encoding::Utf16Be:
            return DecodeUtf16(body, true);
        case Encoding::Latin1:
            return DecodeSingleByte(body, 0xFF);
        case Encoding::Ascii:
            return DecodeSingleByte(body, 0x7F);
        case Encoding::Utf8:
            break;
    }
    return Utf8ToUtf16(body);
}

}  // namespace

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

std::string RequestMethod(std::u16string_view method) {
    if (method.empty()) {
        return {};
    }
    std::string name;
    for (const char16_t c : method) {
        // Any character outside the token set, non-ASCII ones included, makes the whole result
        // empty.
        if (!IsTokenChar(c)) {
            return {};
        }
        name.push_back(static_cast<char>(c));
    }
    static constexpr std::array<std::string_view, 7> kStandard = {
        "DELETE", "GET", "HEAD", "OPTIONS", "PATCH", "POST", "PUT"};
    // The upper-case copy is used only for the comparison: "get" returns "GET", while "mkcol"
    // comes back as given.
    std::string upper = name;
    for (char& c : upper) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    for (const std::string_view standard : kStandard) {
        if (upper == standard) {
            return upper;
        }
    }
    return name;
}

std::string RequestUrl(std::u16string_view url) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string bytes = Utf16ToUtf8(url);
    const size_t hostEnd = HostEnd(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // A "%" stays only when two hex digits follow it: "%41" is kept, while "100%" becomes
        // "100%25". Non-ASCII UTF-8 bytes are escaped one by one, so "é" gives "%C3%A9".
        const bool escape =
            c == '%' ? !(i + 2 < bytes.size() && IsHex(bytes[i + 1]) && IsHex(bytes[i + 2]))
                     : NeedsEscape(c, i < hostEnd);
        if (escape) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string CharsetOf(std::string_view contentType) {
    const std::string lower = Lower(contentType);
    size_t next = lower.find(';');
    while (next != std::string::npos) {
        const size_t start = next + 1;
        next = lower.find(';', start);
        std::string_view parameter(lower);
        // The parameter runs to the next ";" or, when there is none, to the end.
        parameter = parameter.substr(start, next == std::string::npos ? next : next - start);
        const size_t equals = parameter.find('=');
        // The first parameter named charset wins: "text/html; Charset=\"UTF-8\"" gives "utf-8",
        // since the whole value was lower-cased first.
        if (equals == std::string_view::npos || Trim(parameter.substr(0, equals)) != "charset") {
            continue;
        }
        std::string_view value = Trim(parameter.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        return std::string(value);
    }
    return {};
}

std::u16string DecodeBody(std::string_view body, std::string_view contentType) {
    // A byte-order mark outranks the charset and is stripped from the text.
    if (body.starts_with("\xEF\xBB\xBF")) {
        return Utf8ToUtf16(body.substr(3));
    }
    if (body.starts_with("\xFF\xFE")) {
        return DecodeUtf16(body.substr(2), false);
    }
    if (body.starts_with("\xFE\xFF")) {
        return DecodeUtf16(body.substr(2), true);
    }
    return DecodeByCharset(body, CharsetOf(contentType));
}

std::string_view BodyAsUtf8(std::string_view body, std::string_view contentType,
                            std::string& decoded) {
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    const bool marked = body.starts_with(kUtf8Mark);
    const bool otherMark = body.starts_with("\xFF\xFE") || body.starts_with("\xFE\xFF");
    const std::string_view text = marked ? body.substr(kUtf8Mark.size()) : body;
    // A UTF-16 mark always forces decoding. Otherwise a UTF-8 mark, or a charset that reads as
    // UTF-8 (an absent or unknown one too), lets valid bytes pass through without a copy.
    if (!otherMark && (marked || EncodingOf(CharsetOf(contentType)) == Encoding::Utf8) &&
        IsValidUtf8(text)) {
        return text;
    }
    // The returned view then points into `decoded`, so that string must outlive it.
    decoded = Utf16ToUtf8(DecodeBody(body, contentType));
    return decoded;
}

}  // namespace platform
