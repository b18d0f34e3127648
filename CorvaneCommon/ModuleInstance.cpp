/*
 * Gives a writable reference, initially the main executable's handle.
 */
#include "CorvaneCommon/ModuleInstance.h"

HINSTANCE& GetModuleInstanceHandle() {
    static HINSTANCE instance = GetModuleHandleW(nullptr);
    return instance;
}
