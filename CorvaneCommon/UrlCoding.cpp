#include "CorvaneCommon/UrlCoding.h"

#include <string>
#include <string_view>

#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/Utf8Converter.h"
#include "CorvaneCommon/hresult_exception.h"
#include "platform/com/Guid.h"
#include "platform/text/CodePage.h"

namespace {

constexpr std::string_view UnreservedPunctuation = "~!*()'/:-_.[],;=%$";

// A hexadecimal digit judged on the low 8 bits of `unit`; E_INVALIDARG for anything else.
int HexValue(char16_t unit) {
    const int value = platform::detail::HexDigit(static_cast<char>(unit & 0xFF));
    if (value < 0) {
        throw E_INVALIDARG;
    }
    return value;
}

// The byte of the escape at `at` ("%" and two hexadecimal digits).
int EscapedByte(const char16_t* text, std::size_t length, std::size_t at) {
    if (length - at < 3) {
        throw hresult_exception(E_INVALIDARG, "Invalid encoding");
    }
    return HexValue(text[at + 1]) * 16 + HexValue(text[at + 2]);
}

// The bytes of consecutive escapes: their characters when they form UTF-8, else one character
// per byte (U+0000 to U+00FF).
void AppendEscapedRun(CStdStr& result, const std::string& run) {
    std::u16string decoded;
    if (platform::TryUtf8ToUtf16(run, decoded)) {
        result += decoded;
        return;
    }
    for (const char byte : run) {
        result += static_cast<char16_t>(static_cast<unsigned char>(byte));
    }
}

bool StaysUnencoded(unsigned char byte, bool keepPlus) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z') ||
           UnreservedPunctuation.find(byte) != std::string_view::npos || (keepPlus && byte == '+');
}

// Only the unreserved bytes of a URL: letters, digits and -._~
bool IsUnreservedByte(unsigned char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z') ||
           std::string_view("-._~").find(byte) != std::string_view::npos;
}

char16_t HexDigit(unsigned value) {
    return static_cast<char16_t>(value < 10 ? u'0' + value : u'a' + value - 10);
}

// The UTF-8 bytes of `text`, each byte for which `stays` is false written as "%" and two
// lower-case hexadecimal digits.
template <class Predicate>
CStdStr PercentEncode(const CStdStr& text, Predicate stays) {
    const std::string bytes = GetUtf8Converter().to_bytes(text);
    CStdStr result;
    result.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (stays(byte)) {
            result += static_cast<char16_t>(byte);
        } else {
            result += u'%';
            result += ByteToHex(byte);
        }
    }
    return result;
}

}  // namespace

CStdStr UrlDecode(const char16_t* text, std::size_t length) {
    CStdStr result;
    result.reserve(length);
    std::string run;
    for (std::size_t i = 0; i < length;) {
        if (text[i] != u'%') {
            result += text[i++];
            continue;
        }
        run.clear();
        for (; i < length && text[i] == u'%'; i += 3) {
            run += static_cast<char>(EscapedByte(text, length, i));
        }
        AppendEscapedRun(result, run);
    }
    return result;
}

_bstr_t UrlEncode(bool keepPlus, CStdStr text) {
    const CStdStr result = PercentEncode(
        text, [keepPlus](unsigned char byte) { return StaysUnencoded(byte, keepPlus); });
    return _bstr_t(result.c_str());
}

CStdStr UrlEncodeQueryValue(const CStdStr& text) {
    return PercentEncode(text, IsUnreservedByte);
}

CStdStr ByteToHex(BYTE value) {
    return CStdStr{HexDigit(value >> 4), HexDigit(value & 0xF)};
}

CStdStr ExtractServerRelativePathFromAbsolutePath(const CStdStr& url) {
    if (!url.Left(7).Equals(u"http://") && !url.Left(8).Equals(u"https://")) {
        LS_LOG_ERROR << "ExtractServerRelativePathFromAbsolutePath requires a full url";
        throw E_INVALIDARG;
    }
    const auto slash = url.find(u'/', 8);
    return slash == CStdStr::npos ? CStdStr(u"/") : CStdStr(url.substr(slash));
}
