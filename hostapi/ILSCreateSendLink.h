#pragma once
// ILSCreateSendLink: a reference file for the host's link-sending feature. Methods in slot
// order after IUnknown's.
//
// Raw methods and their throwing wrappers as hostapi/KIVOSyncBasicsLib.h describes.
//
// The second argument, which the filter never reads, is LONG.

#include "hostapi/ILSPropertyMap.h"
#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"

class ILSCreateSendLink;
LS_DECLARE_INTERFACE_ID(ILSCreateSendLink, "{EFECBCAD-FFAD-41B2-ABA9-3C6C496BFF3F}");

class ILSCreateSendLink : public IUnknown {
public:
    virtual HRESULT raw_CreateSendLinkFiletext(ILSPropertyMap* repositoryMap, LONG unused,
                                               ILSPropertyMap* item, BSTR* text,
                                               BSTR* fileName) = 0;

    HRESULT CreateSendLinkFiletext(ILSPropertyMap* repositoryMap, LONG unused, ILSPropertyMap* item,
                                   BSTR* text, BSTR* fileName) {
        return Check(raw_CreateSendLinkFiletext(repositoryMap, unused, item, text, fileName));
    }

protected:
    ~ILSCreateSendLink() = default;

private:
    HRESULT Check(HRESULT hr) { return platform::RaiseOnFailure(hr, this); }
};

LS_SMARTPTR_TYPEDEF(ILSCreateSendLink);
