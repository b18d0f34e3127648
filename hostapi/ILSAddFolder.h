#pragma once
// ILSAddFolder: the user adds a folder with a chosen record type. Methods in slot order after
// IUnknown's.
//
// Raw methods and their throwing wrappers as hostapi/KIVOSyncBasicsLib.h describes.

#include "hostapi/ILSPropertyMap.h"
#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"

class ILSAddFolder;
LS_DECLARE_INTERFACE_ID(ILSAddFolder, "{200C1780-6A73-45D1-9E27-96FB45068A70}");

class ILSAddFolder : public IUnknown {
public:
    // S_OK with both outputs set, S_FALSE with them untouched.
    virtual HRESULT raw_AddFolder(ILSPropertyMap* repositoryMap, ILSPropertyMap* parentMap,
                                  BSTR* folderName, BSTR* folderProperties) = 0;
    virtual HRESULT raw_CanAddFolder(ILSPropertyMap* repositoryMap, ILSPropertyMap* parentMap,
                                     VARIANT_BOOL* canAdd) = 0;

    HRESULT AddFolder(ILSPropertyMap* repositoryMap, ILSPropertyMap* parentMap, BSTR* folderName,
                      BSTR* folderProperties) {
        return Check(raw_AddFolder(repositoryMap, parentMap, folderName, folderProperties));
    }
    VARIANT_BOOL CanAddFolder(ILSPropertyMap* repositoryMap, ILSPropertyMap* parentMap) {
        return platform::CallRaw(this, &ILSAddFolder::raw_CanAddFolder, repositoryMap, parentMap);
    }

protected:
    ~ILSAddFolder() = default;

private:
    HRESULT Check(HRESULT hr) { return platform::RaiseOnFailure(hr, this); }
};

LS_SMARTPTR_TYPEDEF(ILSAddFolder);
