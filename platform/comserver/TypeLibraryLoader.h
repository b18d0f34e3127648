#pragma once
// Loading type libraries. The library of a file is the one compiled into the loaded module of
// that path (EmbeddedTypeLibrary), else the description file at that path
// (ReadTypeLibraryFile). A registered library is found through its "0\win32" key
// (TypeLibraryRegistration.h), the user's classes before the machine's.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/WinTypes.h"
#include "platform/comserver/TypeLibrary.h"

namespace platform {

// While it lives, `library` is the library of the module whose path `modulePath` gives at the
// time of a lookup.
class EmbeddedTypeLibrary {
public:
    EmbeddedTypeLibrary(std::shared_ptr<const TypeLibrary> library,
                        std::function<std::u16string()> modulePath);
    ~EmbeddedTypeLibrary();
    EmbeddedTypeLibrary(const EmbeddedTypeLibrary&) = delete;
    EmbeddedTypeLibrary& operator=(const EmbeddedTypeLibrary&) = delete;

    const std::shared_ptr<const TypeLibrary>& Library() const { return library_; }
    std::u16string ModulePath() const { return modulePath_(); }

private:
    std::shared_ptr<const TypeLibrary> library_;
    std::function<std::u16string()> modulePath_;
};

// The library of the file at `path`. S_OK; TYPE_E_CANTLOADLIBRARY when the path has none.
HRESULT LoadTypeLibrary(std::u16string_view path, std::shared_ptr<const TypeLibrary>& library);

// The library registered under `libid` and exactly that version. S_OK;
// TYPE_E_LIBNOTREGISTERED when it is not registered, or its file holds another library;
// TYPE_E_CANTLOADLIBRARY when its file cannot be loaded.
HRESULT LoadRegisteredTypeLibrary(REFGUID libid, WORD major, WORD minor,
                                  std::shared_ptr<const TypeLibrary>& library);

}  // namespace platform
