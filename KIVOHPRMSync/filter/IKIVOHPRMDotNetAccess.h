#pragma once
// IKIVOHPRMDotNetAccess: the SDK access component, a COM object outside this program that
// runs record searches and single-record reads through the HPRM SDK and answers with JSON text
// in the ServiceAPI's reply shapes. A dual interface: its methods follow IDispatch's, in slot
// order. No class of this program implements it; the component registers its own class, and
// without it creation fails as "class not registered".
//
// Raw methods and their throwing wrappers as hostapi/KIVOSyncBasicsLib.h describes them: a
// wrapper throws _com_error with this interface's IID and the component's error information.

#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"

// The class of the component.
inline constexpr CLSID CLSID_KIVOHPRMDotNetAccess =
    platform::GuidOf("{41090D6E-4687-474E-A18B-8B629F775E92}");

class IKIVOHPRMDotNetAccess;
LS_DECLARE_INTERFACE_ID(IKIVOHPRMDotNetAccess, "{3F4E8C50-B277-4D77-B2CC-FC1D42871BF8}");

class IKIVOHPRMDotNetAccess : public IDispatch {
public:
    // Connects to the database; `enabledCommandIds` are the command ids every record answers
    // (comma-separated; empty: none).
    virtual HRESULT raw_Initialize(BSTR databaseId, BSTR workGroupServer,
                                   BSTR enabledCommandIds) = 0;
    // The search envelope ("Results", "HasMoreItems") of `query` (ServiceAPI search syntax)
    // from the 1-based `start`, at most `pageSize` records.
    virtual HRESULT raw_SearchRecords(BSTR query, LONGLONG start, LONGLONG pageSize,
                                      BSTR* json) = 0;
    // An envelope whose "Results" holds the record `uri`.
    virtual HRESULT raw_GetRecordProperties(LONGLONG uri, BSTR* json) = 0;
    // Releases the HPRM connection.
    virtual HRESULT raw_Close() = 0;

    HRESULT Initialize(_bstr_t databaseId, _bstr_t workGroupServer, _bstr_t enabledCommandIds) {
        return Check(raw_Initialize(databaseId, workGroupServer, enabledCommandIds));
    }
    _bstr_t SearchRecords(_bstr_t query, LONGLONG start, LONGLONG pageSize) {
        return platform::CallRaw(this, &IKIVOHPRMDotNetAccess::raw_SearchRecords, query, start,
                                 pageSize);
    }
    _bstr_t GetRecordProperties(LONGLONG uri) {
        return platform::CallRaw(this, &IKIVOHPRMDotNetAccess::raw_GetRecordProperties, uri);
    }
    HRESULT Close() { return Check(raw_Close()); }

protected:
    ~IKIVOHPRMDotNetAccess() = default;

private:
    HRESULT Check(HRESULT hr) { return platform::RaiseOnFailure(hr, this); }
};

LS_SMARTPTR_TYPEDEF(IKIVOHPRMDotNetAccess);
