#pragma once
// The braced upper-case text of a GUID, as StringFromGUID2 prints it.

#include "CorvaneCommon/CStdStr.h"
#include "platform/com/Guid.h"

// Throws E_INVALIDARG as a bare HRESULT when the text cannot be made.
CStdStr GuidToString(const GUID& guid);
