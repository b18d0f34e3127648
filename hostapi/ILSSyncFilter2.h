#pragma once
// ILSSyncFilter2: the filter's primary interface, ILSSyncFilter with six more methods in slot
// order; the filter's dispatch type information is that of this IID.
//
// Raw methods and their throwing wrappers as hostapi/KIVOSyncBasicsLib.h describes.
// The wrappers of the inherited methods carry ILSSyncFilter's IID.
//
// Arguments that the filter never reads are LONG.

#include "hostapi/ILSKIVOFieldSetInfo.h"
#include "hostapi/ILSSyncFilter.h"
#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"

class ILSSyncFilter2;
LS_DECLARE_INTERFACE_ID(ILSSyncFilter2, "{827F942F-240B-4D0D-88D8-A04A6B934CE1}");

class ILSSyncFilter2 : public ILSSyncFilter {
public:
    virtual HRESULT raw_SetCurrentProfileName(BSTR profileName) = 0;
    virtual HRESULT get_AllowsDuplicateNames(VARIANT_BOOL* allows) = 0;
    virtual HRESULT raw_NotImplemented(LONG unused1, LONG unused2) = 0;
    virtual HRESULT raw_StartSync(LONG unused1, ILSPropertyMap* repositoryMap, LONG unused2) = 0;
    virtual HRESULT raw_EndSync(LONG unused1, LONG unused2) = 0;
    // A new field set (null when the filter has none) with one reference for the caller.
    virtual HRESULT raw_GetFieldSetInfo(LONG unused, ILSKIVOFieldSetInfo** fieldSet) = 0;

    HRESULT SetCurrentProfileName(_bstr_t profileName) {
        return Check(raw_SetCurrentProfileName(profileName));
    }
    VARIANT_BOOL GetAllowsDuplicateNames() {
        return platform::CallRaw(this, &ILSSyncFilter2::get_AllowsDuplicateNames);
    }
    HRESULT NotImplemented(LONG unused1, LONG unused2) {
        return Check(raw_NotImplemented(unused1, unused2));
    }
    HRESULT StartSync(LONG unused1, ILSPropertyMap* repositoryMap, LONG unused2) {
        return Check(raw_StartSync(unused1, repositoryMap, unused2));
    }
    HRESULT EndSync(LONG unused1, LONG unused2) { return Check(raw_EndSync(unused1, unused2)); }
    ILSKIVOFieldSetInfoPtr GetFieldSetInfo(LONG unused) {
        return platform::CallRaw(this, &ILSSyncFilter2::raw_GetFieldSetInfo, unused);
    }

protected:
    ~ILSSyncFilter2() = default;

private:
    HRESULT Check(HRESULT hr) { return platform::RaiseOnFailure(hr, this); }
};

LS_SMARTPTR_TYPEDEF(ILSSyncFilter2);
