#pragma once
// The guard at every COM boundary: called from a catch-all handler, it maps the exception
// being handled to an HRESULT, logs it under the error switch and optionally gives its text.
//
//   try { ... } catch (...) {
//       return HandleInterfaceException("Class::Method", __FILE__, __LINE__, nullptr);
//   }

#include "CorvaneCommon/CStdStr.h"
#include "platform/WinTypes.h"

HRESULT HandleInterfaceException(const char* function, const char* file, int line,
                                 CStdStr* errorText);
