/*
 * Turns uri texts into 64-bit numbers and back, throwing E_INVALIDARG for texts that are not plain
 * decimals, and reads a record type's uri with a fallback to kNoRecordTypeUri.
 */
#include "KIVOHPRMSync/filter/RecordUri.h"

#include <limits>
#include <string>

#include "CorvaneCommon/LogMacros.h"

bool ParsePlainDecimal(const CStdStr& text, LONGLONG& value) {
    constexpr LONGLONG kMax = std::numeric_limits<LONGLONG>::max();
    if (text.empty()) {
        return false;
    }
    LONGLONG number = 0;
    for (const char16_t c : text) {
        const int digit = c - u'0';
        // A non-digit gives a digit outside 0 to 9. The overflow test runs before the multiply: at
        // number = max/10, a digit of 7 passes and reaches the maximum exactly, while 8 is
        // refused.
        if (digit < 0 || digit > 9 || number > (kMax - digit) / 10) {
            return false;
        }
        number = number * 10 + digit;
    }
    value = number;
    return true;
}

LONGLONG ParseRecordUri(const CStdStr& text) {
    LONGLONG uri = 0;
    if (!ParsePlainDecimal(text, uri)) {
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
        // Only an empty or all-blank text rethrows; a sign, a letter or an overflow becomes no
        // record type.
        if (CStdStr(text).Trim().empty()) {
            throw;
        }
        return kNoRecordTypeUri;
    }
}
