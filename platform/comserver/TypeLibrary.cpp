/*
 * Finds a library's dual interface by IID with a linear scan; the first match wins.
 */
#include "platform/comserver/TypeLibrary.h"

namespace platform {

const DispatchInterface* TypeLibrary::FindInterface(REFIID iid) const {
    for (const DispatchInterface& candidate : interfaces) {
        if (candidate.iid == iid) {
            return &candidate;
        }
    }
    return nullptr;
}

}  // namespace platform
