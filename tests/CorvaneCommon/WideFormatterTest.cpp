#include "CorvaneCommon/WideFormatter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "CorvaneCommon/CStdStr.h"
#include "platform/text/CodePage.h"

namespace {

std::string Narrow(std::u16string_view text) {
    return platform::Utf16ToUtf8(text);
}

struct Case {
    PCWSTR format;
    CStdStr result;
    PCWSTR expected;
};

template <class... Args>
Case Formats(PCWSTR format, PCWSTR expected, const Args&... args) {
    return {format, FormatString(format, args...), expected};
}

enum Colour { Red = 2 };

TEST(WideFormatter, Conversions) {
    const CStdStr object(u"obj");
    const std::u16string base(u"base");
    const _bstr_t bstr(u"bstr");
    const unsigned short word = 5;
    const HRESULT failure = E_FAIL;
    const char16_t unterminated[3] = {u'a', u'b', u'c'};
    // Narrow texts without a NUL, which a precision ends as it ends wide ones.
    const char narrowUnterminated[4] = {'a', '\xc3', '\xa9', 'd'};
    const char smiley[4] = {'\xf0', '\x9f', '\x98', '\x80'};
    const Case cases[] = {
        Formats(u"%s=%d", u"wide=-5", u"wide", -5),
        Formats(u"[%s]", u"[(null)]", static_cast<PCWSTR>(nullptr)),
        Formats(u"%s %s %s", u"obj base bstr", object, base, bstr),
        Formats(u"%S|%hs", u"narr\u00e9|std", "narr\xc3\xa9", std::string("std")),
        Formats(u"%c%c%c", u"Z\u00e9A", u'Z', u'\u00e9', 65),
        Formats(u"%i %ld %lu", u"42 -7 4000000000", 42, LONG{-7}, DWORD{4000000000u}),
        Formats(u"%u %x %X", u"4294967295 ffffffff AB", -1, -1, 0xABu),
        Formats(u"Error: %08x", u"Error: 80004005", failure),
        Formats(u"%d %lu", u"-2147467259 2147500037", failure, failure),
        Formats(u"%08x %x", u"0000002a 0", 42, 0),
        Formats(u"%hu %hu", u"1 65535", 65537, -1),
        Formats(u"%hu-%.2hu-%.2hu", u"2024-05-09", WORD{2024}, word, WORD{9}),
        Formats(u"%06u_%d", u"000042_2", 42u, Red),
        Formats(u"?%I64d %I64u", u"?-1234567890123 18446744073709551615", -1234567890123LL,
                ULLONG_MAX),
        Formats(u"%lld %llu", u"9223372036854775807 1", LLONG_MAX, 1ULL),
        Formats(u"%f %e %g", u"12.500000 1.234500e+03 0.0001", 12.5f, 1234.5, 0.0001),
        Formats(u"%.2f|%8.3f|%-8.1f|", u"3.14|   2.718|1.0     |", 3.14159, 2.71828, 1.0),
        Formats(u"%p", u"0000000000001234", reinterpret_cast<const void*>(0x1234)),
        Formats(u"100%%", u"100%"),
        Formats(u"%-5d|%5d|%+d|% d", u"42   |   42|+42| 42", 42, 42, 42, 42),
        Formats(u"%#x %#X %#x", u"0xff 0XFF 0", 255, 255, 0),
        Formats(u"%05d|%-05d|%5.3d", u"-0042|-42  |  007", -42, -42, 7),
        Formats(u"[%.0d]", u"[]", 0),
        Formats(u"%*d|%-*d|%*d", u"   42|42   |42   ", 5, 42, 5, 42, -5, 42),
        Formats(u"%.*s|%.3s|%6s|%-6s|", u"ab|abc|  abcd|abcd  |", 2, u"abcdef", u"abcdef", u"abcd",
                u"abcd"),
        Formats(u"%.3s|%.2s", u"abc|ab", unterminated, unterminated),
        Formats(u"%.3S|%.2hs|%.1hs|%.2hs", u"a\u00e9d|a\u00e9|a|\U0001F600", narrowUnterminated,
                narrowUnterminated, narrowUnterminated, smiley),
        Formats(u"%c|%3c|%-3c|", u"x|  x|x  |", u'x', u'x', u'x'),
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Narrow(c.result), Narrow(c.expected)) << Narrow(c.format);
    }
}

