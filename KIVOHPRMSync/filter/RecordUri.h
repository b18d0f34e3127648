#pragma once
// Uris of the repository: 64-bit numbers, written as plain decimals (digits only, no sign,
// no blanks), so that texts compare exactly. Every uri text that comes from a map, a setting
// or a location is read with ParseRecordUri before it goes into a request.

#include "CorvaneCommon/CStdStr.h"
#include "platform/WinTypes.h"

// The uri that `text` writes: one or more decimal digits within 64 bits. Any other text (a
// sign, a blank, a letter, an overflow, empty) is an error line naming the text, and
// E_INVALIDARG thrown as a bare HRESULT.
LONGLONG ParseRecordUri(const CStdStr& text);
// True, with `uri` set, when `text` is such a uri text; false (and nothing logged) otherwise.
bool TryParseRecordUri(const CStdStr& text, LONGLONG& uri);
// The decimal text of `uri`.
CStdStr RecordUriText(LONGLONG uri);
