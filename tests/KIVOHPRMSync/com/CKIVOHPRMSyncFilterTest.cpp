/*
 * Tests the COM filter class made by the library's module. Each test creates a filter with
 * platform::CreateObject, reaches its interfaces through QueryInterface and checks their answers,
 * reference counts and module locks. The kMap table pairs each interface id with the base
 * sub-object the filter must answer with, plus an optional probe call, and one test walks the
 * whole table. IDispatch name lookups depend on type libraries: RegisterHostLibrary registers the
 * host library and the module's DllRegisterServer registers the filter's own. The fixture's
 * destructor checks that each test leaves the module with no locks.
 */
#include <gtest/gtest.h>

#include <string>

#include "CorvaneCommon/CStdStr.h"
#include "KIVOHPRMSync/com/CKIVOHPRMSyncFilter.h"
#include "KIVOHPRMSync/com/CKIVOHPRMSyncModule.h"
#include "platform/com/BstrT.h"
#include "platform/com/IClassFactory.h"
#include "platform/com/ITypeInfo.h"
#include "platform/comserver/ObjectEntry.h"
#include "platform/comserver/TypeLibraryRegistration.h"
#include "platform/text/CodePage.h"
#include "tests/support/ComClassTests.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TestComObject.h"
#include "tests/support/TestShutdownInformer.h"
#include "tests/support/TestStartPointProvider.h"

namespace {

using testsupport::Query;
using testsupport::TestShutdownInformer;
using testsupport::TestStartPointProvider;

// The sub-object of base I (reached through base Via) inside the filter object.
template <class I, class Via = I>
IUnknown* SubObject(CKIVOHPRMSyncFilter& filter) {
    return static_cast<I*>(static_cast<Via*>(&filter));
}

// The dispatch id of `name` through `dispatch`, or the failure.
HRESULT IdOfName(IDispatch* dispatch, const char16_t* name, DISPID& id) {
    // GetIDsOfNames takes a non-const name array, so the name is copied into a mutable string
    // whose buffer lives until the call returns.
    std::u16string text(name);
    LPOLESTR names[] = {text.data()};
    return dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
}

void RegisterHostLibrary() {
    // The host library is read from its file and registered at machine scope; without it the
    // IDispatch lookups on the primary interface answer TYPE_E_LIBNOTREGISTERED.
    const std::u16string file = platform::Utf8ToUtf16(LS_HOST_TYPE_LIBRARY_FILE);
    const auto library = platform::ReadTypeLibraryFile(file);
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(platform::RegisterTypeLibrary(*library, file, platform::RegistrationScope::Machine),
              S_OK);
}

// The filter's objects are made by the library's module, in a registry of the test's own; no
// object, module lock or test host object may be left at the end.
class CKIVOHPRMSyncFilterTest : public ::testing::Test {
protected:
    // The destructor body runs before the members are destroyed, so any filter a test forgot to
    // release still holds its module lock and fails this check.
    ~CKIVOHPRMSyncFilterTest() override { EXPECT_EQ(TheModule.GetLockCount(), 0); }

    // A new filter on its own, asked for IUnknown (its identity).
    static IUnknown* CreateFilter() {
        void* object = nullptr;
        // No outer object, so the filter is made on its own; a failed creation is recorded but the
        // test goes on with whatever pointer was written.
        EXPECT_EQ(
            platform::CreateObject<CKIVOHPRMSyncFilter>(TheModule, nullptr, IID_IUnknown, &object),
            S_OK);
        return static_cast<IUnknown*>(object);
    }
    // The object behind the identity of a filter made on its own.
    static CKIVOHPRMSyncFilter& FilterOf(IUnknown* identity) {
        // Valid only without aggregation: the identity is the IKIVOHPRMSyncFilter sub-object (the
        // map test checks this), so casting back down through that base recovers the object.
        return *static_cast<CKIVOHPRMSyncFilter*>(static_cast<IKIVOHPRMSyncFilter*>(identity));
    }

