/*
 * Tests the COM object model that the server's classes are built on. It covers the interface map
 * of a PlainObject<TestObject>, the single identity and reference count shared by all interfaces,
 * the module lock held while an object lives, cleanup when creation fails, and aggregation through
 * CreateObject with an outer object. The fixture's module has no classes and no type library, and
 * its destructor checks that no TestObject and no module lock is left after each test.
 */
#include <gtest/gtest.h>

#include "platform/com/ErrorInfo.h"
#include "platform/com/IClassFactory.h"
#include "platform/comserver/AggregatableObject.h"
#include "platform/comserver/ObjectEntry.h"
#include "platform/comserver/PlainObject.h"
#include "tests/support/ComClassTests.h"
#include "tests/support/TestComClass.h"

namespace {

using testsupport::Query;
using testsupport::TestModule;
using testsupport::TestObject;

// Each test interface method reports a distinct number, so 1 shows the call reached ITestFirst's
// implementation.
LONG Which(ITestFirst* object) {
    LONG which = 0;
    object->First(&which);
    return which;
}

class ObjectModelTest : public ::testing::Test {
protected:
    ~ObjectModelTest() override {
        EXPECT_EQ(TestObject::Alive(), 0);
        EXPECT_EQ(module_.GetLockCount(), 0);
    }

    // Returns the new object's IUnknown holding the one reference from creation.
    IUnknown* CreatePlain() {
        void* object = nullptr;
        EXPECT_EQ(platform::PlainObject<TestObject>::Create(module_, IID_IUnknown, &object), S_OK);
        return static_cast<IUnknown*>(object);
    }

