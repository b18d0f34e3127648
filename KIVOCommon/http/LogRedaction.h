#pragma once
// Keeps credentials out of the logs and the recordings: the values of headers that carry
// cookies, tokens or authentication. (The user-info of URLs: platform/net/UrlUserInfo.h; every
// log line is written without it.)

#include <string_view>

#include "CorvaneCommon/CStdStr.h"

// The text that stands in for a secret.
inline constexpr const char16_t* kRedactedHeaderValue = u"[redacted]";

// `block` ("Name: value" lines ending in CR LF or LF) with the values of the sensitive
// headers (IsSensitiveHeaderName) replaced by "[redacted]"; continuation lines of such a
// header are dropped. Every other line is kept as it is.
CStdStr RedactSensitiveHeaders(const CStdStr& block);
// True for a header whose name (any case; trailing white space ignored) contains "auth",
// "token", "cookie", "session" or "secret", except "WWW-Authenticate", whose challenges stay
// readable.
bool IsSensitiveHeaderName(std::u16string_view name);
