#pragma once
// Keeps credentials out of the logs: the values of the reply and request headers that carry
// cookies or authentication are replaced before a header block is written to a log.

#include <string_view>

#include "CorvaneCommon/CStdStr.h"

// `block` ("Name: value" lines ending in CR LF or LF) with the values of Set-Cookie,
// Set-Cookie2, WWW-Authenticate, Authorization and Proxy-Authenticate (names in any case)
// replaced by "[redacted]"; continuation lines of such a header are dropped. Every other
// line is kept as it is.
CStdStr RedactSensitiveHeaders(const CStdStr& block);
// True for the names of those headers (any case; trailing white space ignored).
bool IsSensitiveHeaderName(std::u16string_view name);
// The text that stands in for a sensitive header's value.
inline constexpr const char16_t* kRedactedHeaderValue = u"[redacted]";
