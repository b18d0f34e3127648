#include "KIVOHPRMSync/filter/RecordUri.h"

#include <limits>
#include <string>

#include "CorvaneCommon/LogMacros.h"

LONGLONG ParseRecordUri(const CStdStr& text) {
    constexpr LONGLONG kMax = std::numeric_limits<LONGLONG>::max();
    LONGLONG uri = 0;
    bool valid = !text.empty();
    for (const char16_t c : text) {
        const int digit = c - u'0';
        if (digit < 0 || digit > 9 || uri > (kMax - digit) / 10) {
            valid = false;
            break;
        }
        uri = uri * 10 + digit;
    }
    if (!valid) {
        LS_LOG_ERROR << "Invalid uri text: \"" << text << "\"";
        throw E_INVALIDARG;
    }
    return uri;
}

CStdStr RecordUriText(LONGLONG uri) {
    return CStdStr(std::to_string(uri));
}

LONGLONG ParseRecordTypeUri(const CStdStr& text) {
    if (text == u"-1") {
        return kNoRecordTypeUri;
    }
    try {
        return ParseRecordUri(text);
    } catch (HRESULT) {
        if (CStdStr(text).Trim().empty()) {
            throw;
        }
        return kNoRecordTypeUri;
    }
}
