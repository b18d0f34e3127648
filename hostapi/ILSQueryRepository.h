#pragma once
// ILSQueryRepository: the host's searches in a repository. Methods in slot order after
// IUnknown's.
//
// Raw methods and their throwing wrappers as hostapi/KIVOSyncBasicsLib.h describes.
//
// Arguments that the filter never reads are LONG; the sixth slot, which the filter answers with
// E_NOTIMPL, is raw_unnamedA without arguments.

#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"

class ILSQueryRepository;
LS_DECLARE_INTERFACE_ID(ILSQueryRepository, "{6D657259-3D8E-49C7-ACA2-DB0DED1BED11}");

class ILSQueryRepository : public IUnknown {
public:
    virtual HRESULT get_RequiresScopeParameter(VARIANT_BOOL* required) = 0;
    virtual HRESULT raw_GetScopeParameterPrompt(BSTR* prompt) = 0;
    virtual HRESULT raw_ValidateScopeParameter(BSTR scope, BSTR* validScope) = 0;
    virtual HRESULT raw_RunQuery(LONG maxRows, BSTR scope, BSTR query, LONG unused1, LONG unused2,
                                 BSTR* rows) = 0;
    virtual HRESULT raw_GetResultLocation(BSTR result, BSTR* location) = 0;
    virtual HRESULT raw_unnamedA() = 0;

    VARIANT_BOOL GetRequiresScopeParameter() {
        return platform::CallRaw(this, &ILSQueryRepository::get_RequiresScopeParameter);
    }
    _bstr_t GetScopeParameterPrompt() {
        return platform::CallRaw(this, &ILSQueryRepository::raw_GetScopeParameterPrompt);
    }
    _bstr_t ValidateScopeParameter(_bstr_t scope) {
        return platform::CallRaw(this, &ILSQueryRepository::raw_ValidateScopeParameter, scope);
    }
    _bstr_t RunQuery(LONG maxRows, _bstr_t scope, _bstr_t query, LONG unused1, LONG unused2) {
        return platform::CallRaw(this, &ILSQueryRepository::raw_RunQuery, maxRows, scope, query,
                                 unused1, unused2);
    }
    _bstr_t GetResultLocation(_bstr_t result) {
        return platform::CallRaw(this, &ILSQueryRepository::raw_GetResultLocation, result);
    }
    HRESULT unnamedA() { return Check(raw_unnamedA()); }

protected:
    ~ILSQueryRepository() = default;

private:
    HRESULT Check(HRESULT hr) { return platform::RaiseOnFailure(hr, this); }
};

LS_SMARTPTR_TYPEDEF(ILSQueryRepository);
