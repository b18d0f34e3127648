/*
 * Finds the filter's library and loads it. Locate prefers a copy beside the program over the
 * build's copy. Open loads the library with dlopen and resolves its two exports. CreateFilter asks
 * the class object for a class factory and has the factory make the filter. CanUnloadNow passes
 * the library's own answer through.
 */
#include "synchost/FilterLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include "platform/com/IClassFactory.h"

namespace synchost {
namespace {

constexpr char kLibraryName[] = "libKIVOHPRMSync.so";

}  // namespace

std::string FilterLibrary::Locate(const std::string& programFolder,
                                  const std::string& builtLibrary) {
    const std::string beside = programFolder + "/" + kLibraryName;
    // F_OK checks only that something exists there. If a file beside the program fails to load,
    // Open fails rather than falling back to the build's copy.
    return ::access(beside.c_str(), F_OK) == 0 ? beside : builtLibrary;
}

std::unique_ptr<FilterLibrary> FilterLibrary::Open(const std::string& path, std::string& error) {
    // Never closed: see the header.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = ::dlerror();
        return nullptr;
    }
    auto* getClassObject =
        reinterpret_cast<GetClassObjectFunction*>(::dlsym(handle, "DllGetClassObject"));
    auto* canUnloadNow =
        reinterpret_cast<CanUnloadNowFunction*>(::dlsym(handle, "DllCanUnloadNow"));
    // The handle stays open on this path too.
    if (getClassObject == nullptr || canUnloadNow == nullptr) {
        error = path + " lacks DllGetClassObject or DllCanUnloadNow";
        return nullptr;
    }
    return std::unique_ptr<FilterLibrary>(new FilterLibrary(getClassObject, canUnloadNow));
}

HRESULT FilterLibrary::CreateFilter(ILSSyncFilter2Ptr& filter) const {
    IClassFactoryPtr factory;
    // The factory is needed only for the one CreateInstance below. The null outer object means no
    // aggregation.
    if (const HRESULT hr = getClassObject_(kHprmSyncFilterClass, uuidof<IClassFactory>(),
                                           reinterpret_cast<void**>(&factory));
        FAILED(hr)) {
        return hr;
    }
    return factory->CreateInstance(nullptr, uuidof<ILSSyncFilter2>(),
                                   reinterpret_cast<void**>(&filter));
}

HRESULT FilterLibrary::CanUnloadNow() const {
    return canUnloadNow_();
}

}  // namespace synchost
