// The formatter. The first byte chooses the mode.
//
// Even: random formats (the rest of the input as UTF-8) against one of some fixed argument
// lists (the first byte's upper bits). Formatting never crashes and never reads past its
// arguments (the list and every text are in buffers of exactly their size, which the sanitizer
// watches); it fails, or gives a text no longer than its arguments allow, and the same text a
// second time; with the list of C types it gives the same text through the va_list front end.
//
// Odd: one conversion built from the input (conversion, flags, width and precision as digits
// or "*", length, value) where its meaning is C's, formatted and compared with snprintf.

#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CorvaneCommon/CStdStr.h"
#include "CorvaneCommon/WideFormatter.h"
#include "fuzz/support/FuzzCheck.h"
#include "platform/text/CodePage.h"

namespace {

using fuzzsupport::Printable;
using Arg = WideFormatter::Arg;

// The text in a buffer of exactly its size, with a NUL after it when `terminated`.
template <class Char>
std::unique_ptr<Char[]> Exact(std::basic_string_view<Char> text, bool terminated = true) {
    auto buffer = std::make_unique<Char[]>(text.size() + (terminated ? 1 : 0));
    std::copy(text.begin(), text.end(), buffer.get());
    return buffer;
}

enum Colour { Red = 2 };

// The fixed argument lists, each in an array of exactly its size; what they point to lives as
// long as the program.
struct ArgumentLists {
    const std::unique_ptr<char16_t[]> wide = Exact<char16_t>(u"wide \u00e9 \U0001F600 text");
    const std::unique_ptr<char[]> narrow = Exact<char>("narrow \xc3\xa9 \xff text");
    const CStdStr object{std::u16string_view(u"object\0hidden", 13)};
    const std::u16string empty;
    const _bstr_t bstr{u"bstr"};
    const std::string stdText{std::string_view("std\0hidden", 10)};
    const int target = 0;

    // Only int, double and pointers, none of them beyond 32 bits: the va_list front end reads
    // it as the typed one does.
    const std::vector<Arg> cTypes{
        42,       -7,   3.25, wide.get(),     narrow.get(), static_cast<const void*>(&target),
        int{'A'}, -0.0, 1000, -2147483647 - 1};
    const std::vector<std::vector<Arg>> others{
        {42, -7, 4000000000u, short{-3}, static_cast<unsigned char>(200), -5L, -1234567890123LL,
         18446744073709551615ULL, E_FAIL, Red, std::size_t{1} << 40, u'Z'},
        {wide.get(), object, empty, bstr, narrow.get(), stdText,
         static_cast<const char16_t*>(nullptr), nullptr, static_cast<const char*>(nullptr),
         u'\u00e9'},
        {3.25, -0.0, std::numeric_limits<double>::quiet_NaN(),
         -std::numeric_limits<double>::infinity(), 1e308, 5e-324, 1.5f, 123456789.125},
        {},
        {WideFormatter::MaxWidth, WideFormatter::MaxWidth + 1, -WideFormatter::MaxWidth,
         std::numeric_limits<int>::min(), 0, 7},
    };
};

const ArgumentLists& Lists() {
    static const ArgumentLists lists;
    return lists;
}

// The longest text among the arguments, in units.
constexpr std::size_t kLongestArgument = 64;

bool FormatWith(const std::u16string& format, std::span<const Arg> args, std::u16string& text) {
    WideFormatter::Output out;
    const bool formatted = WideFormatter::Format(format.c_str(), args, out);
    if (formatted) {
        out.MoveInto(text);
    }
    return formatted;
}

bool FormatList(std::u16string* text, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    WideFormatter::Output out;
    const bool formatted = WideFormatter::FormatV(format, args, out);
    va_end(args);
    if (formatted) {
        out.MoveInto(*text);
    }
    return formatted;
}

// The C-types list through the va_list front end, once the typed one accepted the format:
// each conversion then reads an argument of the type it expects. "ll" and "I64" would read
// 64 bits where an int was passed, so those formats are left out.
void CheckListFrontEnd(const std::u16string& format, const std::u16string& typed) {
    if (format.find(u"ll") != std::u16string::npos || format.find(u"I64") != std::u16string::npos) {
        return;
    }
    const ArgumentLists& lists = Lists();
    std::u16string listed;
    const bool formatted = FormatList(
        &listed, format.c_str(), 42, -7, 3.25, static_cast<const char16_t*>(lists.wide.get()),
        static_cast<const char*>(lists.narrow.get()), static_cast<const void*>(&lists.target),
        int{'A'}, -0.0, 1000, -2147483647 - 1);
    LS_FUZZ_CHECK(formatted && listed == typed, "the va_list front end differs for " +
                                                    Printable(format) + ": " + Printable(listed) +
                                                    " instead of " + Printable(typed));
}

void RandomFormat(unsigned selector, std::string_view bytes) {
    const std::u16string format = platform::Utf8ToUtf16(bytes);
    const ArgumentLists& lists = Lists();
    const std::size_t choice = selector % (lists.others.size() + 1);
    const std::vector<Arg>& args = choice == 0 ? lists.cTypes : lists.others[choice - 1];

    std::u16string first;
    const bool formatted = FormatWith(format, args, first);
    // Each conversion takes an argument; its text is at most the largest width or precision,
    // and a floating value's digits.
    const std::size_t bound =
        format.size() + args.size() * (WideFormatter::MaxWidth + 1500 + kLongestArgument);
    LS_FUZZ_CHECK(first.size() <= bound,
                  "a text of " + std::to_string(first.size()) + " units from " + Printable(format));
    std::u16string second;
    LS_FUZZ_CHECK(FormatWith(format, args, second) == formatted && second == first,
                  "formatting " + Printable(format) + " twice gives two answers");
    if (formatted && choice == 0) {
        CheckListFrontEnd(format, first);
    }
}

// Reads the input's bytes in order; zeros once they run out.
class Bytes {
public:
    explicit Bytes(std::string_view bytes) : bytes_(bytes) {}

