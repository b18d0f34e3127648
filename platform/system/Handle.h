#pragma once
// HANDLE: a reference to an object of the platform layer (an open file). A HANDLE is the
// address of a platform::KernelObject; CloseHandle deletes that object. INVALID_HANDLE_VALUE
// is what a failed open returns.

#include <cstdint>
#include <memory>

#include "platform/WinTypes.h"

using HANDLE = void*;

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))

namespace platform {

class KernelObject {
public:
    virtual ~KernelObject() = default;
};

// The handle of `object`, which belongs to the handle until CloseHandle.
HANDLE MakeHandle(std::unique_ptr<KernelObject> object);
// The object behind `handle` if it is of type T; null (with ERROR_INVALID_HANDLE as the
// thread's last error) for a null, invalid or other handle.
template <class T>
T* HandleObject(HANDLE handle);

}  // namespace platform

// Deletes the object. FALSE with ERROR_INVALID_HANDLE for a null or invalid handle.
BOOL CloseHandle(HANDLE handle);

namespace platform {

void SetInvalidHandleError();

template <class T>
T* HandleObject(HANDLE handle) {
    T* object = nullptr;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        object = dynamic_cast<T*>(static_cast<KernelObject*>(handle));
    }
    if (object == nullptr) {
        SetInvalidHandleError();
    }
    return object;
}

}  // namespace platform
