#pragma once
// Keeps credentials out of the logs: the values of the reply and request headers that carry
// cookies or authentication are replaced before a header block is written to a log.

#include "CorvaneCommon/CStdStr.h"

// `block` ("Name: value" lines ending in CR LF or LF) with the values of Set-Cookie,
// Set-Cookie2, WWW-Authenticate, Authorization and Proxy-Authenticate (names in any case)
// replaced by "[redacted]"; continuation lines of such a header are dropped. Every other
// line is kept as it is.
CStdStr RedactSensitiveHeaders(const CStdStr& block);
