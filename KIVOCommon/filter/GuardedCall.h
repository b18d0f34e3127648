#pragma once
// Runs the body of a COM method under the interface-boundary guard: an exception escaping
// `body` is logged by HandleInterfaceException under `function` and the caller's file and
// line, and becomes the method's HRESULT.
//
//   return GuardedCall("Class::Method", __FILE__, __LINE__, [&] { ...; return S_OK; });

#include "CorvaneCommon/InterfaceGuard.h"
#include "platform/WinTypes.h"

template <class Body>
HRESULT GuardedCall(const char* function, const char* file, int line, Body&& body) {
    try {
        return body();
    } catch (...) {
        return HandleInterfaceException(function, file, line, nullptr);
    }
}
