#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "CorvaneCommon/LogWriters.h"
#include "CorvaneCommon/TextHelpers.h"
#include "CorvaneCommon/Utf8Converter.h"

namespace {

using Pieces = std::vector<CStdStr>;

TEST(TextHelpers, ScannedNumbers) {
    const struct {
        const char16_t* text;
        int toInt;
        int streamInt;
    } cases[] = {
        {u"42abc", 42, 42},   {u"abc", 0, 0}, {u"  -7", -7, -7},           {u"+5", 5, 5},
        {u"\t12 34", 12, 12}, {u"-", 0, 0},   {u"4294967297", 1, INT_MAX},  // the scan keeps the
                                                                            // low 32 bits; a stream
                                                                            // saturates
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToInt(c.text), c.toInt) << CStdStr(c.text);
        EXPECT_EQ(StringToLong(c.text), c.toInt);
        EXPECT_EQ(StringToInt(c.text), c.streamInt);
    }
}

TEST(TextHelpers, BlankTextThrowsInvalidArg) {
    for (const char16_t* blank : {u"", u"   ", u"\t\n"}) {
        EXPECT_THROW(
            {
                try {
                    ToInt(blank);
                } catch (HRESULT hr) {
                    EXPECT_EQ(hr, E_INVALIDARG);
                    throw;
                }
            },
            HRESULT);
        EXPECT_THROW(StringToLong(blank), HRESULT);
        EXPECT_EQ(StringToInt(blank), 0);
    }
}

TEST(TextHelpers, NumbersToText) {
    EXPECT_EQ(IntToWString(-12), u"-12");
    EXPECT_EQ(LongToString(INT_MIN), u"-2147483648");
    EXPECT_EQ(ToHex(0), u"0x00000000");
    EXPECT_EQ(ToHex(0x8514001F), u"0x8514001f");
}

TEST(TextHelpers, WideToAnsiStopsAtNulAndMarksUnconvertible) {
    EXPECT_EQ(WideToAnsi(CStdStr(std::u16string(u"ab\0cd", 5))), "ab");
    EXPECT_EQ(WideToAnsi(u"caf\u00e9"), "caf\xc3\xa9");
    EXPECT_EQ(WideToAnsi(std::u16string{u'a', char16_t(0xDC00)}), "a?");
}

TEST(TextHelpers, Utf8ConverterThrowsRangeError) {
    EXPECT_EQ(GetUtf8Converter().to_bytes(u"\U0001F600"), "\xf0\x9f\x98\x80");
    EXPECT_THROW(GetUtf8Converter().to_bytes(std::u16string{char16_t(0xD800)}), std::range_error);
    EXPECT_THROW(GetUtf8Converter().from_bytes("\xff"), std::range_error);
}

TEST(TextHelpers, TokenizeSkipsEmptyTokens) {
    EXPECT_EQ(Tokenize(u";;a;b;;", u";"), (Pieces{u"a", u"b"}));
    EXPECT_EQ(Tokenize(u"a,,b,", u","), (Pieces{u"a", u"b"}));
    EXPECT_TRUE(Tokenize(u"", u",").empty());
    EXPECT_TRUE(Tokenize(u",,", u",").empty());
    EXPECT_EQ(Tokenize(u"a b,c", u" ,"), (Pieces{u"a", u"b", u"c"}));
}

TEST(TextHelpers, SplitStringTable) {
    const struct {
        const char16_t* text;
        int maximum;
        Pieces expected;
    } cases[] = {
        {u"x", INT_MAX, {u"x"}},
        {u"a\nb\n", INT_MAX, {u"a", u"b", u""}},
        {u"a\n\nb", INT_MAX, {u"a", u"", u"b"}},
        {u"a\nb", 1, {u"a"}},
        {u"\n", INT_MAX, {u"", u""}},
        {u"", INT_MAX, {}},
    };
    for (const auto& c : cases) {
        Pieces out;
        EXPECT_EQ(SplitString(c.text, u'\n', out, c.maximum), c.expected) << CStdStr(c.text);
    }
    Pieces kept{u"first"};
    SplitString(u"", u'\n', kept, INT_MAX);
    EXPECT_EQ(kept, Pieces{u"first"});
}

TEST(TextHelpers, JoinAndReplace) {
    EXPECT_EQ(JoinStrings({}, u","), u"");
    EXPECT_EQ(JoinStrings({u"one"}, u","), u"one");
    EXPECT_EQ(JoinStrings({u"a", u"", u"c"}, u", "), u"a, , c");
    EXPECT_EQ(ReplaceCharsWithSpace(u"a\tb\nc", u"\t\n"), u"a b c");
}

TEST(TextHelpers, FileNameParts) {
    const struct {
        const char16_t* path;
        const char16_t* name;
    } names[] = {{u"C:\\dir\\file.txt", u"file.txt"},
                 {u"file", u"file"},
                 {u"C:\\dir\\", u""},
                 {u"/usr/lib/libKIVOHPRMSync.so", u"libKIVOHPRMSync.so"}};
    for (const auto& c : names) {
        EXPECT_EQ(GetFileNamePart(c.path), c.name);
    }
    EXPECT_EQ(RemoveExtension(u"archive.tar.gz"), u"archive.tar");
    EXPECT_EQ(RemoveExtension(u".hidden"), u"");
    EXPECT_EQ(RemoveExtension(u"plain"), u"plain");
}

TEST(TextHelpers, DateTimeShortFollowsTheUserLocale) {
    const SYSTEMTIME time{2026, 12, 0, 13, 15, 30, 45, 0};
    const struct {
        const char* locale;
        const char16_t* expected;
    } cases[] = {
        {"en_GB.UTF-8", u"13/12/2026 15:30"}, {"en_US.UTF-8", u"12/13/2026 3:30 PM"},
        {"de_DE.UTF-8", u"13.12.2026 15:30"}, {"fr_FR.UTF-8", u"13/12/2026 15:30"},
        {"C", u"12/13/2026 3:30 PM"},
    };
    for (const auto& c : cases) {
        setenv("LC_ALL", c.locale, 1);
        EXPECT_EQ(FormatDateTimeShort(time), c.expected) << c.locale;
    }
    setenv("LC_ALL", "en_GB.UTF-8", 1);
    EXPECT_EQ(FormatDateTimeShort(SYSTEMTIME{2026, 0, 0, 13, 9, 5, 0, 0}), u"09:05");
    EXPECT_EQ(FormatDateTimeShort(SYSTEMTIME{2026, 2, 0, 28, 9, 75, 0, 0}), u"28/02/2026 ");
}

}  // namespace
