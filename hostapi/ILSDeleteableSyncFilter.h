#pragma once
// ILSDeleteableSyncFilter: remote deletion of items and folders, and the server's item list.
// Methods in slot order after IUnknown's.
//
// Raw methods and their throwing wrappers as hostapi/KIVOSyncBasicsLib.h describes.
//
// Arguments that the filter never reads are LONG.

#include "hostapi/ILSPropertyMap.h"
#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"

class ILSDeleteableSyncFilter;

// raw_DeleteItem of an item answers S_OK when the record was deleted; a failure that got no
// answer of the service (a proxy's page, a reset, a time-out: it may have acted or not), or
// that sent nothing; and besides:
// nothing deleted, the service refused it before acting (its own error, a 4xx status), with
// its reply as the message;
inline constexpr HRESULT LS_E_REFUSED_BY_SERVICE = LS_HRESULT(0x80040205);
// the service answered with its own error with another status (a 500), with its reply as the
// message: it may come after the service acted, so only a record seen still filed at the
// revision the deletion was decided on proves it refused;
inline constexpr HRESULT LS_E_SERVICE_ERROR = LS_HRESULT(0x80040206);
// nothing deleted, the record is not filed in the item's folder (filed elsewhere, or where it
// is not known);
inline constexpr HRESULT LS_S_NOT_FILED_HERE = S_FALSE;
// nothing deleted, the record is gone from the server (a read of it proves it);
inline constexpr HRESULT LS_S_GONE_FROM_SERVER = LS_HRESULT(0x00040201);
// nothing deleted, the record is no longer the revision the item's "KIVO.ServerRevision" names
// (changed on the server since it was listed).
inline constexpr HRESULT LS_E_CHANGED_ON_SERVER = LS_HRESULT(0x8007051A);
// nothing sent, where the record is filed (or whether it is gone) is not known: a read that
// would prove it got no answer.
inline constexpr HRESULT LS_E_NOT_CHECKED = LS_HRESULT(0x80040202);

LS_DECLARE_INTERFACE_ID(ILSDeleteableSyncFilter, "{827F942F-255B-4D0D-88D8-A04A6B934CE1}");

class ILSDeleteableSyncFilter : public IUnknown {
public:
    virtual HRESULT raw_GetDeleteOption(VARIANT_BOOL* option) = 0;
    virtual HRESULT raw_DeleteUnsupported(LONG unused1, LONG unused2) = 0;
    // errorText may be set on failure, so the wrapper hands it through.
    virtual HRESULT raw_DeleteItem(ILSPropertyMap* map, BSTR* errorText) = 0;
    virtual HRESULT get_ServerItemCount(LONG unused, LONG* count) = 0;
    virtual HRESULT get_ServerItem(LONG index, BSTR* item) = 0;
    virtual HRESULT get_ServerItemKey(BSTR* key) = 0;

    VARIANT_BOOL GetDeleteOption() {
        return platform::CallRaw(this, &ILSDeleteableSyncFilter::raw_GetDeleteOption);
    }
    HRESULT DeleteUnsupported(LONG unused1, LONG unused2) {
        return Check(raw_DeleteUnsupported(unused1, unused2));
    }
    HRESULT DeleteItem(ILSPropertyMap* map, BSTR* errorText) {
        return Check(raw_DeleteItem(map, errorText));
    }
    LONG GetServerItemCount(LONG unused) {
        return platform::CallRaw(this, &ILSDeleteableSyncFilter::get_ServerItemCount, unused);
    }
    _bstr_t GetServerItem(LONG index) {
        return platform::CallRaw(this, &ILSDeleteableSyncFilter::get_ServerItem, index);
    }
    _bstr_t GetServerItemKey() {
        return platform::CallRaw(this, &ILSDeleteableSyncFilter::get_ServerItemKey);
    }

protected:
    ~ILSDeleteableSyncFilter() = default;

private:
    HRESULT Check(HRESULT hr) { return platform::RaiseOnFailure(hr, this); }
};

LS_SMARTPTR_TYPEDEF(ILSDeleteableSyncFilter);
