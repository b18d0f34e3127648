#pragma once
// OLE Automation conversions of VARIANT values and of texts to numbers.
//
// Texts are read in a locale of platform/Locale.h: numbers as platform/NumberText.h
// describes (no currency symbol, no thousands grouping rules), dates as platform/DateText.h
// describes. Failures: DISP_E_TYPEMISMATCH for a text that is no number or date,
// DISP_E_OVERFLOW for a value beyond the target's range, E_INVALIDARG for a null pointer or
// an unknown locale id. Flags are accepted and not read.

#include "platform/WinTypes.h"
#include "platform/com/Variant.h"
#include "platform/text/Locale.h"

// Converts `source` to type `vt` into `destination`, which may be `source` itself. Supported:
// any type to itself (a copy); VT_EMPTY, VT_I2, VT_I4, VT_UI1, VT_R8, VT_DATE, VT_BOOL, VT_CY
// and VT_BSTR (a number, or for VT_DATE a date, in the user's locale) to VT_R8 and VT_DATE;
// other pairs DISP_E_TYPEMISMATCH. A DATE must lie in the years 100 to 9999
// (DISP_E_OVERFLOW). On failure `destination` is unchanged.
HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, USHORT flags, VARTYPE vt);

HRESULT VarR8FromStr(const OLECHAR* text, LCID lcid, ULONG flags, double* value);
// The amount in ten-thousandths, halves rounded to even.
HRESULT VarCyFromStr(const OLECHAR* text, LCID lcid, ULONG flags, CY* value);
