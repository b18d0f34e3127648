#pragma once
// ILSCreateableFolderSyncFilter: a folder created in Outlook is created on the server. Methods
// in slot order after IUnknown's.
//
// Raw methods and their throwing wrappers as hostapi/KIVOSyncBasicsLib.h describes.
//
// The first argument, which the filter only hands on, and the fourth, which it never reads, are
// LONG.

#include "hostapi/ILSPropertyMap.h"
#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"

class ILSCreateableFolderSyncFilter;
LS_DECLARE_INTERFACE_ID(ILSCreateableFolderSyncFilter, "{F22F7570-5E09-4884-95BC-BD3755AA3030}");

class ILSCreateableFolderSyncFilter : public IUnknown {
public:
    virtual HRESULT raw_CreateFolder(LONG hostValue, ILSPropertyMap* parentMap,
                                     ILSPropertyMap* newFolderMap, LONG unused) = 0;

    HRESULT CreateFolder(LONG hostValue, ILSPropertyMap* parentMap, ILSPropertyMap* newFolderMap,
                         LONG unused) {
        return Check(raw_CreateFolder(hostValue, parentMap, newFolderMap, unused));
    }

protected:
    ~ILSCreateableFolderSyncFilter() = default;

private:
    HRESULT Check(HRESULT hr) { return platform::RaiseOnFailure(hr, this); }
};

LS_SMARTPTR_TYPEDEF(ILSCreateableFolderSyncFilter);
