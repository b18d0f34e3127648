#pragma once
// Uris of the repository: 64-bit numbers, written as plain decimals (digits only, no sign,
// no blanks), so that texts compare exactly. Every uri text that comes from a map, a setting
// or a location is read with ParseRecordUri before it goes into a request.

#include "CorvaneCommon/CStdStr.h"
#include "platform/WinTypes.h"

// The number that `text` writes when it is one or more decimal digits within 64 bits (no
// sign, no blanks); false for any other text, `value` then unchanged.
bool ParsePlainDecimal(const CStdStr& text, LONGLONG& value);
// The uri that `text` writes: one or more decimal digits within 64 bits. Any other text (a
// sign, a blank, a letter, an overflow, empty) is an error line naming the text, and
// E_INVALIDARG thrown as a bare HRESULT.
LONGLONG ParseRecordUri(const CStdStr& text);
// The decimal text of `uri`.
CStdStr RecordUriText(LONGLONG uri);

// The record type that a folder's "KIVO.RecordType" names. The listing writes "-1" for a
// record without one.
inline constexpr LONGLONG kNoRecordTypeUri = -1;  // no record type has it
// The uri of a plain decimal text; kNoRecordTypeUri for "-1", and, after ParseRecordUri's
// error line, for any other text that is not a plain decimal. An empty or blank text throws
// E_INVALIDARG as a bare HRESULT after that error line.
LONGLONG ParseRecordTypeUri(const CStdStr& text);
