/*
 * Checks the shape of ServiceAPI date texts and re-forms them, and turns an HTTP Date header into
 * the same sortable key. SplitDate is the one parser for both service forms: DateBoundText keeps
 * its whole seconds, and DateOrderKey adds a fixed seven-digit fraction. SplitDate checks only the
 * digit positions, not the ranges of the field values.
 */
#include "KIVOHPRMSync/filter/ServiceDateText.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/text/CodePage.h"

namespace {

constexpr size_t kSecondsWidth = 19;   // "YYYY-MM-DDTHH:MM:SS"
constexpr size_t kFractionDigits = 7;  // the ServiceAPI's precision

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The whole seconds and the fraction digits (none when absent) of a date text; false when it
// is not "YYYY-MM-DDTHH:MM:SS", optionally "." and one or more digits, optionally "Z".
bool SplitDate(std::u16string_view text, std::u16string_view& seconds,
               std::u16string_view& fraction) {
    // Each '0' of the pattern stands for any digit; every other character must match exactly.
    constexpr std::u16string_view kPattern = u"0000-00-00T00:00:00";
    if (text.size() < kSecondsWidth) {
        return false;
    }
    for (size_t i = 0; i < kSecondsWidth; ++i) {
        if (kPattern[i] == u'0' ? !IsDigit(text[i]) : text[i] != kPattern[i]) {
            return false;
        }
    }
    seconds = text.substr(0, kSecondsWidth);
    std::u16string_view rest = text.substr(kSecondsWidth);
    // The 'Z' is removed before the fraction is read, so both "...:00Z" and "...:00.5Z" pass; a
    // 'Z' anywhere else fails the digit check.
    if (rest.ends_with(u'Z')) {
        rest.remove_suffix(1);
    }
    fraction = {};
    if (rest.empty()) {
        return true;
    }
    // A lone "." with no digits after it is refused.
    if (rest.front() != u'.' || rest.size() < 2) {
        return false;
    }
    rest.remove_prefix(1);
    for (const char16_t c : rest) {
        if (!IsDigit(c)) {
            return false;
        }
    }
    fraction = rest;
    return true;
}

}  // namespace

CStdStr DateBoundText(const CStdStr& text) {
    std::u16string_view seconds;
    std::u16string_view fraction;
    return SplitDate(text, seconds, fraction) ? CStdStr(std::u16string(seconds)) : CStdStr();
}

CStdStr DateOrderKey(const CStdStr& text) {
    std::u16string_view seconds;
    std::u16string_view fraction;
    if (!SplitDate(text, seconds, fraction)) {
        return CStdStr();
    }
    std::u16string key(seconds);
    key += u'.';
    key += fraction.substr(0, kFractionDigits);
    // Padding gives every key the same length, so text order follows time: a fraction "12" gives
    // ".1200000", and nine digits are cut to seven.
    key.append(kFractionDigits - std::min(fraction.size(), kFractionDigits), u'0');
    return CStdStr(key);
}

CStdStr HttpDateOrderKey(const CStdStr& header, int secondsEarlier) {
    static constexpr std::array<std::string_view, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::string text = platform::Utf16ToUtf8(header);
    std::tm parts{};
    char weekday[4] = {};
    char month[4] = {};
    char zone[4] = {};
    int consumed = 0;
    // %n records how many characters were read, so any text after the zone fails the header. The
    // three-character widths keep the fields within their four-byte buffers.
    if (std::sscanf(text.c_str(), "%3s, %2d %3s %4d %2d:%2d:%2d %3s%n", weekday, &parts.tm_mday,
                    month, &parts.tm_year, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, zone,
                    &consumed) != 8 ||
        static_cast<size_t>(consumed) != text.size() || std::string_view(zone) != "GMT") {
        return CStdStr();
    }
    const auto found = std::find(kMonths.begin(), kMonths.end(), std::string_view(month));
    if (found == kMonths.end() || parts.tm_mday < 1 || parts.tm_mday > 31 || parts.tm_hour > 23 ||
        parts.tm_min > 59 || parts.tm_sec > 60) {
        return CStdStr();
    }
    parts.tm_mon = static_cast<int>(found - kMonths.begin());
    parts.tm_year -= 1900;
    // The header is read as UTC and then moved back: 08:49:37 less 5 seconds gives
    // 1994-11-06T08:49:32.0000000.
    const std::time_t moment = ::timegm(&parts) - secondsEarlier;
    std::tm earlier{};
    char key[40];
    if (::gmtime_r(&moment, &earlier) == nullptr ||
        std::strftime(key, sizeof key, "%Y-%m-%dT%H:%M:%S.0000000", &earlier) == 0) {
        return CStdStr();
    }
    return CStdStr(platform::Utf8ToUtf16(key));
}
