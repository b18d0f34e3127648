#pragma once
// ILSHeaderOnlySync: retrieval of single items and header-only passes. Methods in slot order
// after IUnknown's.
//
// Raw methods and their throwing wrappers as hostapi/KIVOSyncBasicsLib.h describes.
//
// Arguments that the filter never reads are LONG; the third slot, which the filter answers
// with S_OK, is raw_unnamedA without arguments.

#include "hostapi/ILSPropertyMap.h"
#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"

class ILSHeaderOnlySync;
LS_DECLARE_INTERFACE_ID(ILSHeaderOnlySync, "{34D46170-215D-41D5-A5BE-4A40DB1BC250}");

class ILSHeaderOnlySync : public IUnknown {
public:
    // fileName may be null.
    virtual HRESULT raw_RetrieveIndividualItemToPath(ILSPropertyMap* item, BSTR localPath,
                                                     BSTR* fileName, VARIANT_BOOL skipDownload,
                                                     BSTR progressLabel) = 0;
    virtual HRESULT raw_SetHeaderOnly(LONG unused1, LONG unused2) = 0;
    virtual HRESULT raw_unnamedA() = 0;
    virtual HRESULT raw_RetrieveIndividualItemToPathProperties(ILSPropertyMap* item) = 0;

    HRESULT RetrieveIndividualItemToPath(ILSPropertyMap* item, _bstr_t localPath, BSTR* fileName,
                                         VARIANT_BOOL skipDownload, _bstr_t progressLabel) {
        return Check(raw_RetrieveIndividualItemToPath(item, localPath, fileName, skipDownload,
                                                      progressLabel));
    }
    HRESULT SetHeaderOnly(LONG unused1, LONG unused2) {
        return Check(raw_SetHeaderOnly(unused1, unused2));
    }
    HRESULT unnamedA() { return Check(raw_unnamedA()); }
    HRESULT RetrieveIndividualItemToPathProperties(ILSPropertyMap* item) {
        return Check(raw_RetrieveIndividualItemToPathProperties(item));
    }

protected:
    ~ILSHeaderOnlySync() = default;

private:
    HRESULT Check(HRESULT hr) { return platform::RaiseOnFailure(hr, this); }
};

LS_SMARTPTR_TYPEDEF(ILSHeaderOnlySync);