// A 64-bit long (int64_t, size_t, time_t, off_t) passes the 32-bit conversions: a value that
// the platform's 32-bit long (or unsigned long) can hold reads as it would there, any other
// value prints in full.
TEST(WideFormatter, SixtyFourBitLongsPrintInFull) {
    const Case cases[] = {
        Formats(u"%u", u"5000000000", std::size_t{5000000000}),
        Formats(u"%ld", u"4294967296", std::int64_t{4294967296}),
        Formats(u"%d|%i", u"-5000000000|-4294967297", std::int64_t{-5000000000},
                std::int64_t{-4294967297}),
        Formats(u"%x %X %08x", u"123456789 FFFFFFFFFFFFFFFF 100000000", std::size_t{0x123456789},
                std::size_t{SIZE_MAX}, std::uint64_t{1} << 32),
        Formats(u"%lu", u"18446744073709551615", std::size_t{SIZE_MAX}),
        Formats(u"%d %x", u"4102444800 f4865700", std::time_t{4102444800}, std::time_t{4102444800}),
        Formats(u"%d %08x", u"2147500037 80004005", long{0x80004005}, long{0x80004005}),
        Formats(u"%ld", u"-9223372036854775808", std::numeric_limits<long>::min()),
        Formats(u"%hu", u"5000000000", std::size_t{5000000000}),
        Formats(u"%015d|%-12u|%+d", u"-00005000000000|5000000000  |+5000000000",
                std::int64_t{-5000000000}, std::size_t{5000000000}, std::int64_t{5000000000}),
        // Within 32 bits: today's reading of a 32-bit long.
        Formats(u"%08x %d %u", u"80004005 -2147467259 2147500037", E_FAIL, E_FAIL, E_FAIL),
        Formats(u"%u %x %d", u"4294967295 ffffffff -1", long{-1}, long{-1}, long{-1}),
        Formats(u"%d %u", u"-294967296 4000000000", std::size_t{4000000000},
                std::size_t{4000000000}),
        Formats(u"%hu %d", u"1 -2147483648", std::size_t{65537}, std::int64_t{INT32_MIN}),
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Narrow(c.result), Narrow(c.expected)) << Narrow(c.format);
    }
}

TEST(WideFormatter, SignFlagsApplyToSignedConversionsOnly) {
    const Case cases[] = {
        Formats(u"%+d|% d|%+i|% i", u"+5| 5|-5|-5", 5, 5, -5, -5),
        Formats(u"%+u|% u|%+x|% X", u"5|5|ff|FF", 5u, 5u, 255, 255),
        Formats(u"%+#x|% #X", u"0xff|0XFF", 255, 255),
        Formats(u"%+05u|% 5x|%+.3u", u"00005|   ff|005", 5u, 255, 5u),
        Formats(u"%+lu|% lu", u"5000000000|4294967295", std::size_t{5000000000}, DWORD{UINT32_MAX}),
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Narrow(c.result), Narrow(c.expected)) << Narrow(c.format);
    }
}

// Widths and precisions above a million are refused before anything is made.
TEST(WideFormatter, WidthsAndPrecisionsAreBounded) {
    constexpr int Max = WideFormatter::MaxWidth;
    EXPECT_EQ(FormatString(u"%1000000d", 1).size(), 1000000u);
    EXPECT_EQ(FormatString(u"%.*u", Max, 1u).size(), 1000000u);
    EXPECT_EQ(FormatString(u"%-*s|", -Max, u"x").size(), 1000001u);
    EXPECT_EQ(FormatString(u"%.*d", -5, 7), u"7") << "a negative precision is none";
    const Case refused[] = {
        Formats(u"%1000001d", u"", 1),
        Formats(u"%.1000001d", u"", 1),
        Formats(u"%1000001s", u"", u"x"),
        Formats(u"%.1000001f", u"", 1.0),
        Formats(u"%*d", u"", Max + 1, 1),
        Formats(u"%*d", u"", -Max - 1, 1),
        Formats(u"%.*d", u"", Max + 1, 1),
        Formats(u"%*c", u"", long{1} << 40, u'x'),
        Formats(u"%999999999d%999999999d%999999999d", u"", 1, 2, 3),
    };
    for (const Case& c : refused) {
        EXPECT_EQ(Narrow(c.result), "") << Narrow(c.format);
    }
}

