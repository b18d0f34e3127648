#pragma once
// The filter's shared library as the stand-in host loads it: opened with dlopen and never
// closed (its once-per-process state cannot be set up twice in one process), the sync filter
// made through DllGetClassObject and its class factory, and DllCanUnloadNow asked at the end.

#include <memory>
#include <string>

#include "hostapi/ILSSyncFilter2.h"
#include "platform/com/Guid.h"

namespace synchost {

// The class id of the HPRM sync filter.
inline constexpr CLSID kHprmSyncFilterClass =
    platform::GuidOf("{6364D03E-4808-421C-93A0-02B588FC99AD}");

class FilterLibrary {
public:
    // The library beside the program when there is one, else `builtLibrary` (the build's).
    static std::string Locate(const std::string& programFolder, const std::string& builtLibrary);

    // Opens the library at `path`; null with `error` when it cannot, or lacks an export.
    static std::unique_ptr<FilterLibrary> Open(const std::string& path, std::string& error);

    // A new sync filter into *filter (held by the caller).
    HRESULT CreateFilter(ILSSyncFilter2Ptr& filter) const;
    // S_OK when the library holds no object or lock any more.
    HRESULT CanUnloadNow() const;

private:
    using GetClassObjectFunction = HRESULT(REFCLSID, REFIID, void**);
    using CanUnloadNowFunction = HRESULT();

    FilterLibrary(GetClassObjectFunction* getClassObject, CanUnloadNowFunction* canUnloadNow)
        : getClassObject_(getClassObject), canUnloadNow_(canUnloadNow) {}

    GetClassObjectFunction* getClassObject_;
    CanUnloadNowFunction* canUnloadNow_;
};

}  // namespace synchost
