#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "CorvaneCommon/LSDiag.h"
#include "CorvaneCommon/UrlCoding.h"
#include "CorvaneCommon/hresult_exception.h"
#include "platform/text/CodePage.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Utf8Text.h"

namespace {

using testsupport::Utf8;

CStdStr Decode(const std::u16string& text) {
    return UrlDecode(text.data(), text.size());
}

// Escapes whose bytes form UTF-8 give the characters they encode; any other run of escapes
// gives one character per byte.
TEST(UrlCoding, DecodeTurnsEscapesIntoCharacters) {
    const struct {
        std::u16string in;
        std::u16string out;
    } cases[] = {
        {u"a%20b+c", u"a b+c"},
        {u"%4a%4A", u"JJ"},
        {u"Fehler%20f%C3%BCr", u"Fehler f\u00FCr"},
        {u"%C3%A9t%C3%A9", u"\u00E9t\u00E9"},
        {u"%e2%82%ac %F0%9F%98%80", u"\u20AC \U0001F600"},
        // Not UTF-8: each escape one character, as Latin-1.
        {u"caf%E9", u"caf\u00E9"},
        {u"%C3%A9%FF", u"\u00C3\u00A9\u00FF"},
        {u"%C3", u"\u00C3"},
        {u"%C3x%A9", u"\u00C3x\u00A9"},
        {u"%C0%AF", u"\u00C0\u00AF"},           // overlong form of "/"
        {u"%ED%A0%80", u"\u00ED\u00A0\u0080"},  // an encoded surrogate
        {u"%00x", std::u16string(u"\0x", 2)},
        {u"\u0134%41", u"\u0134A"},
        {u"\u0125\u0134", u"\u0125\u0134"},
        {u"%\u0134\u0141", u"J"},  // digits are judged on their low 8 bits
        {u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Decode(c.in), c.out) << Utf8(c.in);
    }
}

TEST(UrlCoding, DecodeFailures) {
    for (const std::u16string cut : {u"100%", u"%4", u"a%"}) {
        try {
            Decode(cut);
            ADD_FAILURE() << Utf8(cut);
        } catch (const hresult_exception& e) {
            EXPECT_EQ(e.hr(), E_INVALIDARG);
            EXPECT_STREQ(e.what(), "Invalid encoding");
        }
    }
    for (const std::u16string bad : {u"%G1", u"%1g", u"% 1"}) {
        try {
            Decode(bad);
            ADD_FAILURE() << Utf8(bad);
        } catch (HRESULT hr) {
            EXPECT_EQ(hr, E_INVALIDARG);
        }
    }
}

TEST(UrlCoding, EncodeKeepsTheSafeBytes) {
    const struct {
        bool keepPlus;
        std::u16string in;
        std::u16string out;
    } cases[] = {
        {false, u"a b/c?d=e&f", u"a%20b/c%3fd=e%26f"},
        {false, u"x+y", u"x%2by"},
        {true, u"x+y", u"x+y"},
        {true, u"a:::b+c", u"a:::b+c"},
        {false, u"a:::b", u"a:::b"},
        {false, u"\u00E9", u"%c3%a9"},
        {false, u"\U0001F600", u"%f0%9f%98%80"},
        {false, u"50%", u"50%"},
        {false, u"~!*()'/:-_.[],;=%$", u"~!*()'/:-_.[],;=%$"},
        {false, u"\"#<>\\^`{|}@", u"%22%23%3c%3e%5c%5e%60%7b%7c%7d%40"},
        {false, u"", u""},
    };
    for (const auto& c : cases) {
        const _bstr_t encoded = UrlEncode(c.keepPlus, c.in);
        EXPECT_EQ(std::u16string(encoded, encoded.length()), c.out) << Utf8(c.in);
    }
}

TEST(UrlCoding, EncodeRefusesInvalidUtf16) {
    for (const std::u16string bad : {u"a\xD800", u"\xDC00z"}) {
        EXPECT_THROW(UrlEncode(false, bad), std::range_error);
    }
}

TEST(UrlCoding, AQueryValueKeepsOnlyUnreservedBytes) {
    const struct {
        std::u16string in;
        std::u16string out;
    } cases[] = {
        {u"AZaz09-._~", u"AZaz09-._~"},
        {u"Name:\"CORP\\j smith\"", u"Name%3a%22CORP%5cj%20smith%22"},
        {u"a&b=c#d+e%f", u"a%26b%3dc%23d%2be%25f"},
        {u"/?;,!*'()[]$", u"%2f%3f%3b%2c%21%2a%27%28%29%5b%5d%24"},
        {u"\u00E9\U0001F600", u"%c3%a9%f0%9f%98%80"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlEncodeQueryValue(c.in), c.out) << Utf8(c.in);
    }
    EXPECT_THROW(UrlEncodeQueryValue(u"a\xD800"), std::range_error);
}

TEST(UrlCoding, ByteToHexIsLowerCase) {
    EXPECT_EQ(ByteToHex(0x00), u"00");
    EXPECT_EQ(ByteToHex(0x2B), u"2b");
    EXPECT_EQ(ByteToHex(0xFF), u"ff");
}

TEST(UrlCoding, ServerRelativePath) {
    const struct {
        const char16_t* url;
        const char16_t* path;
    } cases[] = {
        {u"HTTPS://server/a/b?x=1", u"/a/b?x=1"},
        {u"http://server", u"/"},
        {u"http://server/", u"/"},
        {u"https://s/#f", u"/#f"},
        {u"Http://host:81/CM/Record?q=a/b", u"/CM/Record?q=a/b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractServerRelativePathFromAbsolutePath(c.url), c.path) << Utf8(c.url);
    }
    LSDiag::ErrorLoggingEnabled = true;
    for (const char16_t* bad : {u"ftp://server/a", u"server/a", u"http:/x/y", u""}) {
        testsupport::LogCapture capture;
        try {
            ExtractServerRelativePathFromAbsolutePath(bad);
            ADD_FAILURE() << Utf8(bad);
        } catch (HRESULT hr) {
            EXPECT_EQ(hr, E_INVALIDARG);
        }
        EXPECT_TRUE(
            capture.Contains("ExtractServerRelativePathFromAbsolutePath requires a full url"));
    }
}

}  // namespace
