#pragma once
// Text put between the double quotes of a JSON string in a request body that is built from a
// text template.

#include "CorvaneCommon/CStdStr.h"

// `text` as the content of a JSON string: a backslash before every double quote and
// backslash, "\b", "\f", "\n", "\r" and "\t" for those control characters and "\u00XX" (upper
// case hexadecimal) for the other characters below U+0020. Everything else stays as it is.
CStdStr EscapeJsonString(const CStdStr& text);
