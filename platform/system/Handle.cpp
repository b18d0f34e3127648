/*
 * Turns owned platform objects into HANDLE values and back: MakeHandle gives the object to the
 * handle, and CloseHandle finds it through HandleObject and deletes it.
 */
#include "platform/system/Handle.h"

#include "platform/LastError.h"

namespace platform {

HANDLE MakeHandle(std::unique_ptr<KernelObject> object) {
    // release() ends the unique_ptr's ownership, so the object lives until CloseHandle deletes it.
    return static_cast<HANDLE>(object.release());
}

void SetInvalidHandleError() {
    SetLastError(ERROR_INVALID_HANDLE);
}

}  // namespace platform

BOOL CloseHandle(HANDLE handle) {
    auto* object = platform::HandleObject<platform::KernelObject>(handle);
    if (object == nullptr) {
        return FALSE;
    }
    delete object;
    return TRUE;
}
