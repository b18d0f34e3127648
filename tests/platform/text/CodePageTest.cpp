/*
 * Tests the UTF-16/UTF-8 converters in two forms. The lenient ones replace each bad unit or byte
 * with '?'; the Try forms report failure instead. The checks then cover the platform's
 * MultiByteToWideChar and WideCharToMultiByte, with sizing on a -1 length and the
 * default-character flag.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/text/CodePage.h"

namespace {

struct Utf16Case {
    std::u16string wide;
    std::string lenient;  // lenient UTF-8 form
    bool valid;
};

TEST(CodePage, Utf16ToUtf8Table) {
    const Utf16Case cases[] = {
        {u"", "", true},
        {u"abc", "abc", true},
        {u"\u00e9", "\xc3\xa9", true},
        {u"\u20ac", "\xe2\x82\xac", true},
        {u"\U0001F600", "\xf0\x9f\x98\x80", true},
        {std::u16string(1, u'\xD800') + u"x", "?x", false},  // high surrogate, then a letter
        {std::u16string(1, u'\xDC00'), "?", false},          // lone low surrogate
        {std::u16string(u"a\0b", 3), std::string("a\0b", 3), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::Utf16ToUtf8(c.wide), c.lenient);
        std::string strict;
        EXPECT_EQ(platform::TryUtf16ToUtf8(c.wide, strict), c.valid);
        // Only input that passed the strict check must round-trip back to the same UTF-16.
        if (c.valid) {
            EXPECT_EQ(platform::Utf8ToUtf16(strict), c.wide);
        }
    }
}

TEST(CodePage, InvalidUtf8BecomesQuestionMarks) {
    const std::string bad[] = {"\xff", "\xc3", "\xc0\xaf" /* overlong */,
                               "\xed\xa0\x80" /* surrogate */};
    for (const auto& text : bad) {
        std::u16string strict;
        EXPECT_FALSE(platform::TryUtf8ToUtf16(text, strict)) << text;
        // Whatever the bad input, the lenient result holds nothing but '?' characters.
        EXPECT_EQ(platform::Utf8ToUtf16(text).find_first_not_of(u'?'), std::u16string::npos);
    }
}

// Valid sequences of every length among ASCII, and invalid bytes each becoming one "?".
TEST(CodePage, Utf8ToUtf16KeepsEverySequenceInPlace) {
    // Each bad or cut-off byte gives its own '?': the three bytes of a four-byte sequence cut
    // short give three, and two bytes of a three-byte sequence give two.
    const struct {
        std::string text;
        std::u16string wide;
    } cases[] = {
        {"plain ascii", u"plain ascii"},
        {"a\xc3\xa9z\xe2\x82\xac\xf0\x9f\x98\x80!", u"a\u00e9z\u20ac\U0001F600!"},
        {"a\xffz", u"a?z"},
        {"x\xf0\x9f\x98", u"x???"},  // a sequence cut short
        {"\xe2\x82\xac\xe2\x82", u"\u20ac??"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::Utf8ToUtf16(c.text), c.wide) << c.text;
    }
}

TEST(CodePage, PlatformConvertersSizeAndTerminate) {
    const int needed = MultiByteToWideChar(CP_ACP, 0, "caf\xc3\xa9", -1, nullptr, 0);
    EXPECT_EQ(needed, 5);  // four characters and the NUL
    char16_t small[3];
    // A 3-unit buffer cannot hold the 5 units needed, so the call converts nothing and returns 0.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "caf\xc3\xa9", -1, small, 3), 0);
    char narrow[16];
    BOOL usedDefault = FALSE;
    const char16_t lone[] = {u'a', 0xD800, 0};
    // The result is 3 bytes ('a', '?' and NUL). The lone surrogate was replaced, which sets
    // `usedDefault`.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, lone, -1, narrow, 16, nullptr, &usedDefault), 3);
    EXPECT_STREQ(narrow, "a?");
    EXPECT_TRUE(usedDefault);
}

}  // namespace
