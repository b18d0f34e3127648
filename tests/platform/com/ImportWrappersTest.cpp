/*
 * Checks the wrapper pattern used for imported interfaces. Each raw_ method returns an HRESULT and
 * writes an out value, and platform::CallRaw turns that into a returned owner (LONG, _bstr_t,
 * IDispatchPtr) or a thrown _com_error. Sample implements the raw side and, when its result fails,
 * posts error information on the thread. Whether the thrown error carries that description depends
 * on Sample answering ISupportErrorInfo for ISample's IID.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "hostapi/ILSKIVOFieldInfo.h"
#include "hostapi/ILSKIVOFieldSetInfo.h"
#include "platform/com/ImportWrappers.h"
#include "tests/support/FakeDispatch.h"

// The host interfaces must be abstract and carry these IIDs for uuidof to find them.
static_assert(uuidof<ILSKIVOFieldSetInfo>() ==
              platform::GuidOf("{1CA22CB8-CB9F-42D7-B311-EE45DA17CA92}"));
static_assert(uuidof<ILSKIVOFieldInfo>() ==
              platform::GuidOf("{055209CB-4B01-4CEE-A749-0497D8AB58FA}"));
static_assert(std::is_abstract_v<ILSKIVOFieldSetInfo> && std::is_abstract_v<ILSKIVOFieldInfo>);

class ISample;
// The IID is registered for ISample before its class body, which the forward declaration makes
// possible.
LS_DECLARE_INTERFACE_ID(ISample, "{00000000-1111-2222-3333-444444444444}");

// A small interface with the wrappers an import gives.
class ISample : public IUnknown {
public:
    virtual HRESULT raw_get_Count(LONG* count) = 0;
    virtual HRESULT raw_get_Name(LONG index, BSTR* name) = 0;
    virtual HRESULT raw_get_Child(IDispatch** child) = 0;

    // CallRaw calls the raw method with an out slot and returns what it wrote, throwing on a
    // failed HRESULT.
    LONG get_Count() { return platform::CallRaw(this, &ISample::raw_get_Count); }
    _bstr_t get_Name(LONG index) { return platform::CallRaw(this, &ISample::raw_get_Name, index); }
    IDispatchPtr get_Child() { return platform::CallRaw(this, &ISample::raw_get_Child); }

protected:
    // The protected destructor stops code from deleting an object through an ISample pointer.
    ~ISample() = default;
};

namespace {

// Answers `result`; on failure it leaves error information for the caller, as a COM object
// that supports it for `supportedIid` does.
class Sample final : public ISample, public ISupportErrorInfo {
public:
    HRESULT result = S_OK;
    IDispatch* child = nullptr;
    IID supportedIid = uuidof<ISample>();

    HRESULT QueryInterface(REFIID iid, void** out) override {
        // Only ISupportErrorInfo is answered, and the error path of CallRaw queries it to decide
        // whether the thread's error information belongs to this failure.
        if (iid != uuidof<ISupportErrorInfo>()) {
            return E_NOINTERFACE;
        }
        *out = static_cast<ISupportErrorInfo*>(this);
        return S_OK;
    }
    // Sample lives on the stack, so AddRef and Release count nothing and never free it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override {
        return iid == supportedIid ? S_OK : S_FALSE;
    }

    HRESULT raw_get_Count(LONG* count) override { return Answer(count, 3); }
    HRESULT raw_get_Name(LONG index, BSTR* name) override {
        return Answer(name, SysAllocString(index == 0 ? u"zero" : u"other"));
    }
    HRESULT raw_get_Child(IDispatch** out) override {
        // The extra reference is taken only on success. On failure Answer never writes out, and
        // nobody would release it.
        if (child != nullptr && SUCCEEDED(result)) {
            child->AddRef();
        }
        return Answer(out, child);
    }

private:
    template <class T>
    HRESULT Answer(T* out, T value) {
        if (FAILED(result)) {
            ICreateErrorInfoPtr created;
            CreateErrorInfo(&created);
            // SetDescription takes a non-const pointer, hence the cast on the literal.
            created->SetDescription(const_cast<char16_t*>(u"sample failed"));
            SetErrorInfo(0, IErrorInfoPtr(created));
            if constexpr (std::is_same_v<T, BSTR>) {
                // raw_get_Name allocated the string before the result was known. On failure it is
                // never handed to the caller, so it is freed here.
                SysFreeString(value);
            }
            return result;
        }
        *out = value;
        return result;
    }
};

TEST(ImportWrappers, ReturnOutValuesInOwners) {
    Sample sample;
    FakeDispatch* child = FakeDispatch::Create();
    sample.child = child;
    EXPECT_EQ(sample.get_Count(), 3);
    const _bstr_t name = sample.get_Name(0);
    EXPECT_EQ(std::u16string_view(name), u"zero");
    {
        IDispatchPtr got = sample.get_Child();
        EXPECT_EQ(got, child);
        // One reference comes from Create and one is held by got, which adopted the reference
        // raw_get_Child added.
        EXPECT_EQ(child->Refs(), 2u);
    }
    EXPECT_EQ(child->Refs(), 1u);
    child->Release();
}

TEST(ImportWrappers, ThrowFailuresWithTheCalleesErrorInfo) {
    Sample sample;
    sample.result = E_ACCESSDENIED;
    try {
        sample.get_Name(1);
        FAIL();
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_ACCESSDENIED);
        EXPECT_EQ(std::u16string_view(error.Description()), u"sample failed");
    }
    // S_FALSE is a success code, so the wrapper returns the value instead of throwing.
    sample.result = S_FALSE;  // success codes pass
    EXPECT_EQ(sample.get_Count(), 3);
}

TEST(ImportWrappers, ErrorInfoGoesWithTheErrorOnlyForAnInterfaceThatReportsIt) {
    Sample sample;
    sample.result = E_FAIL;
    sample.supportedIid = IID_IDispatch;  // the wrapper asks for ISample's IID
    try {
        sample.get_Count();
        FAIL();
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_FAIL);
        // InterfaceSupportsErrorInfo answers S_FALSE for ISample's IID, so the error is thrown
        // without the description.
        EXPECT_TRUE(!error.Description());
    }
    IErrorInfo* left = nullptr;
    // The unclaimed error information stays on the thread; GetErrorInfo takes it and the Release
    // frees it.
    EXPECT_EQ(GetErrorInfo(0, &left), S_OK);  // still the thread's
    left->Release();
}

}  // namespace
