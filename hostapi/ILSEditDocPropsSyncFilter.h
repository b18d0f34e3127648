#pragma once
// ILSEditDocPropsSyncFilter: the record id and revision of an item whose properties the user
// edits. Methods in slot order after IUnknown's.
//
// Raw methods and their throwing wrappers as hostapi/KIVOSyncBasicsLib.h describes.

#include "hostapi/ILSPropertyMap.h"
#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"

class ILSEditDocPropsSyncFilter;
LS_DECLARE_INTERFACE_ID(ILSEditDocPropsSyncFilter, "{7B5A320F-3D2C-4373-91CF-C0A1ED5F299C}");

class ILSEditDocPropsSyncFilter : public IUnknown {
public:
    virtual HRESULT raw_GetDocumentId(ILSPropertyMap* item, BSTR* documentId) = 0;
    virtual HRESULT raw_GetDocumentVersion(ILSPropertyMap* item, BSTR* version) = 0;

    _bstr_t GetDocumentId(ILSPropertyMap* item) {
        return platform::CallRaw(this, &ILSEditDocPropsSyncFilter::raw_GetDocumentId, item);
    }
    _bstr_t GetDocumentVersion(ILSPropertyMap* item) {
        return platform::CallRaw(this, &ILSEditDocPropsSyncFilter::raw_GetDocumentVersion, item);
    }

protected:
    ~ILSEditDocPropsSyncFilter() = default;

private:
    HRESULT Check(HRESULT hr) { return platform::RaiseOnFailure(hr, this); }
};

LS_SMARTPTR_TYPEDEF(ILSEditDocPropsSyncFilter);
