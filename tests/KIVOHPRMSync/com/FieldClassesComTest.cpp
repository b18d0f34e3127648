// The field set and field info as COM objects of the module: their interface maps, one
// identity, the module lock while they live, and aggregation.

#include <gtest/gtest.h>

#include "hostapi/ILSSyncFilter2.h"
#include "platform/com/ErrorInfo.h"
#include "tests/support/ComClassTests.h"
#include "tests/support/FieldSetTest.h"

namespace {

using testsupport::Query;

// Binds the field set's class, its own interface, its host interface and the other class's host
// interface for the typed tests. Probe expects the fixture's data to report a view count of 1.
struct FieldSetClass {
    using Class = CKIVOHPRMFieldSetInfo;
    using Own = IKIVOHPRMFieldSetInfo;
    using Host = ILSKIVOFieldSetInfo;
    using Other = ILSKIVOFieldInfo;  // the other class's host interface
    // A call through the host interface that any object answers.
    static void Probe(Host* host) {
        LONG count = -1;
        EXPECT_EQ(host->raw_getViewCount(&count), S_OK);
        EXPECT_EQ(count, 1);
    }
};

// The same binding for the field info, whose probe expects field type 2.
struct FieldInfoClass {
    using Class = CKIVOHPRMFieldInfo;
    using Own = IKIVOHPRMFieldInfo;
    using Host = ILSKIVOFieldInfo;
    using Other = ILSKIVOFieldSetInfo;
    static void Probe(Host* host) {
        LONG type = -1;
        EXPECT_EQ(host->raw_get_FieldType(&type), S_OK);
        EXPECT_EQ(type, 2);
    }
};

// The data comes from FieldSetTest, and the type parameter only picks the class.
template <class T>
class FieldClassesComTest : public testsupport::FieldSetTest {};

using Classes = ::testing::Types<FieldSetClass, FieldInfoClass>;
TYPED_TEST_SUITE(FieldClassesComTest, Classes);

TYPED_TEST(FieldClassesComTest, OneIdentityBehindTheOwnAndTheHostInterface) {
    using Own = typename TypeParam::Own;
    using Host = typename TypeParam::Host;
    void* created = nullptr;
    ASSERT_EQ(platform::CreateObject<typename TypeParam::Class>(TheModule, nullptr, IID_IUnknown,
                                                                &created),
              S_OK);
    auto* identity = static_cast<IUnknown*>(created);
    // A live object holds one module lock, which is released when its last reference goes.
    EXPECT_EQ(TheModule.GetLockCount(), 1);

    Own* own = Query<Own>(identity);
    EXPECT_EQ(static_cast<IUnknown*>(own), identity) << "the own interface is the identity";
    IDispatch* dispatch = Query<IDispatch>(identity);
    // Asking for IDispatch yields the own interface's pointer, so IDispatch sits on the primary
    // table.
    EXPECT_EQ(static_cast<IDispatch*>(own), dispatch) << "IDispatch on the primary table";
    Host* host = Query<Host>(dispatch);
    TypeParam::Probe(host);
    // Asking the host interface for IUnknown yields the identity pointer, as COM identity
    // requires.
    IUnknown* back = Query<IUnknown>(host);
    EXPECT_EQ(back, identity);
    for (IUnknown* held : {static_cast<IUnknown*>(own), static_cast<IUnknown*>(dispatch),
                           static_cast<IUnknown*>(host), back}) {
        held->Release();
    }

    // The out pointer starts non-null, so each refusal must also clear it.
    for (const IID& iid : {uuidof<ISupportErrorInfo>(), uuidof<ILSSyncFilter2>(),
                           uuidof<typename TypeParam::Other>()}) {
        void* none = identity;
        EXPECT_EQ(identity->QueryInterface(iid, &none), E_NOINTERFACE);
        EXPECT_EQ(none, nullptr);
    }
    // The creation reference is the last one, so the object is destroyed here.
    EXPECT_EQ(identity->Release(), 0u);
    EXPECT_EQ(TheModule.GetLockCount(), 0);
}

TYPED_TEST(FieldClassesComTest, AnAggregatedObjectTakesTheOuterIdentity) {
    using Host = typename TypeParam::Host;
    testsupport::AggregatingOuter outer;
    void* inner = &outer;
    // An aggregated object can only be created for IUnknown. Any other interface gets
    // CLASS_E_NOAGGREGATION and a cleared pointer.
    EXPECT_EQ(platform::CreateObject<typename TypeParam::Class>(TheModule, &outer, uuidof<Host>(),
                                                                &inner),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(inner, nullptr);
    ASSERT_EQ(
        platform::CreateObject<typename TypeParam::Class>(TheModule, &outer, IID_IUnknown, &inner),
        S_OK);
    // The outer object forwards queries to the inner one through this pointer.
    outer.inner = static_cast<IUnknown*>(inner);

    Host* host = Query<Host>(&outer);
    // The count of 2 is the outer's own reference plus the host pointer, because the inner object
    // counts on the outer.
    EXPECT_EQ(outer.refs, 2u) << "counted on the outer object";
    TypeParam::Probe(host);
    IUnknown* identity = Query<IUnknown>(host);
    EXPECT_EQ(identity, &outer);
    identity->Release();
    host->Release();
    EXPECT_EQ(outer.refs, 1u);
    // The inner object's count is separate, so releasing the one reference from creation destroys
    // it.
    EXPECT_EQ(outer.inner->Release(), 0u);
}

}  // namespace