TEST(WideFormatter, AMismatchOrInvalidFormatLeavesTheStringUnchanged) {
    const Case cases[] = {
        Formats(u"%d", u"", u"text"),
        Formats(u"%s", u"", 5),
        Formats(u"%s", u"", "narrow"),
        Formats(u"%S", u"", u"wide"),
        Formats(u"%hs", u"", CStdStr(u"wide")),
        Formats(u"%d", u"", 1LL),
        Formats(u"%f", u"", 1),
        Formats(u"%lld", u"", 1.0),
        Formats(u"%c", u"", 1.5),
        Formats(u"%*d", u"", u"x", 5),
        Formats(u"%d", u""),
        Formats(u"%d", u"", 1, 2),
        Formats(u"%q", u"", 1),
        Formats(u"%lc", u"", u'x'),
        Formats(u"abc%", u""),
        Formats(u"%99999999999d", u"", 1),
        // Results longer than INT_MAX characters fail before anything is allocated.
        Formats(u"ab%*d", u"", INT_MAX, 1),
        Formats(u"ab%.*u", u"", INT_MAX, 1),
        Formats(u"ab%-*s", u"", INT_MAX, u"x"),
        Formats(u"ab%*c", u"", INT_MAX, u'x'),
        Formats(u"ab%*p", u"", INT_MAX, nullptr),
        Formats(u"ab%*f", u"", INT_MAX, 1.0),
        Formats(u"ab%.*e", u"", INT_MAX, 1.0),
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Narrow(c.result), "") << Narrow(c.format);
    }
    CStdStr s(u"keep");
    EXPECT_EQ(s.Format(u"%d %s", 1), u"keep");
    EXPECT_EQ(s.AppendFormat(u"%s", 1), u"keep");
    EXPECT_EQ(s.Format(nullptr), u"keep");
}

TEST(WideFormatter, LongResultsAreFormattedInFull) {
    const std::u16string text(3000, u'a');
    CStdStr s;
    s.Format(u"%s", text.c_str());
    EXPECT_EQ(s, text);
    const std::u16string format = text + u"%d";
    EXPECT_EQ(FormatString(format.c_str(), 7), text + u"7");
    EXPECT_EQ(FormatString(u"%3000d", 1).size(), 3000u);
}

// Floating conversions with random flags, widths and precisions (some beyond the digits a
// double has) against the C library's narrow formatting.
TEST(WideFormatter, FloatingConversionsMatchTheCLibrary) {
    const double values[] = {0.0,         -0.0,   1.5,
                             -2.25,       1e308,  -5e-324,
                             123456.789,  0.0001, std::numeric_limits<double>::infinity(),
                             std::nan("")};
    std::mt19937 random(20240410);
    std::vector<char> expected(4096);
    for (int round = 0; round < 3000; ++round) {
        std::string format = "%";
        for (const char flag : std::string("-+ #0")) {
            if (random() % 4 == 0) {
                format += flag;
            }
        }
        if (random() % 2 == 0) {
            format += std::to_string(random() % 40);
        }
        const unsigned precision = random() % 3;
        if (precision != 0) {
            format += "." + std::to_string(precision == 1 ? random() % 20 : 1095 + random() % 15);
        }
        format += "feg"[random() % 3];
        const double value = values[random() % std::size(values)];
        const int length = std::snprintf(expected.data(), expected.size(), format.c_str(), value);
        ASSERT_GE(length, 0);
        const std::u16string wide = platform::Utf8ToUtf16(format);
        EXPECT_EQ(Narrow(FormatString(wide.c_str(), value)), std::string(expected.data(), length))
            << format << " " << value;
    }
}

TEST(WideFormatter, FormatReplacesAppendFormatAppends) {
    CStdStr s(u"old text");
    s.Format(u"%s", s.c_str() + 3);
    EXPECT_EQ(s, u" text") << "formatting the string's own text";
    s.AppendFormat(u"[%d]", 1);
    EXPECT_EQ(s, u" text[1]");
    s.AppendFormat(u"%s", u"");
    EXPECT_EQ(s, u" text[1]");
    s.Format(u"%s", u"");
    EXPECT_EQ(s, u"") << "an empty result empties the string";
}

CStdStr FormatList(PCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    CStdStr s(u"keep");
    s.FormatV(format, args);
    va_end(args);
    return s;
}

TEST(WideFormatter, FormatVReadsArgumentsByConversion) {
    EXPECT_EQ(FormatList(u"%s %S %d %ld %I64d %hu %c %.1f %x", u"w", "n", -3, 7L, 1LL << 40, 65537,
                         u'c', 2.5, -1),
              u"w n -3 7 1099511627776 1 c 2.5 ffffffff");
    EXPECT_EQ(FormatList(u"%s", nullptr), u"(null)");
    EXPECT_EQ(FormatList(u"%y", 1), u"keep");
    EXPECT_EQ(FormatList(u"%"), u"keep");
}

}  // namespace
