// The field set of the filter: handed to the host, and cached for writing item fields.

#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/filter/GuardedCall.h"
#include "KIVOCommon/filter/LSBaseFileSyncFilter.h"
#include "platform/com/ComError.h"

// The LONG argument is ignored; the work is GetFieldSetInfoInternal's, inside GuardedCall.
HRESULT LSBaseFileSyncFilter::raw_GetFieldSetInfo(LONG /*unused*/, ILSKIVOFieldSetInfo** fieldSet) {
    return GuardedCall("LSBaseFileSyncFilter::raw_GetFieldSetInfo", __FILE__, __LINE__,
                       [&] { return GetFieldSetInfoInternal(fieldSet); });
}

// The field set is rebuilt only when the cache is not keyed to this repository and folder map
// pair; otherwise the cached one is handed out again.
void LSBaseFileSyncFilter::GetFieldSetInfoOrThrow(FieldSetCacheEntry& cache,
                                                  ILSKIVOFieldSetInfo** out,
                                                  ILSPropertyMap* repositoryMap,
                                                  ILSPropertyMap* folderMap,
                                                  const FieldSetGetter& getter) {
    if (out == nullptr) {
        _com_issue_error(E_POINTER);
    }
    if (!cache.Matches(repositoryMap, folderMap)) {
        // The keys are cleared before the getter runs, so a throw below leaves the cache unkeyed
        // and the next call rebuilds it.
        cache.ClearKeys();
        ILSKIVOFieldSetInfo* created = nullptr;
        const HRESULT hr = getter(&created);
        // Passing false attaches the getter's reference instead of adding a second one.
        ILSKIVOFieldSetInfoPtr fieldSet(created, false);
        // E_INVALIDARG is tolerated: the possibly null result is cached but left unkeyed, so the
        // next call tries again.
        if (FAILED(hr) && hr != E_INVALIDARG) {
            LS_LOG_ERROR << "GetFieldSetInfoInternal failed with error :" << LogHr(hr);
            throw hr;
        }
        cache.fieldSet = fieldSet;
        if (SUCCEEDED(hr)) {
            if (!cache.fieldSet) {
                _com_issue_error(E_POINTER);
            }
            const HRESULT init =
                cache.fieldSet->raw_initializeFromReposWithAllFields(repositoryMap, folderMap);
            if (FAILED(init)) {
                _com_issue_errorex(init, cache.fieldSet, uuidof<ILSKIVOFieldSetInfo>());
            }
            // The keys are set only after initialization succeeded, so a failed init is never
            // reused.
            cache.repositoryMap = repositoryMap;
            cache.folderMap = folderMap;
            cache.keyed = true;
        }
    }
    // The copy adds a reference that Detach gives to the caller, while the cache keeps its own.
    ILSKIVOFieldSetInfoPtr handedOut = cache.fieldSet;
    *out = handedOut.Detach();
}
