/*
 * Exercises the reference-counting smart pointers on a FakeDispatch whose count each test reads
 * after every step. The fixture holds the one reference from creation, and every test must leave
 * exactly that one. TearDown checks the count is 1, drops it and expects no FakeDispatch left
 * alive.
 */
#include <gtest/gtest.h>

#include <utility>

#include "platform/com/ComPtr.h"
#include "tests/support/FakeDispatch.h"
#include "tests/support/ThrownHResult.h"

namespace {

class ComPtrTest : public testing::Test {
protected:
    // The test's own reference; every smart pointer adds and drops its own.
    FakeDispatch* object = FakeDispatch::Create();

    void TearDown() override {
        // A count above 1 here means some pointer in the test kept a reference it should have
        // dropped.
        EXPECT_EQ(object->Refs(), 1u);
        object->Release();
        EXPECT_EQ(FakeDispatch::Alive(), 0);
    }
};

TEST_F(ComPtrTest, CopiesAndMovesCountReferences) {
    IDispatchPtr first(object);
    EXPECT_EQ(object->Refs(), 2u);
    {
        IDispatchPtr copy = first;
        EXPECT_EQ(object->Refs(), 3u);
        // Moving hands the reference over: the source becomes null and the count stays at 3.
        IDispatchPtr moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(object->Refs(), 3u);
        moved = first;  // same object: no change
        EXPECT_EQ(object->Refs(), 3u);
        moved = nullptr;
        EXPECT_EQ(object->Refs(), 2u);
    }
    // Assigning a pointer to itself through a const reference must leave the count at 2.
    const IDispatchPtr& self = first;
    first = self;
    EXPECT_EQ(object->Refs(), 2u);
}

TEST_F(ComPtrTest, AttachDetachAndAddressHandOverReferences) {
    IDispatchPtr held;
    // Attach adopts a reference without adding one, so the test adds it by hand first. Detach
    // gives it back without releasing, which raw->Release balances.
    object->AddRef();
    held.Attach(object);
    EXPECT_EQ(object->Refs(), 2u);
    IDispatch* raw = held.Detach();
    EXPECT_FALSE(held);
    EXPECT_EQ(object->Refs(), 2u);
    raw->Release();

    IDispatchPtr out(object);
    // Taking the address releases the held reference and exposes a null slot for an out parameter
    // to fill.
    IDispatch** address = &out;  // releases what it held
    EXPECT_EQ(object->Refs(), 1u);
    EXPECT_EQ(*address, nullptr);
    // From here out owns this reference and releases it at scope end, which brings the count back
    // to 1 for TearDown.
    object->AddRef();
    *address = object;  // a callee hands over its reference
    EXPECT_EQ(out, object);
}

TEST_F(ComPtrTest, ConvertsBetweenInterfacesThroughQueryInterface) {
    IUnknownPtr unknown(static_cast<IUnknown*>(object));
    IDispatchPtr dispatch(unknown);
    EXPECT_EQ(dispatch, object);
    // One reference each for the test, unknown and the queried dispatch.
    EXPECT_EQ(object->Refs(), 3u);

    // An interface the object does not answer yields a null pointer rather than an exception, and
    // adds no reference.
    IErrorInfoPtr unsupported(unknown);
    EXPECT_FALSE(unsupported);
    IErrorInfoPtr fromRaw(static_cast<IUnknown*>(object));
    EXPECT_TRUE(!fromRaw);
    EXPECT_EQ(object->Refs(), 3u);

    object->FailQueriesWith(E_UNEXPECTED);
    // Any other query failure throws its HRESULT, and the failed construction leaves the count
    // unchanged.
    EXPECT_EQ(ThrownHResult([&] { IErrorInfoPtr failing(unknown); }), E_UNEXPECTED);
    EXPECT_EQ(object->Refs(), 3u);
}

TEST_F(ComPtrTest, NullPointerUseThrowsAndComparesAsNull) {
    IDispatchPtr none;
    EXPECT_TRUE(none == nullptr);
    EXPECT_FALSE(none);
    // Calling through a null pointer throws E_POINTER, and converting a null pointer gives null
    // rather than throwing.
    EXPECT_EQ(ThrownHResult([&] { none->AddRef(); }), E_POINTER);
    EXPECT_EQ(IDispatchPtr(IUnknownPtr()), nullptr);

    IDispatchPtr some(object);
    EXPECT_TRUE(some);
    EXPECT_FALSE(some == none);
    EXPECT_TRUE(some == IDispatchPtr(object));
    EXPECT_EQ(IDispatchPtr::GetIID(), IID_IDispatch);
}

}  // namespace
