#pragma once
// ILSNeedsShutdownInfo: the host hands the filter its shutdown informer. Methods in slot order
// after IUnknown's.
//
// Raw methods and their throwing wrappers as hostapi/KIVOSyncBasicsLib.h describes.

#include "hostapi/ILSShutdownInformer.h"
#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"

class ILSNeedsShutdownInfo;
LS_DECLARE_INTERFACE_ID(ILSNeedsShutdownInfo, "{1E9C45C7-805E-4603-ACA4-01224CE9DF88}");

class ILSNeedsShutdownInfo : public IUnknown {
public:
    virtual HRESULT get_pShutdownInformer(ILSShutdownInformer** informer) = 0;
    virtual HRESULT put_pShutdownInformer(ILSShutdownInformer* informer) = 0;

    ILSShutdownInformerPtr GetpShutdownInformer() {
        return platform::CallRaw(this, &ILSNeedsShutdownInfo::get_pShutdownInformer);
    }
    HRESULT PutpShutdownInformer(ILSShutdownInformer* informer) {
        return Check(put_pShutdownInformer(informer));
    }

protected:
    ~ILSNeedsShutdownInfo() = default;

private:
    HRESULT Check(HRESULT hr) { return platform::RaiseOnFailure(hr, this); }
};

LS_SMARTPTR_TYPEDEF(ILSNeedsShutdownInfo);
