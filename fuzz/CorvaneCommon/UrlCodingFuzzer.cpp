// URL coding. The input is read as text twice: as UTF-8 (what a URL from a server or a setting
// becomes) and as bare UTF-16 units (lone surrogates and NULs included). For each text:
// decoding gives characters or fails with E_INVALIDARG (thrown bare, or as hresult_exception
// for a "%" near the end), and leaves a text without "%" as it is; each encoder refuses text
// that is not valid UTF-16 with std::range_error and otherwise writes only the bytes it keeps
// and "%" escapes, which decode back to the text (for UrlEncode, a text without "%"; for a
// query value, any text); the server-relative path of an http(s) URL is a "/" and the rest.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "CorvaneCommon/UrlCoding.h"
#include "CorvaneCommon/hresult_exception.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzText.h"
#include "platform/text/CodePage.h"

namespace {

using fuzzsupport::Completes;
using fuzzsupport::Printable;
using fuzzsupport::UpToNul;

bool IsHexDigit(char16_t unit) {
    return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f');
}

// Only units that `stays` accepts, and "%" with two lower-case hexadecimal digits.
template <class Stays>
bool OnlyKeptAndEscapes(std::u16string_view encoded, Stays stays) {
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == u'%' && i + 2 < encoded.size() && IsHexDigit(encoded[i + 1]) &&
            IsHexDigit(encoded[i + 2])) {
            i += 2;
        } else if (encoded[i] >= 0x80 || !stays(static_cast<char>(encoded[i]))) {
            return false;
        }
    }
    return true;
}

bool IsLetterOrDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void CheckDecode(const std::u16string& text) {
    std::u16string decoded;
    HRESULT refused = S_OK;
    try {
        decoded = UrlDecode(text.data(), text.size());
    } catch (const hresult_exception& e) {
        refused = e.hr();
    } catch (const HRESULT hr) {
        refused = hr;
    } catch (const std::exception& e) {
        LS_FUZZ_CHECK(false, std::string("UrlDecode threw ") + e.what());
    } catch (...) {
        LS_FUZZ_CHECK(false, "UrlDecode threw something else");
    }
    LS_FUZZ_CHECK(refused == S_OK || refused == E_INVALIDARG,
                  "UrlDecode failed with " + std::to_string(refused));
    const bool hasPercent = text.find(u'%') != std::u16string::npos;
    LS_FUZZ_CHECK(hasPercent || (refused == S_OK && UpToNul(decoded) == UpToNul(text)),
                  "UrlDecode changed a text without \"%\": " + Printable(text));
    LS_FUZZ_CHECK(decoded.size() <= text.size(), "UrlDecode lengthened " + Printable(text));
}

// Runs an encoder: false for text that is not valid UTF-16, which it must refuse.
template <class Encode>
bool Encodes(const char* what, const std::u16string& text, Encode encode, std::u16string& encoded) {
    // The encoders take the text as a CStdStr, which ends it at a NUL.
    std::string unused;
    const bool valid = platform::TryUtf16ToUtf8(UpToNul(text), unused);
    const bool completed = Completes<std::range_error>(what, [&] { encoded = encode(); });
    LS_FUZZ_CHECK(completed == valid, std::string(what) +
                                          (valid ? " refused valid text " : " took invalid text ") +
                                          Printable(text));
    return completed;
}

void CheckDecodesBack(const char* what, const std::u16string& text, const std::u16string& encoded) {
    std::u16string decoded;
    Completes<>(what, [&] { decoded = UrlDecode(encoded.data(), encoded.size()); });
    LS_FUZZ_CHECK(UpToNul(decoded) == UpToNul(text),
                  std::string(what) + " of " + Printable(text) + " gives " + Printable(encoded) +
                      ", which decodes to " + Printable(decoded));
}

void CheckEncode(const std::u16string& text) {
    const bool hasPercent = text.find(u'%') != std::u16string::npos;
    for (const bool keepPlus : {false, true}) {
        std::u16string encoded;
        if (!Encodes(
                "UrlEncode", text, [&] { return CStdStr(UrlEncode(keepPlus, text)); }, encoded)) {
            continue;
        }
        LS_FUZZ_CHECK(
            OnlyKeptAndEscapes(encoded,
                               [keepPlus](char c) {
                                   return IsLetterOrDigit(c) ||
                                          std::string_view("~!*()'/:-_.[],;=%$").find(c) !=
                                              std::string_view::npos ||
                                          (keepPlus && c == '+');
                               }),
            "UrlEncode wrote " + Printable(encoded));
        if (!hasPercent) {
            CheckDecodesBack("UrlEncode", text, encoded);
        }
    }
    std::u16string query;
    if (Encodes(
            "UrlEncodeQueryValue", text, [&] { return UrlEncodeQueryValue(text); }, query)) {
        LS_FUZZ_CHECK(OnlyKeptAndEscapes(query,
                                         [](char c) {
                                             return IsLetterOrDigit(c) ||
                                                    std::string_view("-._~").find(c) !=
                                                        std::string_view::npos;
                                         }),
                      "UrlEncodeQueryValue wrote " + Printable(query));
        CheckDecodesBack("UrlEncodeQueryValue", text, query);
    }
}

void CheckServerRelativePath(const std::u16string& text) {
    CStdStr path;
    const bool completed = Completes<HRESULT>("ExtractServerRelativePathFromAbsolutePath", [&] {
        path = ExtractServerRelativePathFromAbsolutePath(text);
    });
    // The URL is taken as a CStdStr, which ends it at a NUL.
    const CStdStr url(text);
    const bool absolute = url.Left(7).Equals(u"http://") || url.Left(8).Equals(u"https://");
    LS_FUZZ_CHECK(completed == absolute, "the server-relative path of " + Printable(text) +
                                             (completed ? " was found" : " was refused"));
    LS_FUZZ_CHECK(!completed || (path.starts_with(u'/') &&
                                 (path == u"/" || std::u16string_view(url).ends_with(path))),
                  "the server-relative path of " + Printable(text) + " is " + Printable(path));
}

void CheckText(const std::u16string& text) {
    CheckDecode(text);
    CheckEncode(text);
    CheckServerRelativePath(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckText(platform::Utf8ToUtf16(bytes));
    CheckText(fuzzsupport::Utf16Units(bytes));
    return 0;
}
