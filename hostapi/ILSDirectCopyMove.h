#pragma once
// ILSDirectCopyMove: moves of items between folders of one repository on the server. Methods
// in slot order after IUnknown's.
//
// Raw methods and their throwing wrappers as hostapi/KIVOSyncBasicsLib.h describes.
//
// Arguments that the filter never reads are LONG: two in the source question, one in the move,
// the first two of raw_GetMoveDisplayText. The slots that the filter answers with E_NOTIMPL
// are raw_unnamedA to raw_unnamedC without arguments.

#include "hostapi/ILSPropertyMap.h"
#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"

class ILSDirectCopyMove;
LS_DECLARE_INTERFACE_ID(ILSDirectCopyMove, "{3EF91295-FC6F-475F-91F7-38EE14B19265}");

class ILSDirectCopyMove : public IUnknown {
public:
    virtual HRESULT raw_GetSourceForCopyOrMoveMessageIfAllowed(
        VARIANT_BOOL isMove, ILSPropertyMap* sourceFolderMap, ILSPropertyMap* destinationFolderMap,
        LONG unused1, LONG unused2, ILSPropertyMap* item, BSTR text, BSTR* source) = 0;
    virtual HRESULT raw_unnamedA() = 0;
    virtual HRESULT raw_DoMessageMove(ILSPropertyMap* item, ILSPropertyMap* destinationFolderMap,
                                      BSTR sourceForAction, LONG unused) = 0;
    virtual HRESULT raw_GetMoveDisplayText(LONG unused1, LONG unused2, BSTR* text) = 0;
    virtual HRESULT raw_unnamedB() = 0;
    virtual HRESULT raw_unnamedC() = 0;

    _bstr_t GetSourceForCopyOrMoveMessageIfAllowed(VARIANT_BOOL isMove,
                                                   ILSPropertyMap* sourceFolderMap,
                                                   ILSPropertyMap* destinationFolderMap,
                                                   LONG unused1, LONG unused2, ILSPropertyMap* item,
                                                   _bstr_t text) {
        return platform::CallRaw(
            this, &ILSDirectCopyMove::raw_GetSourceForCopyOrMoveMessageIfAllowed, isMove,
            sourceFolderMap, destinationFolderMap, unused1, unused2, item, text);
    }
    HRESULT unnamedA() { return Check(raw_unnamedA()); }
    HRESULT DoMessageMove(ILSPropertyMap* item, ILSPropertyMap* destinationFolderMap,
                          _bstr_t sourceForAction, LONG unused) {
        return Check(raw_DoMessageMove(item, destinationFolderMap, sourceForAction, unused));
    }
    _bstr_t GetMoveDisplayText(LONG unused1, LONG unused2) {
        return platform::CallRaw(this, &ILSDirectCopyMove::raw_GetMoveDisplayText, unused1,
                                 unused2);
    }
    HRESULT unnamedB() { return Check(raw_unnamedB()); }
    HRESULT unnamedC() { return Check(raw_unnamedC()); }

protected:
    ~ILSDirectCopyMove() = default;

private:
    HRESULT Check(HRESULT hr) { return platform::RaiseOnFailure(hr, this); }
};

LS_SMARTPTR_TYPEDEF(ILSDirectCopyMove);
