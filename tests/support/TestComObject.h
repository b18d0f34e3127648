#pragma once
// Reference counting of the test host's COM objects. Each object counts its references and
// deletes itself at its last Release; the objects alive in the process are counted, so that a
// test can check at its end that it released every reference it was given (LeakCheck).

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "platform/com/Unknown.h"

namespace testsupport {

// Test host objects created and not yet deleted in this process.
class HostObjects {
public:
    static int Alive() { return alive; }

private:
    template <class Derived>
    friend class RefCounted;
    inline static int alive = 0;
};

// Counts the references of a Derived object, which starts with one for its creator.
template <class Derived>
class RefCounted {
public:
    ULONG Refs() const { return refs_; }

protected:
    RefCounted() { ++HostObjects::alive; }
    ~RefCounted() { --HostObjects::alive; }

    ULONG AddRefCount() { return ++refs_; }
    ULONG ReleaseCount() {
        const ULONG left = --refs_;
        if (left == 0) {
            delete static_cast<Derived*>(this);
        }
        return left;
    }

private:
    ULONG refs_ = 1;
};

// A dispatch interface of the test host whose four IDispatch methods answer E_NOTIMPL.
template <class Interface>
class WithoutDispatch : public Interface {
public:
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

protected:
    ~WithoutDispatch() = default;
};

// QueryInterface over a table of the interfaces an object answers, each with the pointer to
// hand out (null: not answered now).
inline HRESULT AnswerQuery(REFIID iid, void** object,
                           std::initializer_list<std::pair<IID, IUnknown*>> answers) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    for (const auto& [answered, pointer] : answers) {
        if (answered == iid && pointer != nullptr) {
            pointer->AddRef();
            *object = pointer;
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}

// Expects, when it goes out of scope, as many test host objects alive as when it was made.
// Declare it first in a test or fixture, so that it is checked after everything else let go.
class LeakCheck {
public:
    LeakCheck() : atStart_(HostObjects::Alive()) {}
    ~LeakCheck() { EXPECT_EQ(HostObjects::Alive(), atStart_) << "test host objects not released"; }
    LeakCheck(const LeakCheck&) = delete;
    LeakCheck& operator=(const LeakCheck&) = delete;

private:
    int atStart_;
};

}  // namespace testsupport
