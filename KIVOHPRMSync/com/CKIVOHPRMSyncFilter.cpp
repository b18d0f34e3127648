/*
 * Supplies the table QueryInterface walks for the filter class and the answer its
 * ISupportErrorInfo gives. The table is a static constexpr array, and each call returns a span
 * over that same storage.
 */
#include "KIVOHPRMSync/com/CKIVOHPRMSyncFilter.h"

std::span<const platform::InterfaceEntry<CKIVOHPRMSyncFilter>> CKIVOHPRMSyncFilter::InterfaceMap() {
    using Map = platform::InterfaceMap<CKIVOHPRMSyncFilter>;
    // An entry naming two types hands out the first interface by way of the second. So IDispatch
    // and ILSSyncFilter both reach the ILSSyncFilter2 implementation rather than the own dual
    // interface.
    static constexpr platform::InterfaceEntry<CKIVOHPRMSyncFilter> map[] = {
        Map::Entry<IKIVOHPRMSyncFilter>(),
        Map::Entry<IDispatch, ILSSyncFilter2>(),
        Map::Entry<ILSSyncFilter2>(),
        Map::Entry<ILSSyncFilter, ILSSyncFilter2>(),
        Map::Entry<ISupportErrorInfo>(),
        // The side interfaces of the base filter and of the HPRM filter.
        Map::Entry<ILSNeedsShutdownInfo>(),
        Map::Entry<ILSManualDeletionsSyncFilter>(),
        Map::Entry<ILSDeleteableSyncFilter>(),
        Map::Entry<ILSQueryRepository>(),
        Map::Entry<ILSHeaderOnlySync>(),
        Map::Entry<ILSCreateableFolderSyncFilter>(),
        Map::Entry<ILSLockingSyncFilter>(),
        Map::Entry<ILSAddFolder>(),
        Map::Entry<ILSOnlineCheck>(),
        Map::Entry<ILSNeedsExtensionsCalls>(),
        Map::Entry<ILSCreateSendLink>(),
        Map::Entry<ILSEditDocPropsSyncFilter>(),
        Map::Entry<ILSDirectCopyMove>(),
        Map::Entry<ILSFilterDispose>(),
    };
    return map;
}

HRESULT CKIVOHPRMSyncFilter::InterfaceSupportsErrorInfo(REFIID iid) {
    return iid == uuidof<IKIVOHPRMSyncFilter>() ? S_OK : S_FALSE;
}
