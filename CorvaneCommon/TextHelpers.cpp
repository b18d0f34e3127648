/*
 * Builds the number parsers on one scanner, ScanNumber, whose result they read differently: the
 * "%d" form keeps the low 32 bits and throws on blank text, the stream form saturates and never
 * throws. The other helpers cut, join and rename CStdStr texts unit by unit and format a date.
 */
#include "CorvaneCommon/TextHelpers.h"

#include <climits>
#include <cstdint>

#include "platform/text/CodePage.h"
#include "platform/text/Locale.h"

namespace {

struct ScannedNumber {
    bool endOfInput;  // nothing but white space
    bool hasDigits;
    bool overflow;
    std::int64_t value;  // clamped to 64 bits
};

// Skips white space, then reads an optional sign and decimal digits.
ScannedNumber ScanNumber(const CStdStr& text) {
    std::size_t i = 0;
    while (i < text.size() && CStdStr::IsWhiteSpace(text[i])) {
        ++i;
    }
    // endOfInput is fixed before the sign is read, so "-" alone is not end of input; it just has
    // no digits.
    ScannedNumber result{i == text.size(), false, false, 0};
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i++] == u'-';
    }
    std::uint64_t magnitude = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        result.hasDigits = true;
        // Once another digit could pass UINT64_MAX, further digits only mark overflow and
        // magnitude stays as it is.
        if (magnitude > (UINT64_MAX - 9) / 10) {
            result.overflow = true;
        } else {
            magnitude = magnitude * 10 + (text[i] - u'0');
        }
    }
    // Masking to 63 bits keeps the negation below from overflowing; for "-5" magnitude is 5 and
    // value -5.
    result.overflow = result.overflow || magnitude > static_cast<std::uint64_t>(INT64_MAX);
    const auto value = static_cast<std::int64_t>(magnitude & INT64_MAX);
    result.value = negative ? -value : value;
    return result;
}

// "%d" scanning: the low 32 bits of the number read, as the runtime's scan gives them.
int ScanInt(const CStdStr& text) {
    const ScannedNumber number = ScanNumber(text);
    if (number.endOfInput) {
        throw E_INVALIDARG;
    }
    // Only the low 32 bits count: "4294967297" reads as 4294967297 and gives 1; text without
    // digits, such as "abc" or "-", gives 0.
    return number.hasDigits ? static_cast<int>(static_cast<std::uint32_t>(number.value)) : 0;
}

}  // namespace

int ToInt(const CStdStr& text) {
    return ScanInt(text);
}

LONG StringToLong(const CStdStr& text) {
    return ScanInt(text);
}

int StringToInt(const CStdStr& text) {
    const ScannedNumber number = ScanNumber(text);
    if (!number.hasDigits) {
        return 0;
    }
    // A stream saturates a number that does not fit.
    if (number.overflow || number.value > INT_MAX) {
        // The sign of value picks the bound: "3000000000" gives INT_MAX.
        return number.value < 0 ? INT_MIN : INT_MAX;
    }
    // Too far below the range: "-3000000000" gives INT_MIN.
    return number.value < INT_MIN ? INT_MIN : static_cast<int>(number.value);
}

CStdStr IntToWString(int value) {
    return FormatString(u"%d", value);
}

CStdStr LongToString(LONG value) {
    return FormatString(u"%ld", value);
}

CStdStr ToHex(DWORD value) {
    return FormatString(u"0x%08x", value);
}

std::string WideToAnsi(const CStdStr& text) {
    return platform::Utf16ToUtf8(std::u16string_view(text.c_str()));
}

std::vector<CStdStr> Tokenize(const CStdStr& text, const CStdStr& delimiters) {
    std::vector<CStdStr> tokens;
    // Runs of delimiters are skipped whole: "a,,b," cut at "," gives "a" and "b".
    std::size_t start = text.find_first_not_of(delimiters);
    while (start != std::u16string::npos) {
        const std::size_t end = text.find_first_of(delimiters, start);
        // With no delimiter left, npos as the count takes the rest of the text.
        tokens.emplace_back(text.substr(start, end == std::u16string::npos ? end : end - start));
        start = end == std::u16string::npos ? end : text.find_first_not_of(delimiters, end);
    }
    return tokens;
}

std::vector<CStdStr>& SplitString(const CStdStr& text, char16_t delimiter,
                                  std::vector<CStdStr>& output, int maximum) {
    if (text.empty()) {
        return output;
    }
    // A negative maximum appends nothing; elements already in output count toward the limit.
    const auto limit = static_cast<std::size_t>(maximum < 0 ? 0 : maximum);
    std::size_t start = 0;
    while (start < text.size() && output.size() < limit) {
        const std::size_t end = text.find(delimiter, start);
        output.emplace_back(text.substr(start, end == std::u16string::npos ? end : end - start));
        start = end == std::u16string::npos ? text.size() : end + 1;
    }
    // The loop stops once start reaches the end, so a trailing delimiter adds its empty last piece
    // here: "a,,b," gives "a", "", "b", "".
    if (output.size() < limit && text.back() == delimiter) {
        output.emplace_back();
    }
    return output;
}

CStdStr JoinStrings(const std::vector<CStdStr>& parts, const CStdStr& separator) {
    CStdStr joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The separator goes only between parts; an empty vector gives empty text.
        if (i > 0) {
            joined += separator;
        }
        joined += parts[i];
    }
    return joined;
}

CStdStr ReplaceCharsWithSpace(const CStdStr& text, const CStdStr& characters) {
    CStdStr copy(text.c_str());
    for (auto& c : copy) {
        if (characters.find(c) != std::u16string::npos) {
            c = u' ';
        }
    }
    return copy;
}

CStdStr GetFileNamePart(const CStdStr& path) {
    // Either separator counts; a path without one is returned whole.
    const std::size_t separator = path.find_last_of(u"\\/");
    return separator == std::u16string::npos ? path : CStdStr(path.substr(separator + 1));
}

CStdStr RemoveExtension(const CStdStr& fileName) {
    const std::size_t dot = fileName.rfind(u'.');
    return dot == std::u16string::npos ? fileName : CStdStr(fileName.substr(0, dot));
}

CStdStr FormatDateTimeShort(const SYSTEMTIME& time) {
    const platform::LocaleInfo& locale = platform::UserLocale();
    CStdStr result;
    std::u16string part;
    // Each part is added only when it formats, and the space follows only a formatted date.
    if (platform::FormatPicture(time, locale.shortDate, part)) {
        result += part;
        result += u" ";
    }
    if (platform::FormatPicture(time, locale.shortTime, part)) {
        result += part;
    }
    return result;
}
