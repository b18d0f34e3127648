#pragma once
// The User-Agent text that the HTTP layer sends.

#include "CorvaneCommon/CStdStr.h"

// Formed once per process: string resource 6247 with the program's version text in place of
// its "%s", when "KIVO.UseKIVOUserAgent" (default 1) is not 0; else empty.
CStdStr GetUserAgent();

// `format` with `version` in place of its one "%s" ("%%" gives "%"). Empty, and logged, when
// the format holds any other conversion or more than one "%s".
CStdStr FormatUserAgent(const CStdStr& format, const CStdStr& version);