    testsupport::TempRegistry registry_;
    testsupport::LeakCheck leakCheck_;
};

// One interface of the map: the base that answers it, and a call of one of its methods.
struct MapRow {
    const char* name;
    IID iid;
    IUnknown* (*subObject)(CKIVOHPRMSyncFilter& filter);
    // Calls a method of the interface on the pointer answered and checks the answer; null for
    // an interface whose methods are not built yet.
    void (*probe)(void* answered);
};

template <class I>
I* As(void* answered) {
    return static_cast<I*>(answered);
}

// Every interface the filter must answer. IDispatch and ILSSyncFilter both expect the
// ILSSyncFilter2 sub-object, so the primary interface, its dispatch and the older interface share
// one pointer.
const MapRow kMap[] = {
    {"IKIVOHPRMSyncFilter", uuidof<IKIVOHPRMSyncFilter>(), &SubObject<IKIVOHPRMSyncFilter>,
     [](void* answered) {
         DISPID id = 0;
         EXPECT_EQ(IdOfName(As<IKIVOHPRMSyncFilter>(answered), u"GetFilterNames", id),
                   DISP_E_UNKNOWNNAME)
             << "typed by the own library, which names no member";
     }},
    {"IDispatch", IID_IDispatch, &SubObject<IDispatch, ILSSyncFilter2>,
     [](void* answered) {
         DISPID id = 0;
         ASSERT_EQ(IdOfName(As<IDispatch>(answered), u"GetFilterNames", id), S_OK);
         EXPECT_EQ(id, 14) << "typed by the host library's primary interface";
     }},
    {"ILSSyncFilter2", uuidof<ILSSyncFilter2>(), &SubObject<ILSSyncFilter2>,
     [](void* answered) {
         // Starts at the opposite of the expected value, so the check proves the method wrote it.
         VARIANT_BOOL allows = VARIANT_FALSE;
         EXPECT_EQ(As<ILSSyncFilter2>(answered)->get_AllowsDuplicateNames(&allows), S_OK);
         EXPECT_EQ(allows, VARIANT_TRUE);
     }},
    {"ILSSyncFilter", uuidof<ILSSyncFilter>(), &SubObject<ILSSyncFilter2>,
     [](void* answered) {
         // GetAddress hands out each string's out slot and the destructors free what was written;
         // only the first name is checked.
         _bstr_t first;
         _bstr_t second;
         EXPECT_EQ(As<ILSSyncFilter>(answered)->raw_GetFilterNames(first.GetAddress(),
                                                                   second.GetAddress()),
                   S_OK);
         EXPECT_EQ(CStdStr(first), u"HPRM");
     }},
    {"ISupportErrorInfo", uuidof<ISupportErrorInfo>(), &SubObject<ISupportErrorInfo>,
     [](void* answered) {
         EXPECT_EQ(As<ISupportErrorInfo>(answered)->InterfaceSupportsErrorInfo(
                       uuidof<IKIVOHPRMSyncFilter>()),
                   S_OK);
     }},
    {"ILSNeedsShutdownInfo", uuidof<ILSNeedsShutdownInfo>(), &SubObject<ILSNeedsShutdownInfo>,
     [](void* answered) {
         // The informer is put, read back (the getter hands out a reference, released at once) and
         // then cleared with null, so the filter drops its reference before the test releases its
         // own.
         ILSShutdownInformer* informer = TestShutdownInformer::Create();
         auto* needs = As<ILSNeedsShutdownInfo>(answered);
         EXPECT_EQ(needs->put_pShutdownInformer(informer), S_OK);
         ILSShutdownInformer* held = nullptr;
         EXPECT_EQ(needs->get_pShutdownInformer(&held), S_OK);
         EXPECT_EQ(held, informer);
         held->Release();
         EXPECT_EQ(needs->put_pShutdownInformer(nullptr), S_OK);
         informer->Release();
     }},
    {"ILSManualDeletionsSyncFilter", uuidof<ILSManualDeletionsSyncFilter>(),
     &SubObject<ILSManualDeletionsSyncFilter>,
     [](void* answered) {
         _bstr_t name;
         EXPECT_EQ(
             As<ILSManualDeletionsSyncFilter>(answered)->raw_GetKeyPropertyTag(name.GetAddress()),
             S_OK);
         EXPECT_EQ(CStdStr(name), u"Quellix.FromServerFileId");
     }},
    {"ILSDeleteableSyncFilter", uuidof<ILSDeleteableSyncFilter>(),
     &SubObject<ILSDeleteableSyncFilter>,
     [](void* answered) {
         VARIANT_BOOL option = VARIANT_TRUE;
         EXPECT_EQ(As<ILSDeleteableSyncFilter>(answered)->raw_GetDeleteOption(&option), S_OK);
         EXPECT_EQ(option, VARIANT_FALSE);
     }},
    {"ILSQueryRepository", uuidof<ILSQueryRepository>(), &SubObject<ILSQueryRepository>,
     [](void* answered) {
         // Probes expecting E_NOTIMPL only show that the call reaches the filter's method through
         // the answered pointer.
         EXPECT_EQ(As<ILSQueryRepository>(answered)->raw_unnamedA(), E_NOTIMPL);
     }},
    {"ILSHeaderOnlySync", uuidof<ILSHeaderOnlySync>(), &SubObject<ILSHeaderOnlySync>,
     [](void* answered) { EXPECT_EQ(As<ILSHeaderOnlySync>(answered)->raw_unnamedA(), S_OK); }},
    {"ILSCreateableFolderSyncFilter", uuidof<ILSCreateableFolderSyncFilter>(),
     &SubObject<ILSCreateableFolderSyncFilter>,
     [](void* answered) {
         // With null pointer arguments the method answers E_POINTER.
         EXPECT_EQ(
             As<ILSCreateableFolderSyncFilter>(answered)->raw_CreateFolder(0, nullptr, nullptr, 0),
             E_POINTER);
     }},
    {"ILSLockingSyncFilter", uuidof<ILSLockingSyncFilter>(), &SubObject<ILSLockingSyncFilter>,
     [](void* answered) {
         EXPECT_EQ(As<ILSLockingSyncFilter>(answered)->raw_Checkin(nullptr), E_NOTIMPL);
     }},
    {"ILSAddFolder", uuidof<ILSAddFolder>(), &SubObject<ILSAddFolder>, nullptr},
    {"ILSOnlineCheck", uuidof<ILSOnlineCheck>(), &SubObject<ILSOnlineCheck>,
     [](void* answered) {
         EXPECT_EQ(As<ILSOnlineCheck>(answered)->raw_unnamedA(0, 0, 0, 0, 0, 0), E_NOTIMPL);
     }},
    {"ILSNeedsExtensionsCalls", uuidof<ILSNeedsExtensionsCalls>(),
     &SubObject<ILSNeedsExtensionsCalls>, nullptr},
    {"ILSCreateSendLink", uuidof<ILSCreateSendLink>(), &SubObject<ILSCreateSendLink>, nullptr},
    {"ILSEditDocPropsSyncFilter", uuidof<ILSEditDocPropsSyncFilter>(),
     &SubObject<ILSEditDocPropsSyncFilter>, nullptr},
    {"ILSDirectCopyMove", uuidof<ILSDirectCopyMove>(), &SubObject<ILSDirectCopyMove>,
     [](void* answered) { EXPECT_EQ(As<ILSDirectCopyMove>(answered)->raw_unnamedC(), E_NOTIMPL); }},
    {"ILSFilterDispose", uuidof<ILSFilterDispose>(), &SubObject<ILSFilterDispose>, nullptr},
};

TEST_F(CKIVOHPRMSyncFilterTest, MapAnswersEachInterfaceWithItsSubObject) {
    // Both libraries are registered first because two probes look names up: the IDispatch probe
    // needs the host library and the IKIVOHPRMSyncFilter probe needs the own library registered by
    // DllRegisterServer.
    RegisterHostLibrary();
    ASSERT_EQ(TheModule.DllRegisterServer(), S_OK);
    IUnknown* identity = CreateFilter();
    CKIVOHPRMSyncFilter& filter = FilterOf(identity);
    EXPECT_EQ(identity, SubObject<IKIVOHPRMSyncFilter>(filter)) << "the first entry's";

    for (const MapRow& row : kMap) {
        SCOPED_TRACE(row.name);
        void* answered = nullptr;
        // ASSERT inside the loop ends the test at the first interface not answered, so later rows
        // go unchecked.
        ASSERT_EQ(identity->QueryInterface(row.iid, &answered), S_OK);
        EXPECT_EQ(answered, row.subObject(filter));
        if (row.probe != nullptr) {
            row.probe(answered);
        }
        // Every interface leads back to the one identity.
        IUnknown* back = Query<IUnknown>(static_cast<IUnknown*>(answered));
        EXPECT_EQ(back, identity);
        back->Release();
        // Each row takes two references, one from QueryInterface and one from Query, and releases
        // both, so the count is back at the creation reference of 1 before the next row.
        static_cast<IUnknown*>(answered)->Release();
    }

    // Refusals are checked through ILSSyncFilter2 rather than the identity, so a sub-object's
    // QueryInterface must refuse them too.
    IUnknown* primary = Query<ILSSyncFilter2>(identity);
    for (const IID& iid :
         {uuidof<ILSStartPointProvider>(), uuidof<IClassFactory>(), uuidof<IKIVOHPRMFieldSetInfo>(),
          uuidof<ILSKIVOFieldSetInfo>(), uuidof<ILSPropertyMap>(), IID_NULL}) {
        // The out pointer starts non-null, so the check below proves a refusal writes null.
        void* none = identity;
        EXPECT_EQ(primary->QueryInterface(iid, &none), E_NOINTERFACE);
        EXPECT_EQ(none, nullptr);
    }
    // A null out pointer is answered E_POINTER even for IID_IUnknown, an interface the filter does
    // answer.
    EXPECT_EQ(primary->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    primary->Release();
    // Returning 0 means the creation reference was the last one, so the filter and its module lock
    // are gone.
    EXPECT_EQ(identity->Release(), 0u);
}

TEST_F(CKIVOHPRMSyncFilterTest, EmptyStartPointIsRefusedWithoutAStartPointProvider) {
    IUnknown* identity = CreateFilter();
    ILSSyncFilter2* filter = Query<ILSSyncFilter2>(identity);
    _bstr_t empty(u"");
    // With no start point provider to ask, an empty start point is refused; the aggregation test
    // shows the path where a provider is asked.
    EXPECT_EQ(filter->raw_SetSyncStartPointByString(empty, nullptr), E_INVALIDARG);
    filter->Release();
    identity->Release();
}

TEST_F(CKIVOHPRMSyncFilterTest, ErrorInformationOnlyForTheOwnInterface) {
    IUnknown* identity = CreateFilter();
    ISupportErrorInfo* support = Query<ISupportErrorInfo>(identity);
    // Only the filter's own interface reports error info support; host interfaces, IDispatch,
    // IUnknown and interfaces the filter does not answer all get S_FALSE.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(uuidof<IKIVOHPRMSyncFilter>()), S_OK);
    for (const IID& iid : {uuidof<ILSSyncFilter>(), uuidof<ILSSyncFilter2>(), IID_IDispatch,
                           IID_IUnknown, uuidof<ISupportErrorInfo>(), uuidof<ILSQueryRepository>(),
                           uuidof<ILSStartPointProvider>()}) {
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(iid), S_FALSE);
    }
    support->Release();
    identity->Release();
}

TEST_F(CKIVOHPRMSyncFilterTest, OneCountAndAModuleLockUntilTheFilterIsDestroyed) {
    IUnknown* identity = CreateFilter();
    // A live filter holds one module lock.
    EXPECT_EQ(TheModule.GetLockCount(), 1);
    ILSFilterDispose* dispose = Query<ILSFilterDispose>(identity);
    ILSSyncFilter2* primary = Query<ILSSyncFilter2>(identity);
    // Trace: creation gives 1, the two Queries give 2 and 3, AddRef gives 4, then the releases
    // step down to 3, 2 and 1. One count is shared by every sub-object.
    EXPECT_EQ(dispose->AddRef(), 4u);
    EXPECT_EQ(primary->Release(), 3u);
    EXPECT_EQ(identity->Release(), 2u);
    EXPECT_EQ(dispose->Release(), 1u);

    // The filter lets go of the host's objects when it is destroyed.
    TestShutdownInformer* informer = TestShutdownInformer::Create();
    // Query raises the count to 2 and the Release below brings it back to 1.
    ILSNeedsShutdownInfo* needs = Query<ILSNeedsShutdownInfo>(dispose);
    ASSERT_EQ(needs->put_pShutdownInformer(informer), S_OK);
    // 2 is the test's creation reference plus the one the filter keeps after put.
    EXPECT_EQ(informer->Refs(), 2u);
    needs->Release();
    EXPECT_EQ(TheModule.GetLockCount(), 1);
    EXPECT_EQ(dispose->Release(), 0u);
    // Destroying the filter released its informer reference, leaving only the test's.
    EXPECT_EQ(informer->Refs(), 1u);
    EXPECT_EQ(TheModule.GetLockCount(), 0);
    informer->Release();

    // Points at itself so it starts non-null; a failed creation must write null.
    void* none = &none;
    // The filter does not answer IClassFactory, so asking for it at creation fails with
    // E_NOINTERFACE.
    EXPECT_EQ(platform::CreateObject<CKIVOHPRMSyncFilter>(TheModule, nullptr,
                                                          uuidof<IClassFactory>(), &none),
              E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    // The fixture checks that the object made for the failed request is gone with its lock.
}

TEST_F(CKIVOHPRMSyncFilterTest, AggregatedFilterTakesTheOuterObjectsIdentity) {
    testsupport::AggregatingOuter outer;
    void* inner = &outer;
    // With an outer object only IID_IUnknown may be asked for, because the outer needs the inner's
    // non-delegating IUnknown; any other interface is refused with CLASS_E_NOAGGREGATION and inner
    // is cleared.
    EXPECT_EQ(platform::CreateObject<CKIVOHPRMSyncFilter>(TheModule, &outer,
                                                          uuidof<ILSSyncFilter2>(), &inner),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(inner, nullptr);
    ASSERT_EQ(platform::CreateObject<CKIVOHPRMSyncFilter>(TheModule, &outer, IID_IUnknown, &inner),
              S_OK);
    // Stored so the outer can pass on queries for the filter's interfaces.
    outer.inner = static_cast<IUnknown*>(inner);
    EXPECT_EQ(TheModule.GetLockCount(), 1);

    ILSSyncFilter2* primary = Query<ILSSyncFilter2>(&outer);
    EXPECT_EQ(outer.refs, 2u) << "counted on the outer object";
    VARIANT_BOOL allows = VARIANT_FALSE;
    ASSERT_EQ(primary->get_AllowsDuplicateNames(&allows), S_OK);
    EXPECT_EQ(allows, VARIANT_TRUE);
    IUnknown* identity = Query<IUnknown>(primary);
    // IUnknown asked through a filter interface gives the outer object, so the filter shares the
    // outer's identity.
    EXPECT_EQ(identity, &outer);
    ILSFilterDispose* dispose = Query<ILSFilterDispose>(primary);
    // Trace: the outer starts at 1, and primary, identity and dispose add one each for 4.
    // Releasing all three leaves the outer's own 1.
    EXPECT_EQ(outer.refs, 4u);
    for (IUnknown* held :
         {static_cast<IUnknown*>(dispose), identity, static_cast<IUnknown*>(primary)}) {
        held->Release();
    }
    EXPECT_EQ(outer.refs, 1u);

    // The filter's own queries go to the outer object too: for an empty start point it asks
    // the provider that the outer object answers.
    TestStartPointProvider* provider = TestStartPointProvider::Create(u"");
    provider->SetResult(E_ACCESSDENIED);
    outer.Answer(uuidof<ILSStartPointProvider>(), provider);
    _bstr_t empty(u"");
    primary = Query<ILSSyncFilter2>(&outer);
    // The provider's failure code is passed back unchanged after exactly one call.
    EXPECT_EQ(primary->raw_SetSyncStartPointByString(empty, nullptr), E_ACCESSDENIED);
    EXPECT_EQ(provider->Calls(), 1);
    primary->Release();

    // Releasing the non-delegating IUnknown takes the filter's own count to 0 and destroys it,
    // while the outer's separate count stays at 1.
    EXPECT_EQ(outer.inner->Release(), 0u);
    EXPECT_EQ(outer.refs, 1u);
    provider->Release();
}

TEST_F(CKIVOHPRMSyncFilterTest, DispatchNamesNeedTheLibrariesDirectCallsDoNot) {
    IUnknown* identity = CreateFilter();
    IDispatch* dispatch = Query<IDispatch>(identity);
    ILSSyncFilter2* primary = Query<ILSSyncFilter2>(identity);
    IKIVOHPRMSyncFilter* own = Query<IKIVOHPRMSyncFilter>(identity);
    // IDispatch is answered by the ILSSyncFilter2 sub-object, so both pointers are the same.
    EXPECT_EQ(static_cast<IDispatch*>(primary), dispatch);
    // Direct vtable calls need no type library. The lambda runs both before and after registration
    // to show that registration does not change them; count starts at 7 so the written 0 is seen.
    const auto directCallsWork = [&] {
        VARIANT_BOOL allows = VARIANT_FALSE;
        EXPECT_EQ(primary->get_AllowsDuplicateNames(&allows), S_OK);
        EXPECT_EQ(allows, VARIANT_TRUE);
        USHORT count = 7;
        EXPECT_EQ(primary->raw_GetItemCount(&count), S_OK);
        EXPECT_EQ(count, 0u);
    };

    DISPID id = 0;
    UINT count = 0;
    // The type info count is 1 even with no library registered; only lookups needing the library
    // fail.
    ASSERT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(IdOfName(dispatch, u"GetFilterNames", id), TYPE_E_LIBNOTREGISTERED);
    ITypeInfo* info = nullptr;
    EXPECT_EQ(dispatch->GetTypeInfo(0, 0, &info), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(info, nullptr);
    directCallsWork();

    RegisterHostLibrary();
    // Once the host library is registered, the primary interface's names resolve to the ids the
    // library gives them.
    ASSERT_EQ(IdOfName(dispatch, u"GetFilterNames", id), S_OK);
    EXPECT_EQ(id, 14);
    ASSERT_EQ(IdOfName(dispatch, u"AllowsDuplicateNames", id), S_OK);
    EXPECT_EQ(id, 20);
    EXPECT_EQ(IdOfName(dispatch, u"IsCheckedOut", id), DISP_E_UNKNOWNNAME)
        << "the side interfaces' names are not the primary interface's";
    // Even with the id resolved, Invoke with zero flags and no arguments is expected to answer
    // DISP_E_MEMBERNOTFOUND.
    EXPECT_EQ(dispatch->Invoke(14, IID_NULL, 0, 0, nullptr, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(IdOfName(own, u"GetFilterNames", id), TYPE_E_LIBNOTREGISTERED)
        << "the own interface's library is registered apart";
    directCallsWork();

    // DllRegisterServer registers the own library. The own interface then gets type info, and a
    // lookup reaches the library and answers DISP_E_UNKNOWNNAME, since that library names no
    // member.
    ASSERT_EQ(TheModule.DllRegisterServer(), S_OK);
    EXPECT_EQ(IdOfName(own, u"GetFilterNames", id), DISP_E_UNKNOWNNAME);
    ASSERT_EQ(own->GetTypeInfo(0, 0, &info), S_OK);
    info->Release();

    // Each Query added a reference; releasing all four lets the fixture find no lock left.
    for (IUnknown* held : {static_cast<IUnknown*>(own), static_cast<IUnknown*>(primary),
                           static_cast<IUnknown*>(dispatch), identity}) {
        held->Release();
    }
}

}  // namespace
