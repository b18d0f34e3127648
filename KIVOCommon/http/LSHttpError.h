#pragma once
// The one value in which every HTTP failure travels: status, text, the reply's Retry-After
// seconds and, for a JSON reply, its body. Thrown by value, caught by reference; not a
// standard exception.

#include "CorvaneCommon/CStdStr.h"
#include "platform/WinTypes.h"

class LSHttpError {
public:
    LSHttpError(LONG status, const CStdStr& message);
    LSHttpError(LONG status, const CStdStr& message, const CStdStr& responseBody,
                LONG retryAfterSeconds);
    LSHttpError(const LSHttpError&) = default;
    LSHttpError(LSHttpError&&) noexcept = default;
    LSHttpError& operator=(const LSHttpError&) = default;
    LSHttpError& operator=(LSHttpError&&) noexcept = default;

    // "message (status)", with an explanation of the status on a second line when known.
    CStdStr GetDisplayText() const;
    // An explanation of the status from the string resources, or empty.
    CStdStr GetFriendlyText() const;
    // "status<TAB>message", the form of the recording files.
    CStdStr ToString() const;
    // Reads the form of ToString; a text without a tab throws E_INVALIDARG.
    static LSHttpError FromString(const CStdStr& text);

    LONG status;
    CStdStr message;
    LONG retryAfterSeconds;
    CStdStr responseBody;
};
