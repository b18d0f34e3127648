/*
 * Loads either resource library through one shared routine, which finds the file via the folder
 * setting, maps it for resource reading only, logs each failure and turns any exception into a
 * null handle.
 */
#include "CorvaneCommon/ResourceLibraries.h"

#include "CorvaneCommon/InterfaceGuard.h"
#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "platform/LastError.h"

namespace {

// Per-library texts: the name given to the exception handler, the file's base name and the message
// for a missing file.
struct LibraryKind {
    const char* function;
    const char16_t* baseName;
    const char* noPathMessage;
};

constexpr LibraryKind kCommon{"LoadUsersCommonResources", u"KIVOCommonResources32",
                              "Failed loading common resources dll - no path found"};
constexpr LibraryKind kBrand{"LoadBrandResources", u"KIVOBrandResources32",
                             "Failed loading brand resources dll - no path found"};

HMODULE LoadResourceLibrary(const LibraryKind& kind, const CStdStr& directorySetting) {
    try {
        const CStdStr path =
            LSSetting::FindResourceFile(kind.baseName, u"dll", true, directorySetting);
        if (path.empty()) {
            LS_LOG_ERROR << kind.noPathMessage;
            return nullptr;
        }
        // Mapped as a data file and image resource, so its resources can be read while none of its
        // code runs.
        HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        if (module == nullptr) {
            // Only the common library's failure line carries the system error code.
            if (&kind == &kCommon) {
                LS_LOG_ERROR << "Failed loading common resources dll:" << GetLastError() << " "
                             << path;
            } else {
                LS_LOG_ERROR << "Failed loading brand resources dll " << path;
            }
        }
        return module;
    } catch (...) {
        HandleInterfaceException(kind.function, __FILE__, __LINE__, nullptr);
        return nullptr;
    }
}

}  // namespace

HMODULE LoadUsersCommonResources(const CStdStr& directorySetting) {
    return LoadResourceLibrary(kCommon, directorySetting);
}

HMODULE LoadBrandResources(const CStdStr& directorySetting) {
    return LoadResourceLibrary(kBrand, directorySetting);
}
