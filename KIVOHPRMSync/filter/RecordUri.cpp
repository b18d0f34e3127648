#include "KIVOHPRMSync/filter/RecordUri.h"

#include <limits>
#include <string>

#include "CorvaneCommon/LogMacros.h"

LONGLONG ParseRecordUri(const CStdStr& text) {
    LONGLONG uri = 0;
    if (!TryParseRecordUri(text, uri)) {
        LS_LOG_ERROR << "Invalid uri text: \"" << text << "\"";
        throw E_INVALIDARG;
    }
    return uri;
}

bool TryParseRecordUri(const CStdStr& text, LONGLONG& uri) {
    constexpr LONGLONG kMax = std::numeric_limits<LONGLONG>::max();
    if (text.empty()) {
        return false;
    }
    LONGLONG value = 0;
    for (const char16_t c : text) {
        const int digit = c - u'0';
        if (digit < 0 || digit > 9 || value > (kMax - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    uri = value;
    return true;
}

CStdStr RecordUriText(LONGLONG uri) {
    return CStdStr(std::to_string(uri));
}