    TestModule module_{{}, std::nullopt, u"/opt/test/module.so"};
};

TEST_F(ObjectModelTest, MapAnswersEachInterfaceWithItsSubObject) {
    IUnknown* identity = CreatePlain();
    ITestFirst* first = Query<ITestFirst>(identity);
    ITestSecond* second = Query<ITestSecond>(identity);
    ITestDual* dual = Query<ITestDual>(identity);
    IDispatch* dispatch = Query<IDispatch>(identity);
    ITestOther* other = Query<ITestOther>(identity);
    LONG which = 0;
    EXPECT_EQ(Which(first), 1);
    ASSERT_EQ(second->Second(&which), S_OK);
    EXPECT_EQ(which, 2);
    ASSERT_EQ(dual->Dual(&which), S_OK);
    EXPECT_EQ(which, 3);
    ASSERT_EQ(other->Other(&which), S_OK);
    EXPECT_EQ(which, 4);
    // IDispatch resolves to the dual interface's sub-object, so ITestOther's IDispatch must be a
    // different pointer.
    EXPECT_EQ(dispatch, static_cast<IDispatch*>(dual)) << "IDispatch is the first dual interface's";
    EXPECT_NE(static_cast<IDispatch*>(other), static_cast<IDispatch*>(dual));

    // Every interface leads back to one identity, the first entry's sub-object.
    EXPECT_EQ(identity, static_cast<IUnknown*>(first));
    for (IUnknown* from : {static_cast<IUnknown*>(second), static_cast<IUnknown*>(dual),
                           static_cast<IUnknown*>(dispatch), static_cast<IUnknown*>(other)}) {
        IUnknown* back = Query<IUnknown>(from);
        EXPECT_EQ(back, identity);
        back->Release();
    }

    // None of these IIDs is in the map, including IID_NULL, so each must give E_NOINTERFACE and a
    // null out pointer.
    for (const IID& iid : {uuidof<ISupportErrorInfo>(), uuidof<IClassFactory>(), IID_NULL,
                           platform::GuidOf("{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C04}")}) {
        void* none = identity;
        EXPECT_EQ(second->QueryInterface(iid, &none), E_NOINTERFACE);
        EXPECT_EQ(none, nullptr);
    }
    EXPECT_EQ(first->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    for (IUnknown* held : {static_cast<IUnknown*>(second), static_cast<IUnknown*>(dual),
                           static_cast<IUnknown*>(dispatch), static_cast<IUnknown*>(other),
                           static_cast<IUnknown*>(first)}) {
        held->Release();
    }
    identity->Release();
}

TEST_F(ObjectModelTest, OneCountAndAModuleLockForTheObjectsLife) {
    IUnknown* identity = CreatePlain();
    EXPECT_EQ(TestObject::Alive(), 1);
    EXPECT_EQ(module_.GetLockCount(), 1);
    ITestSecond* second = Query<ITestSecond>(identity);
    // All interfaces share one count: creation plus the query make 2, and this AddRef makes 3.
    EXPECT_EQ(identity->AddRef(), 3u);
    // Releasing through ITestSecond lowers the same count.
    EXPECT_EQ(second->Release(), 2u);
    EXPECT_EQ(identity->Release(), 1u);
    EXPECT_EQ(module_.GetLockCount(), 1);
    // The last Release destroys the object and drops its module lock.
    EXPECT_EQ(identity->Release(), 0u);
    EXPECT_EQ(TestObject::Alive(), 0);
    EXPECT_EQ(module_.GetLockCount(), 0);
}

TEST_F(ObjectModelTest, FailedFirstQueryDestroysTheNewObject) {
    // out is preset to non-null so the test can check that the failure resets it.
    void* object = &module_;
    EXPECT_EQ(platform::PlainObject<TestObject>::Create(module_, uuidof<IClassFactory>(), &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(platform::PlainObject<TestObject>::Create(module_, IID_IUnknown, nullptr), E_POINTER);
    // The fixture checks that no object and no lock is left.
}

TEST_F(ObjectModelTest, AggregatedObjectDelegatesToTheOuterObject) {
    testsupport::AggregatingOuter outer;
    void* inner = &outer;
    // When an outer object is given, any IID other than IUnknown is refused, and no object is left
    // behind.
    EXPECT_EQ(platform::CreateObject<TestObject>(module_, &outer, uuidof<ITestFirst>(), &inner),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(inner, nullptr);
    EXPECT_EQ(TestObject::Alive(), 0);

    ASSERT_EQ(platform::CreateObject<TestObject>(module_, &outer, IID_IUnknown, &inner), S_OK);
    // The test hands the inner unknown to the outer object, which the later queries through the
    // outer rely on.
    outer.inner = static_cast<IUnknown*>(inner);
    EXPECT_EQ(module_.GetLockCount(), 1);
    EXPECT_EQ(outer.refs, 1u) << "making the inner object does not count on the outer";

    // Through the outer object, as a client sees it.
    ITestSecond* second = Query<ITestSecond>(&outer);
    // Queries through the outer object count on the outer, not the inner.
    EXPECT_EQ(outer.refs, 2u);
    LONG which = 0;
    ASSERT_EQ(second->Second(&which), S_OK);
    EXPECT_EQ(which, 2);
    // Querying the inner interface for IUnknown delegates to the outer, so the identity is the
    // outer object.
    IUnknown* identity = Query<IUnknown>(second);
    EXPECT_EQ(identity, &outer) << "the identity is the outer object's";
    EXPECT_EQ(outer.refs, 3u);
    ITestFirst* first = Query<ITestFirst>(second);
    EXPECT_EQ(Which(first), 1);
    // The three queries raised the outer's count from 1 to 4, and this AddRef makes 5. All of
    // these counts land on the outer.
    EXPECT_EQ(first->AddRef(), 5u);
    for (IUnknown* held : {static_cast<IUnknown*>(first), static_cast<IUnknown*>(first),
                           static_cast<IUnknown*>(second), identity}) {
        held->Release();
    }
    EXPECT_EQ(outer.refs, 1u);

    // The inner unknown counts on its own and answers IUnknown with itself.
    IUnknown* innerAgain = Query<IUnknown>(outer.inner);
    EXPECT_EQ(innerAgain, outer.inner);
    EXPECT_EQ(innerAgain->Release(), 1u);
    EXPECT_EQ(outer.inner->Release(), 0u);
    EXPECT_EQ(outer.refs, 1u);
}

}  // namespace
