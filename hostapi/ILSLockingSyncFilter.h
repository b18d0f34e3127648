#pragma once
// ILSLockingSyncFilter: check-out of the record behind an item. Methods in slot order after
// IUnknown's.
//
// Raw methods and their throwing wrappers as hostapi/KIVOSyncBasicsLib.h describes.
//
// The check-in slot, which the filter answers with E_NOTIMPL, takes the item map like its
// neighbours; the checked-out flag is a one-byte boolean.

#include "hostapi/ILSPropertyMap.h"
#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"

class ILSLockingSyncFilter;
LS_DECLARE_INTERFACE_ID(ILSLockingSyncFilter, "{6F674B23-556D-461A-965B-E49C5CB3F54C}");

class ILSLockingSyncFilter : public IUnknown {
public:
    virtual HRESULT raw_Checkout(ILSPropertyMap* item) = 0;
    virtual HRESULT raw_Checkin(ILSPropertyMap* item) = 0;
    virtual HRESULT raw_IsCheckedOut(ILSPropertyMap* item, boolean* checkedOut) = 0;
    virtual HRESULT raw_CancelCheckout(ILSPropertyMap* item) = 0;

    HRESULT Checkout(ILSPropertyMap* item) { return Check(raw_Checkout(item)); }
    HRESULT Checkin(ILSPropertyMap* item) { return Check(raw_Checkin(item)); }
    boolean IsCheckedOut(ILSPropertyMap* item) {
        return platform::CallRaw(this, &ILSLockingSyncFilter::raw_IsCheckedOut, item);
    }
    HRESULT CancelCheckout(ILSPropertyMap* item) { return Check(raw_CancelCheckout(item)); }

protected:
    ~ILSLockingSyncFilter() = default;

private:
    HRESULT Check(HRESULT hr) { return platform::RaiseOnFailure(hr, this); }
};

LS_SMARTPTR_TYPEDEF(ILSLockingSyncFilter);
