/*
 * Finds type libraries by path. Libraries compiled into a module register themselves in a
 * process-wide list keyed by module path; any other path is read as a description file.
 * LoadRegisteredTypeLibrary first finds the path in the classes root's TypeLib entry for the
 * library and version.
 */
#include "platform/comserver/TypeLibraryLoader.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/comserver/ClassesRoot.h"
#include "platform/comserver/TypeLibraryRegistration.h"

namespace platform {
namespace {

struct EmbeddedLibraries {
    std::mutex lock;
    std::vector<const EmbeddedTypeLibrary*> entries;
};

EmbeddedLibraries& Embedded() {
    // A function-local static is built on first use, so the list exists whenever an
    // EmbeddedTypeLibrary registers, even during static initialization.
    static EmbeddedLibraries libraries;
    return libraries;
}

std::shared_ptr<const TypeLibrary> FindEmbedded(std::u16string_view path) {
    EmbeddedLibraries& embedded = Embedded();
    std::lock_guard guard(embedded.lock);
    for (const EmbeddedTypeLibrary* entry : embedded.entries) {
        // ModulePath is called anew on each lookup, under the list's lock.
        if (entry->ModulePath() == path) {
            return entry->Library();
        }
    }
    return nullptr;
}

}  // namespace

EmbeddedTypeLibrary::EmbeddedTypeLibrary(std::shared_ptr<const TypeLibrary> library,
                                         std::function<std::u16string()> modulePath)
    : library_(std::move(library)), modulePath_(std::move(modulePath)) {
    EmbeddedLibraries& embedded = Embedded();
    std::lock_guard guard(embedded.lock);
    embedded.entries.push_back(this);
}

EmbeddedTypeLibrary::~EmbeddedTypeLibrary() {
    EmbeddedLibraries& embedded = Embedded();
    std::lock_guard guard(embedded.lock);
    std::erase(embedded.entries, this);
}

HRESULT LoadTypeLibrary(std::u16string_view path, std::shared_ptr<const TypeLibrary>& library) {
    // An empty path loads nothing and gives TYPE_E_CANTLOADLIBRARY.
    library = path.empty() ? nullptr : FindEmbedded(path);
    if (library == nullptr && !path.empty()) {
        library = ReadTypeLibraryFile(std::u16string(path));
    }
    return library != nullptr ? S_OK : TYPE_E_CANTLOADLIBRARY;
}

HRESULT LoadRegisteredTypeLibrary(REFGUID libid, WORD major, WORD minor,
                                  std::shared_ptr<const TypeLibrary>& library) {
    library = nullptr;
    const std::optional<std::u16string> path =
        ReadClassesText(u"TypeLib\\" + GuidText(libid) + u"\\" +
                        TypeLibraryVersionText(major, minor) + u"\\0\\win32");
    if (!path) {
        return TYPE_E_LIBNOTREGISTERED;
    }
    std::shared_ptr<const TypeLibrary> loaded;
    const HRESULT hr = LoadTypeLibrary(*path, loaded);
    if (FAILED(hr)) {
        return hr;
    }
    // A path that leads to a different library or version counts as not registered, rather than as
    // a load failure.
    if (loaded->libid != libid || loaded->majorVersion != major || loaded->minorVersion != minor) {
        return TYPE_E_LIBNOTREGISTERED;
    }
    library = std::move(loaded);
    return S_OK;
}

}  // namespace platform