    unsigned Byte() { return at_ < bytes_.size() ? static_cast<unsigned char>(bytes_[at_++]) : 0; }
    std::uint64_t Number(int count) {
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i) {
            value |= static_cast<std::uint64_t>(Byte()) << (8 * i);
        }
        return value;
    }
    std::string_view Rest() {
        const std::string_view rest = bytes_.substr(std::min(at_, bytes_.size()));
        at_ = bytes_.size();
        return rest;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// One conversion, as the formatter and as C spell it.
struct Conversion {
    char letter = 'd';  // d i u x X c s f e g, or S (a narrow %S) and h (a narrow %hs)
    std::string flags;  // among "-+ #0"
    int widthMode = 0;  // 0 none, 1 digits, 2 "*"
    int width = 0;
    int precisionMode = 0;  // 0 none, 1 digits, 2 "*", 3 "." alone
    int precision = 0;
    std::string length;  // the formatter's: "", "h", "l", "ll", "I64"
};

bool IsInteger(char letter) {
    return std::string_view("diuxX").find(letter) != std::string_view::npos;
}

bool IsFloating(char letter) {
    return letter == 'f' || letter == 'e' || letter == 'g';
}

// Keeps what C defines for the conversion: "#" for x X and floating values, "+" and " " for
// numbers, "0" for numbers, a precision for all but %c, a length for integers only.
Conversion ReadConversion(Bytes& in) {
    static constexpr char kLetters[] = "diuxXcsfegSh";
    Conversion c;
    c.letter = kLetters[in.Byte() % (sizeof kLetters - 1)];
    const bool integer = IsInteger(c.letter);
    const bool number = integer || IsFloating(c.letter);
    const unsigned flagBits = in.Byte();
    for (int bit = 0; bit < 5; ++bit) {
        const char flag = "-+ #0"[bit];
        const bool defined =
            flag == '-' ||
            (flag == '#' && (IsFloating(c.letter) || c.letter == 'x' || c.letter == 'X')) ||
            (flag != '#' && number);
        if ((flagBits >> bit & 1) != 0 && defined) {
            c.flags += flag;
        }
    }
    const unsigned modes = in.Byte();
    c.widthMode = static_cast<int>(modes % 3);
    c.precisionMode = c.letter == 'c' ? 0 : static_cast<int>(modes / 3 % 4);
    const auto signedValue = [&in](int limit) {
        return static_cast<int>(static_cast<std::int16_t>(in.Number(2)) % (limit + 1));
    };
    c.width = signedValue(2000);
    c.precision = signedValue(IsFloating(c.letter) ? 3000 : 300);
    if (c.widthMode == 1) {
        c.width = std::abs(c.width);
    }
    if (c.precisionMode == 1) {
        c.precision = std::abs(c.precision);
    }
    static constexpr const char* kLengths[] = {"", "h", "l", "ll", "I64"};
    c.length = integer ? kLengths[in.Byte() % 5] : "";
    return c;
}

// The conversion's text after "%", the width and precision of "*" left to arguments.
std::string Spelling(const Conversion& c, const std::string& length, char letter) {
    std::string text = "%" + c.flags;
    text += c.widthMode == 1 ? std::to_string(c.width) : c.widthMode == 2 ? "*" : "";
    text += c.precisionMode == 1   ? "." + std::to_string(c.precision)
            : c.precisionMode == 2 ? ".*"
            : c.precisionMode == 3 ? "."
                                   : "";
    return text + length + letter;
}

// The C library's text for the conversion with `value` as its last argument.
template <class Value>
std::string CText(const Conversion& c, const std::string& format, Value value) {
    std::vector<char> buffer(16384);
    int length = 0;
    if (c.widthMode == 2 && c.precisionMode == 2) {
        length = std::snprintf(buffer.data(), buffer.size(), format.c_str(), c.width, c.precision,
                               value);
    } else if (c.widthMode == 2 || c.precisionMode == 2) {
        length = std::snprintf(buffer.data(), buffer.size(), format.c_str(),
                               c.widthMode == 2 ? c.width : c.precision, value);
    } else {
        length = std::snprintf(buffer.data(), buffer.size(), format.c_str(), value);
    }
    LS_FUZZ_CHECK(length >= 0 && static_cast<std::size_t>(length) < buffer.size(),
                  "snprintf failed for " + format);
    return std::string(buffer.data(), length);
}

// The formatter's text for the conversion with `value` as its last argument, through both
// front ends, which must agree.
template <class Value>
std::u16string WideText(const Conversion& c, const std::u16string& format, Value value) {
    std::vector<Arg> args;
    if (c.widthMode == 2) {
        args.emplace_back(c.width);
    }
    if (c.precisionMode == 2) {
        args.emplace_back(c.precision);
    }
    args.emplace_back(value);
    std::u16string typed;
    LS_FUZZ_CHECK(FormatWith(format, args, typed),
                  "the formatter refuses " + platform::Utf16ToUtf8(format));
    std::u16string listed;
    bool formatted = false;
    if (c.widthMode == 2 && c.precisionMode == 2) {
        formatted = FormatList(&listed, format.c_str(), c.width, c.precision, value);
    } else if (c.widthMode == 2 || c.precisionMode == 2) {
        formatted =
            FormatList(&listed, format.c_str(), c.widthMode == 2 ? c.width : c.precision, value);
    } else {
        formatted = FormatList(&listed, format.c_str(), value);
    }
    LS_FUZZ_CHECK(formatted && listed == typed,
                  "the va_list front end differs for " + platform::Utf16ToUtf8(format));
    return typed;
}

template <class WideValue, class CValue>
void Compare(const Conversion& c, const std::string& wideLength, char wideLetter,
             const std::string& cLength, char cLetter, WideValue wideValue, CValue cValue) {
    const std::string wideFormat = Spelling(c, wideLength, wideLetter);
    const std::string cFormat = Spelling(c, cLength, cLetter);
    const std::u16string wide = WideText(c, platform::Utf8ToUtf16(wideFormat), wideValue);
    const std::string expected = CText(c, cFormat, cValue);
    const std::u16string widened(expected.begin(), expected.end());
    LS_FUZZ_CHECK(wide == widened, wideFormat + " gives \"" + Printable(wide) + "\" where " +
                                       cFormat + " gives \"" + Printable(expected) + "\"");
}

void Differential(Bytes& in) {
    const Conversion c = ReadConversion(in);
    if (IsInteger(c.letter)) {
        const bool wide64 = c.length == "ll" || c.length == "I64";
        const auto raw = static_cast<std::int64_t>(in.Number(8));
        // The formatter's "l" is 32 bits, as C's plain conversion.
        const std::string cLength = wide64 ? "ll" : c.length == "h" ? "h" : "";
        if (wide64) {
            Compare(c, c.length, c.letter, cLength, c.letter, static_cast<long long>(raw),
                    static_cast<long long>(raw));
        } else {
            const auto value = static_cast<std::int32_t>(raw);
            Compare(c, c.length, c.letter, cLength, c.letter, value, value);
        }
    } else if (IsFloating(c.letter)) {
        double value = 0;
        const std::uint64_t bits = in.Number(8);
        std::memcpy(&value, &bits, sizeof value);
        Compare(c, "", c.letter, "", c.letter, value, value);
    } else if (c.letter == 'c') {
        const int value = static_cast<int>(in.Byte() & 0x7F);
        Compare(c, "", 'c', "", 'c', value, value);
    } else {
        // ASCII text (no NUL), which C and the formatter count alike.
        std::string text(in.Rest().substr(0, 200));
        for (char& ch : text) {
            ch = static_cast<char>((ch & 0x7F) == 0 ? '?' : ch & 0x7F);
        }
        // With a precision within the text, C reads no further, nor may the formatter: its
        // text is then given without a NUL. (The C library's gets one: the sanitizer's check
        // of snprintf's arguments reads a byte past the precision.)
        const int precision = c.precisionMode == 3 ? 0 : c.precisionMode == 0 ? -1 : c.precision;
        const bool cut = precision >= 0 && precision <= static_cast<int>(text.size());
        const std::unique_ptr<char[]> narrow = Exact<char>(text, !cut);
        const std::unique_ptr<char[]> terminated = Exact<char>(text);
        if (c.letter == 's') {
            const std::unique_ptr<char16_t[]> wide =
                Exact<char16_t>(std::u16string(text.begin(), text.end()), !cut);
            Compare(c, "", 's', "", 's', static_cast<const char16_t*>(wide.get()),
                    static_cast<const char*>(terminated.get()));
        } else {
            Compare(c, c.letter == 'h' ? "h" : "", c.letter == 'h' ? 's' : 'S', "", 's',
                    static_cast<const char*>(narrow.get()),
                    static_cast<const char*>(terminated.get()));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(std::string_view(reinterpret_cast<const char*>(data), size));
    const unsigned mode = in.Byte();
    if (mode % 2 == 0) {
        RandomFormat(mode / 2, in.Rest());
    } else {
        Differential(in);
    }
    return 0;
}
