#pragma once
// Keeps the user-info of URLs ("user:password@" after "scheme://") out of what is logged or
// recorded: it is replaced by "[redacted]".

#include <string>
#include <string_view>

#include "CorvaneCommon/CStdStr.h"

// The text that stands in for a secret.
inline constexpr const char16_t* kRedactedHeaderValue = u"[redacted]";

// `url` with the user-info of its authority (up to the last "@" before the first "/", "?" or
// "#" after "scheme://") replaced; a text without one is returned as it is.
CStdStr RedactUrlUserInfo(const CStdStr& url);
// `text` (UTF-8, such as a log line) with the user-info of every URL in it replaced. A URL's
// authority ends, in running text, also at white space, a control character or one of
// "<>\"\\`{}|^", none of which a URL holds as it stands.
std::string RedactUrlUserInfoInText(std::string_view text);
