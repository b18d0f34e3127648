#pragma once
// Type libraries as data: a library's identity and version, its creatable classes and its dual
// interfaces with the names and dispatch ids of their members. A COM server compiles its own
// library in (platform/comserver/ComModule.h); other libraries are description files that
// ReadTypeLibraryFile reads, JSON of this form:
//
//   {"typelib": {"name": "ExampleLib", "libid": "{...}", "version": "1.0", "lcid": 0,
//                "coclasses": [{"name": "Example", "clsid": "{...}", "interface": "{...}"}],
//                "interfaces": [{"name": "IExample", "iid": "{...}",
//                                "members": [{"name": "Run", "dispid": 1}]}]}}
//
// "coclasses" and "members" may be left out; a property is one member.

#include <memory>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/com/Guid.h"
#include "platform/com/Unknown.h"

namespace platform {

struct DispatchMember {
    std::u16string name;
    DISPID id;
};

struct DispatchInterface {
    IID iid;
    std::u16string name;
    std::vector<DispatchMember> members;
};

struct CoClassInfo {
    CLSID clsid;
    std::u16string name;
    IID defaultInterface;
};

struct TypeLibrary {
    GUID libid;
    std::u16string name;
    WORD majorVersion;
    WORD minorVersion;
    LCID locale;
    std::vector<CoClassInfo> coclasses;
    std::vector<DispatchInterface> interfaces;

    // The interface of `iid`; null when the library has none.
    const DispatchInterface* FindInterface(REFIID iid) const;
};

// The library described by the file at `path`; null when it is missing or not a description.
std::shared_ptr<const TypeLibrary> ReadTypeLibraryFile(const std::u16string& path);

}  // namespace platform
