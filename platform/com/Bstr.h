#pragma once
// BSTR: a length-prefixed, NUL-terminated UTF-16 string. The 32-bit prefix before the first
// character holds the length in bytes; embedded NULs are kept. A null BSTR reads as empty.

#include "platform/WinTypes.h"

using BSTR = OLECHAR*;

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
BSTR SysAllocStringByteLen(const char* bytes, UINT byteLength);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);
void SysFreeString(BSTR text);
