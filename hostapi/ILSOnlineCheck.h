#pragma once
// ILSOnlineCheck: outside a pass, has an item changed on the server? Methods in slot order
// after IUnknown's.
//
// Raw methods and their throwing wrappers as hostapi/KIVOSyncBasicsLib.h describes.
//
// Arguments that the filter never reads are LONG; the second slot, which the filter answers
// with E_NOTIMPL, is raw_unnamedA with six of them.

#include "hostapi/ILSPropertyMap.h"
#include "hostapi/ILSShutdownInformer.h"
#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"

class ILSOnlineCheck;
LS_DECLARE_INTERFACE_ID(ILSOnlineCheck, "{C69B8095-A282-4E72-BF81-DB66E9190C35}");

class ILSOnlineCheck : public IUnknown {
public:
    // changeCode: 0 none, 1 server, 4 both.
    virtual HRESULT raw_HasChangesOnline(ILSPropertyMap* repositoryMap, ILSPropertyMap* item,
                                         LONG* changeCode, ILSShutdownInformer* informer,
                                         LONG unused) = 0;
    virtual HRESULT raw_unnamedA(LONG unused1, LONG unused2, LONG unused3, LONG unused4,
                                 LONG unused5, LONG unused6) = 0;

    HRESULT HasChangesOnline(ILSPropertyMap* repositoryMap, ILSPropertyMap* item, LONG* changeCode,
                             ILSShutdownInformer* informer, LONG unused) {
        return Check(raw_HasChangesOnline(repositoryMap, item, changeCode, informer, unused));
    }
    HRESULT unnamedA(LONG unused1, LONG unused2, LONG unused3, LONG unused4, LONG unused5,
                     LONG unused6) {
        return Check(raw_unnamedA(unused1, unused2, unused3, unused4, unused5, unused6));
    }

protected:
    ~ILSOnlineCheck() = default;

private:
    HRESULT Check(HRESULT hr) { return platform::RaiseOnFailure(hr, this); }
};

LS_SMARTPTR_TYPEDEF(ILSOnlineCheck);
