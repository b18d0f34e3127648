#pragma once
// Registration of type libraries under the classes root. Registering `library` for the file
// at `path` writes, with V its version as "<major>.<minor>" in hexadecimal:
//
//   TypeLib\{LIBID}\V            the library's name
//   TypeLib\{LIBID}\V\FLAGS      "0"
//   TypeLib\{LIBID}\V\HELPDIR    the folder of `path`
//   TypeLib\{LIBID}\V\0\win32    `path`, which loading follows (TypeLibraryLoader.h)
//   Interface\{IID}              per dual interface: its name; ProxyStubClsid and
//                                ProxyStubClsid32 the automation marshaler's class; TypeLib
//                                the LIBID, with the value "Version" V
//
// replacing what an earlier registration of that version left. Unregistering removes the
// version's key and the interfaces' keys, and the library's key when no other version is left.

#include <string>
#include <string_view>

#include "platform/WinTypes.h"
#include "platform/comserver/ClassesRoot.h"
#include "platform/comserver/TypeLibrary.h"

namespace platform {

// S_OK, or the HRESULT of the registry error.
HRESULT RegisterTypeLibrary(const TypeLibrary& library, std::u16string_view path,
                            RegistrationScope scope);
HRESULT UnregisterTypeLibrary(const TypeLibrary& library, RegistrationScope scope);

// "{8582AD21-93EB-4F56-ABE6-89BC0565FCC4}": the braced upper-case text of a GUID.
std::u16string GuidText(REFGUID guid);
// The key name of a library version: "<major>.<minor>" in hexadecimal ("1.0", "a.1f").
std::u16string TypeLibraryVersionText(WORD major, WORD minor);

}  // namespace platform
