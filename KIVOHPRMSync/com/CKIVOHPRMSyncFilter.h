#pragma once
// CKIVOHPRMSyncFilter: the COM class (coclass KIVOHPRMSyncFilter) through which the host
// creates and holds the HPRM sync filter. It supplies what the filter leaves abstract: the
// object's identity and its one count (through the module's creators, plain or aggregated),
// ISupportErrorInfo, and two IDispatch implementations, each in a base of its own: one for the
// class's own dual interface IKIVOHPRMSyncFilter, one for the filter's primary interface, typed
// by the host library's ILSSyncFilter2. The interface map tells which host interfaces the
// filter answers; ILSStartPointProvider is not among them, so the base filter refuses an empty
// start point.

#include <span>

#include "KIVOHPRMSync/com/KIVOHPRMSyncLib.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "hostapi/KIVOSyncBasicsLib.h"
#include "platform/WinTypes.h"
#include "platform/com/ErrorInfo.h"
#include "platform/comserver/DispatchImpl.h"
#include "platform/comserver/InterfaceMap.h"
#include "platform/comserver/ObjectRoot.h"

// IDispatch of the own dual interface, typed by KIVOHPRMSyncLib.
using KIVOHPRMSyncFilterOwnDispatch =
    platform::DispatchImpl<IKIVOHPRMSyncFilter, uuidof<IKIVOHPRMSyncFilter>(),
                           LIBID_KIVOHPRMSyncLib, KIVOHPRMSyncLibMajorVersion,
                           KIVOHPRMSyncLibMinorVersion>;
// The filter with IDispatch of its primary interface, typed by the host library (loaded from
// its registration on first use).
using KIVOHPRMSyncFilterHostDispatch =
    platform::DispatchImpl<KIVOHPRMSyncFilterImpl, uuidof<ILSSyncFilter2>(),
                           LIBID_KIVOSyncBasicsLib, KIVOSyncBasicsLibMajorVersion,
                           KIVOSyncBasicsLibMinorVersion>;

class CKIVOHPRMSyncFilter : public platform::ObjectRoot,
                            public ISupportErrorInfo,
                            public KIVOHPRMSyncFilterOwnDispatch,
                            public KIVOHPRMSyncFilterHostDispatch {
public:
    // The interfaces in the order QueryInterface searches them. The first, IKIVOHPRMSyncFilter,
    // is the identity; IDispatch and both host sync-filter IIDs answer the primary interface.
    static std::span<const platform::InterfaceEntry<CKIVOHPRMSyncFilter>> InterfaceMap();

    // S_OK for IKIVOHPRMSyncFilter only; S_FALSE for every other interface.
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

protected:
    // Throws nothing but std::bad_alloc.
    CKIVOHPRMSyncFilter() = default;
    ~CKIVOHPRMSyncFilter() override = default;
};
