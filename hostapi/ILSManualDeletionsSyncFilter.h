#pragma once
// ILSManualDeletionsSyncFilter: the host asks the filter which of its elements are gone from
// the server. Methods in slot order after IUnknown's.
//
// Raw methods and their throwing wrappers as hostapi/KIVOSyncBasicsLib.h describes.

#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"

class ILSManualDeletionsSyncFilter;
LS_DECLARE_INTERFACE_ID(ILSManualDeletionsSyncFilter, "{73B96C90-90C0-420B-A0AC-5E5C82D14123}");

class ILSManualDeletionsSyncFilter : public IUnknown {
public:
    virtual HRESULT raw_GetKeyPropertyTag(BSTR* propertyName) = 0;
    // S_OK: deleted; S_FALSE: still there.
    virtual HRESULT raw_IsDeleted(BSTR key, LONG isFolder) = 0;

    _bstr_t GetKeyPropertyTag() {
        return platform::CallRaw(this, &ILSManualDeletionsSyncFilter::raw_GetKeyPropertyTag);
    }
    HRESULT IsDeleted(_bstr_t key, LONG isFolder) { return Check(raw_IsDeleted(key, isFolder)); }

protected:
    ~ILSManualDeletionsSyncFilter() = default;

private:
    HRESULT Check(HRESULT hr) { return platform::RaiseOnFailure(hr, this); }
};

LS_SMARTPTR_TYPEDEF(ILSManualDeletionsSyncFilter);
