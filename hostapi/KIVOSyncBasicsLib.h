#pragma once
// The host's type library KIVOSyncBasicsLib: every host interface that the program calls or
// implements, one header each.
//
// Each interface is an abstract class over the COM layer with its methods in slot order, its
// IID bound through LS_DECLARE_INTERFACE_ID and a counted-pointer typedef (IExamplePtr). Beside
// each raw method, which returns the HRESULT, stands the thin wrapper that a type-library
// import gives: raw_X becomes X, the property accessors get_X and put_X become GetX and PutX.
// A wrapper throws _com_error with the interface's IID (and the thread's error information)
// on failure; with a single out argument last it returns that value in its owner (_bstr_t,
// a counted pointer or the value), otherwise the HRESULT.
//
// Slots without a name of their own hold placeholders: raw_unusedX on the host's objects
// (never called; no arguments) and raw_unnamedX on the filter's interfaces (answered without
// work; the arguments as far as known, else none). Arguments that the filter never reads are
// LONG; the host's long is LONG, its one-byte boolean `boolean`; MAPI tags are ULONG.
//
// Host objects the program calls: ILSPropertyMap, ILSShutdownInformer, and on an item map the
// optional ILSNamedPropertyResolver and ILSAddressExpander; ILSStartPointProvider.
// Interfaces of the sync filter: the primary ILSSyncFilter2 (extending ILSSyncFilter) and the
// side interfaces ILSManualDeletionsSyncFilter, ILSNeedsShutdownInfo, ILSDeleteableSyncFilter,
// ILSCreateableFolderSyncFilter, ILSHeaderOnlySync (the base filter's), ILSQueryRepository,
// ILSLockingSyncFilter, ILSAddFolder, ILSOnlineCheck, ILSNeedsExtensionsCalls,
// ILSCreateSendLink, ILSEditDocPropsSyncFilter, ILSDirectCopyMove, ILSFilterDispose (the
// repository filter's). Field metadata: ILSKIVOFieldSetInfo, ILSKIVOFieldInfo.
//
// The library's description for dispatch, hostapi/KIVOSyncBasicsLib.tlb (read by
// platform/comserver/TypeLibrary.h), holds the primary interface: its members' names in slot
// order, the dispatch ids 1 to 24. A host registers it.

#include "hostapi/ILSAddFolder.h"
#include "hostapi/ILSAddressExpander.h"
#include "hostapi/ILSCreateSendLink.h"
#include "hostapi/ILSCreateableFolderSyncFilter.h"
#include "hostapi/ILSDeleteableSyncFilter.h"
#include "hostapi/ILSDirectCopyMove.h"
#include "hostapi/ILSEditDocPropsSyncFilter.h"
#include "hostapi/ILSFilterDispose.h"
#include "hostapi/ILSHeaderOnlySync.h"
#include "hostapi/ILSKIVOFieldInfo.h"
#include "hostapi/ILSKIVOFieldSetInfo.h"
#include "hostapi/ILSLockingSyncFilter.h"
#include "hostapi/ILSManualDeletionsSyncFilter.h"
#include "hostapi/ILSNamedPropertyResolver.h"
#include "hostapi/ILSNeedsExtensionsCalls.h"
#include "hostapi/ILSNeedsShutdownInfo.h"
#include "hostapi/ILSOnlineCheck.h"
#include "hostapi/ILSPropertyMap.h"
#include "hostapi/ILSQueryRepository.h"
#include "hostapi/ILSShutdownInformer.h"
#include "hostapi/ILSStartPointProvider.h"
#include "hostapi/ILSSyncFilter.h"
#include "hostapi/ILSSyncFilter2.h"
#include "platform/com/Guid.h"

// The type library itself, version 1.0.
inline constexpr GUID LIBID_KIVOSyncBasicsLib =
    platform::GuidOf("{57AAE88D-3BFC-411B-AAA8-DB0A46FF0983}");
inline constexpr WORD KIVOSyncBasicsLibMajorVersion = 1;
inline constexpr WORD KIVOSyncBasicsLibMinorVersion = 0;
