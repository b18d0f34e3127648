/*
 * Takes one lock of the module when constructed and releases it when destroyed.
 */
#include "platform/comserver/ModuleLock.h"

#include "platform/comserver/ComModule.h"

namespace platform {

ModuleLock::ModuleLock(ComModule& module) : module_(module) {
    module_.Lock();
}

ModuleLock::~ModuleLock() {
    module_.Unlock();
}

}  // namespace platform
