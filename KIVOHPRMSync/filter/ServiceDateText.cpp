#include "KIVOHPRMSync/filter/ServiceDateText.h"

#include <algorithm>
#include <string_view>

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
    if (rest.ends_with(u'Z')) {
        rest.remove_suffix(1);
    }
    fraction = {};
    if (rest.empty()) {
        return true;
    }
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
    key.append(kFractionDigits - std::min(fraction.size(), kFractionDigits), u'0');
    return CStdStr(key);
}
