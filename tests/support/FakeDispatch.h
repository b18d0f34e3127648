#pragma once
// A COM object for tests: answers IUnknown and IDispatch (whose own methods answer
// E_NOTIMPL), counts its references and the objects alive, and deletes itself at its last
// Release, so that AddressSanitizer reports a missing or extra Release.

#include "platform/com/Unknown.h"

class FakeDispatch final : public IDispatch {
public:
    // A new object holding one reference for the caller.
    static FakeDispatch* Create() { return new FakeDispatch; }
    // Objects created and not yet deleted.
    static int Alive() { return alive; }

    ULONG Refs() const { return refs_; }
    // What QueryInterface answers from now on, for any interface, instead of its usual answer.
    void FailQueriesWith(HRESULT hr) { queryFailure_ = hr; }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (FAILED(queryFailure_)) {
            return queryFailure_;
        }
        if (iid != IID_IUnknown && iid != IID_IDispatch) {
            return E_NOINTERFACE;
        }
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

private:
    FakeDispatch() { ++alive; }
    ~FakeDispatch() { --alive; }

    inline static int alive = 0;
    ULONG refs_ = 1;
    HRESULT queryFailure_ = S_OK;
};
