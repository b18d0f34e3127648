#pragma once
// The process-wide table of creatable classes: CLSID and ProgID to a factory. The platform's
// own classes (platform/BuiltInClasses.h) enter it before any other use of the table, so a
// class registered later under the same CLSID or ProgID (a test double) takes their place.

#include <functional>
#include <string_view>

#include "platform/com/Unknown.h"

namespace platform {

// Makes a new object and asks it for `iid`: S_OK with one reference for the caller in
// *object, or a failure with *object null.
using ClassFactory = std::function<HRESULT(REFIID iid, void** object)>;

class ClassTable {
public:
    // Enters the class, replacing an entry with the same CLSID; the ProgID (when not empty)
    // names this CLSID from now on, whatever it named before.
    static void Register(REFCLSID clsid, std::u16string_view progId, ClassFactory factory);
    // Removes the class and every ProgID that names it.
    static void Unregister(REFCLSID clsid);
    // The CLSID named by `progId`, A to Z in any case; false when none.
    static bool FindProgId(std::u16string_view progId, CLSID& clsid);
    // Runs the factory of `clsid` (outside the table's lock); REGDB_E_CLASSNOTREG when none.
    static HRESULT Create(REFCLSID clsid, REFIID iid, void** object);
};

}  // namespace platform
