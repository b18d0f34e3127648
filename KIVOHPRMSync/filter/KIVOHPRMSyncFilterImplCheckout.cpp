#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

// Not built yet, but for the check-in slot: every function answers E_NOTIMPL, or the base's
// answer.

HRESULT KIVOHPRMSyncFilterImpl::raw_Checkout(ILSPropertyMap* /*item*/) {
    return E_NOTIMPL;
}

HRESULT KIVOHPRMSyncFilterImpl::raw_Checkin(ILSPropertyMap* /*item*/) {
    return E_NOTIMPL;
}

HRESULT KIVOHPRMSyncFilterImpl::raw_IsCheckedOut(ILSPropertyMap* /*item*/,
                                                 boolean* /*checkedOut*/) {
    return E_NOTIMPL;
}

HRESULT KIVOHPRMSyncFilterImpl::raw_CancelCheckout(ILSPropertyMap* /*item*/) {
    return E_NOTIMPL;
}

bool KIVOHPRMSyncFilterImpl::CheckoutUserDiffers(USHORT index, ILSPropertyMap* item) {
    return LSBaseFileSyncFilter::CheckoutUserDiffers(index, item);
}

HRESULT KIVOHPRMSyncFilterImpl::get_IsCheckedOut(ILSPropertyMap* /*item*/,
                                                 VARIANT_BOOL* /*checkedOut*/) {
    return E_NOTIMPL;
}
