#pragma once
// What the thin wrappers of a type-library import do beside each raw method: call it, throw a
// failure as _com_error with the interface's IID (taking the thread's error information), and
// hand back the out value in an owner.
//
//     LONG get_Count() { return platform::CallRaw(this, &IExample::raw_get_Count); }
//     _bstr_t get_Name(LONG index) {
//         return platform::CallRaw(this, &IExample::raw_get_Name, index);
//     }

#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/BstrT.h"
#include "platform/com/ComError.h"
#include "platform/com/ComPtr.h"

namespace platform {

// `hr` of a call on `object` through interface I; a failure is thrown as _com_error.
template <class I>
HRESULT RaiseOnFailure(HRESULT hr, I* object) {
    if (FAILED(hr)) {
        _com_issue_errorex(hr, object, uuidof<I>());
    }
    return hr;
}

// Owners of out values: a BSTR in a _bstr_t, an interface in a _com_ptr_t, both taking the
// callee's allocation over; other values as they are.
inline _bstr_t HoldOut(BSTR value) {
    return _bstr_t(value, false);
}
template <class Q>
requires std::is_base_of_v<IUnknown, Q> _com_ptr_t<Q> HoldOut(Q* value) {
    return _com_ptr_t<Q>(value, false);
}
template <class T>
T HoldOut(T value) {
    return value;
}

// Calls `raw` with `args` and the address of its last (out) parameter; returns the out value
// in its owner.
template <class I, class... Params, class... Args>
auto CallRaw(I* object, HRESULT (I::*raw)(Params...), Args&&... args) {
    using OutPointer = std::tuple_element_t<sizeof...(Params) - 1, std::tuple<Params...>>;
    std::remove_pointer_t<OutPointer> out{};
    RaiseOnFailure((object->*raw)(std::forward<Args>(args)..., &out), object);
    return HoldOut(out);
}

}  // namespace platform
