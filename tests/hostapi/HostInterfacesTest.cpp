/*
 * Checks the host interface bindings. The static_asserts pin each interface's GUID and its
 * IDispatch or ILSSyncFilter base. A fake filter built on three interfaces answers with one
 * settable HRESULT and fixed out values, so the tests can see that wrapper methods return the out
 * value on success, throw the HRESULT on failure and pass success codes through. The host-object
 * test does the same for property-map, resolver, expander and shutdown-informer wrappers over test
 * objects, with LeakCheck guarding reference counts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <vector>

#include "hostapi/KIVOSyncBasicsLib.h"
#include "tests/support/TestPropertyMap.h"
#include "tests/support/TestShutdownInformer.h"
#include "tests/support/ThrownHResult.h"

namespace {

using platform::GuidOf;

// Each interface's uuidof must equal its GUID literal at compile time, so any change to a declared
// GUID fails the build.
static_assert(uuidof<ILSPropertyMap>() == GuidOf("{BF922536-4007-41B1-B315-AD82303C4511}"));
static_assert(uuidof<ILSShutdownInformer>() == GuidOf("{5332EC7A-FD1F-4BD4-9B8A-D34357351F6A}"));
static_assert(uuidof<ILSSyncFilter2>() == GuidOf("{827F942F-240B-4D0D-88D8-A04A6B934CE1}"));
static_assert(uuidof<ILSSyncFilter>() == GuidOf("{E0D2F591-34EB-4CB7-BC16-86D3A4BE3F8B}"));
static_assert(uuidof<ILSManualDeletionsSyncFilter>() ==
              GuidOf("{73B96C90-90C0-420B-A0AC-5E5C82D14123}"));
static_assert(uuidof<ILSNeedsShutdownInfo>() == GuidOf("{1E9C45C7-805E-4603-ACA4-01224CE9DF88}"));
static_assert(uuidof<ILSDeleteableSyncFilter>() ==
              GuidOf("{827F942F-255B-4D0D-88D8-A04A6B934CE1}"));
static_assert(uuidof<ILSCreateableFolderSyncFilter>() ==
              GuidOf("{F22F7570-5E09-4884-95BC-BD3755AA3030}"));
static_assert(uuidof<ILSHeaderOnlySync>() == GuidOf("{34D46170-215D-41D5-A5BE-4A40DB1BC250}"));
static_assert(uuidof<ILSQueryRepository>() == GuidOf("{6D657259-3D8E-49C7-ACA2-DB0DED1BED11}"));
static_assert(uuidof<ILSLockingSyncFilter>() == GuidOf("{6F674B23-556D-461A-965B-E49C5CB3F54C}"));
static_assert(uuidof<ILSAddFolder>() == GuidOf("{200C1780-6A73-45D1-9E27-96FB45068A70}"));
static_assert(uuidof<ILSOnlineCheck>() == GuidOf("{C69B8095-A282-4E72-BF81-DB66E9190C35}"));
static_assert(uuidof<ILSNeedsExtensionsCalls>() ==
              GuidOf("{95CAC7BD-029B-4F87-A88D-AE814473AE78}"));
static_assert(uuidof<ILSCreateSendLink>() == GuidOf("{EFECBCAD-FFAD-41B2-ABA9-3C6C496BFF3F}"));
static_assert(uuidof<ILSEditDocPropsSyncFilter>() ==
              GuidOf("{7B5A320F-3D2C-4373-91CF-C0A1ED5F299C}"));
static_assert(uuidof<ILSDirectCopyMove>() == GuidOf("{3EF91295-FC6F-475F-91F7-38EE14B19265}"));
static_assert(uuidof<ILSFilterDispose>() == GuidOf("{6AAD5D7A-D152-475C-812C-AF5D48A5A2D9}"));
static_assert(uuidof<ILSStartPointProvider>() == GuidOf("{83813E65-7F95-4FB9-AB59-D53E6AE55196}"));
static_assert(uuidof<ILSNamedPropertyResolver>() ==
              GuidOf("{72629408-3727-4E6C-971B-138C2AAEDCC3}"));
static_assert(uuidof<ILSAddressExpander>() == GuidOf("{0199BE6F-ABF5-4E5E-8052-1B08AB71AE53}"));
// Wrappers called through an ILSSyncFilter2 reference rely on these bases being in place.
static_assert(std::is_base_of_v<ILSSyncFilter, ILSSyncFilter2> &&
              std::is_base_of_v<IDispatch, ILSSyncFilter> &&
              std::is_base_of_v<IDispatch, ILSPropertyMap> &&
              std::is_base_of_v<IDispatch, ILSShutdownInformer>);

// The filter's base interfaces, answering every method with `result` and fixed out values.
class FakeFilter final : public ILSSyncFilter2,
                         public ILSDeleteableSyncFilter,
                         public ILSNeedsShutdownInfo {
public:
    // Returned by every method; setting a failure here makes the wrappers throw it.
    HRESULT result = S_OK;
    // Not owned by the fake; get_pShutdownInformer adds one reference for each successful
    // hand-out.
    ILSShutdownInformer* informer = nullptr;

    // Reference counting does nothing and QueryInterface is unsupported: the fake lives on the
    // stack and is reached only through direct casts.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT*) override { return result; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return result; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return result; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return result;
    }

    HRESULT raw_SetSyncStartPointByString(BSTR, BSTR*) override { return result; }
    HRESULT raw_SetSyncStartPoint(ILSPropertyMap*, VARIANT_BOOL, VARIANT_BOOL, VARIANT_BOOL, LONG,
                                  VARIANT_BOOL) override {
        return result;
    }
    HRESULT raw_AddNewDocument(BSTR, BSTR, LONG, ILSPropertyMap*) override { return result; }
    HRESULT raw_UpdateDocument(BSTR, BSTR, LONG, ILSPropertyMap*) override { return result; }
    // Distinct fixed out values (7 items, 2 subfolders, state 4, more 1, VARIANT_TRUE, "item") let
    // each wrapper's return be told apart from the HRESULT.
    HRESULT raw_GetItemCount(USHORT* count) override { return Out(count, USHORT{7}); }
    HRESULT raw_GetItemBasicProps(SHORT, ILSPropertyMap*) override { return result; }
    HRESULT raw_RetrieveItemToPath(SHORT, BSTR, BSTR*, ILSPropertyMap*, VARIANT_BOOL,
                                   BSTR) override {
        return result;
    }
    HRESULT raw_SetItemProperties(SHORT, ILSPropertyMap*) override { return result; }
    HRESULT raw_PostContentSyncFolderUpdate(ILSPropertyMap*) override { return result; }
    HRESULT raw_PreContentSyncFolderUpdate(ILSPropertyMap*, VARIANT_BOOL, VARIANT_BOOL) override {
        return result;
    }
    HRESULT raw_GetSubFolderCount(USHORT* count) override { return Out(count, USHORT{2}); }
    HRESULT raw_GetSubFolderBasicProps(USHORT, ILSPropertyMap*) override { return result; }
    HRESULT raw_SetSubFolderProperties(USHORT, ILSPropertyMap*) override { return result; }
    HRESULT raw_GetFilterNames(BSTR*, BSTR*) override { return result; }
    HRESULT raw_HasChanges(SHORT, ILSPropertyMap*, LONG* state) override { return Out(state, 4); }
    HRESULT raw_HasMoreItemsAvailable(LONG* more) override { return Out(more, 1); }
    HRESULT raw_SyncFilterNoOp() override { return result; }
    HRESULT raw_UpdateFolder(LONG, ILSPropertyMap*, ILSPropertyMap*, VARIANT_BOOL*) override {
        return result;
    }
    HRESULT raw_SetCurrentProfileName(BSTR) override { return result; }
    HRESULT get_AllowsDuplicateNames(VARIANT_BOOL* allows) override {
        return Out(allows, VARIANT_TRUE);
    }
    HRESULT raw_NotImplemented(LONG, LONG) override { return result; }
    HRESULT raw_StartSync(LONG, ILSPropertyMap*, LONG) override { return result; }
    HRESULT raw_EndSync(LONG, LONG) override { return result; }
    HRESULT raw_GetFieldSetInfo(LONG, ILSKIVOFieldSetInfo**) override { return result; }

    HRESULT raw_GetDeleteOption(VARIANT_BOOL*) override { return result; }
    HRESULT raw_DeleteUnsupported(LONG, LONG) override { return result; }
    HRESULT raw_DeleteItem(ILSPropertyMap*, BSTR*) override { return result; }
    HRESULT get_ServerItemCount(LONG, LONG*) override { return result; }
    // The BSTR is allocated before Out checks `result`, so Out frees it on failure.
    HRESULT get_ServerItem(LONG, BSTR* item) override { return Out(item, SysAllocString(u"item")); }
    HRESULT get_ServerItemKey(BSTR*) override { return result; }

    HRESULT get_pShutdownInformer(ILSShutdownInformer** out) override {
        // AddRef only when the pointer is actually handed out, so the caller's counted pointer can
        // release what it got without dropping the test's own reference.
        if (informer != nullptr && SUCCEEDED(result)) {
            informer->AddRef();
        }
        return Out(out, informer);
    }
    HRESULT put_pShutdownInformer(ILSShutdownInformer*) override { return result; }

private:
    // Sets *out on success only, as a COM method does.
    template <class T>
    HRESULT Out(T* out, T value) {
        // On failure *out is left untouched, and a freshly allocated BSTR is freed here, since no
        // caller would receive it.
        if (FAILED(result)) {
            if constexpr (std::is_same_v<T, BSTR>) {
                SysFreeString(value);
            }
            return result;
        }
        *out = value;
        return result;
    }
};

// The wrappers turn the raw out parameter into a return value; GetItemCount, for example, yields
// the 7 that raw_GetItemCount writes.
TEST(HostInterfaces, FilterWrappersReturnOutValuesAndRaiseFailures) {
    FakeFilter filter;
    ILSSyncFilter2& primary = filter;
    EXPECT_EQ(primary.GetItemCount(), 7);
    EXPECT_EQ(primary.HasChanges(0, nullptr), 4);
    EXPECT_EQ(primary.GetAllowsDuplicateNames(), VARIANT_TRUE);
    EXPECT_EQ(std::u16string_view(static_cast<ILSDeleteableSyncFilter&>(filter).GetServerItem(0)),
              u"item");

    // Every call listed must throw E_ACCESSDENIED, whether or not its raw method has an out value.
    filter.result = E_ACCESSDENIED;
    const std::vector<std::function<void()>> calls = {
        [&] { primary.GetItemCount(); },
        [&] { primary.SetSyncStartPoint(nullptr, 0, 0, 0, 1, 0); },
        [&] { primary.StartSync(0, nullptr, 0); },
        [&] { primary.GetFieldSetInfo(0); },
        [&] { static_cast<ILSDeleteableSyncFilter&>(filter).GetServerItemKey(); },
        [&] { static_cast<ILSNeedsShutdownInfo&>(filter).GetpShutdownInformer(); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(ThrownHResult(calls[i]), E_ACCESSDENIED) << "call " << i;
    }
    // S_FALSE counts as success, so SyncFilterNoOp returns it instead of throwing.
    filter.result = S_FALSE;  // success codes pass through
    EXPECT_EQ(primary.SyncFilterNoOp(), S_FALSE);
}

// The counted pointer takes over the AddRef made by get_pShutdownInformer. Inside the block the
// count is 2 (the test's and the pointer's), and the final Release drops the test's own reference;
// LeakCheck watches the counts.
TEST(HostInterfaces, InterfaceOutValuesComeInCountedPointers) {
    testsupport::LeakCheck leakCheck;
    FakeFilter filter;
    filter.informer = testsupport::TestShutdownInformer::Create();
    {
        const ILSShutdownInformerPtr got =
            static_cast<ILSNeedsShutdownInfo&>(filter).GetpShutdownInformer();
        EXPECT_EQ(got.GetInterfacePtr(), filter.informer);
        EXPECT_EQ(static_cast<testsupport::TestShutdownInformer*>(filter.informer)->Refs(), 2u);
    }
    filter.informer->Release();
}

TEST(HostInterfaces, HostObjectWrappersReturnOutValuesAndRaiseFailures) {
    testsupport::LeakCheck leakCheck;
    using testsupport::MapOp;
    // false attaches without AddRef, taking over the reference that Create returned.
    ILSPropertyMapPtr map(testsupport::TestPropertyMap::Create(), false);
    auto* host = static_cast<testsupport::TestPropertyMap*>(map.GetInterfacePtr());
    ILSShutdownInformerPtr informer(testsupport::TestShutdownInformer::Create(), false);
    auto* hostInformer =
        static_cast<testsupport::TestShutdownInformer*>(informer.GetInterfacePtr());
    host->SetNamedPropertyTag(0x8514, 0x8514000B);
    host->SetExpandedAddresses(0x0E04001F, u"a@example.com");
    // Building these from `map` queries the property map for its other interfaces; both must be
    // found.
    ILSNamedPropertyResolverPtr resolver(map);
    ILSAddressExpanderPtr expander(map);
    ASSERT_TRUE(resolver && expander);
    EXPECT_EQ(resolver->GetNamedPropertyTag(0x8514), 0x8514000Bu);
    EXPECT_EQ(std::u16string_view(expander->ExpandAddresses(0x0E04001F, VARIANT_TRUE)),
              u"a@example.com");

    // Every PutItemDate and the informer's BeginDelay are set to fail, so the cases mix these host
    // failures with MAPI_E_NOT_FOUND for an absent name, tag or address type.
    host->FailAll(MapOp::PutItemDate, E_ACCESSDENIED);
    hostInformer->Fail(testsupport::InformerOp::BeginDelay, E_ABORT);
    const std::vector<std::pair<std::function<void()>, HRESULT>> cases = {
        {[&] { map->GetItemStr(u"absent"); }, MAPI_E_NOT_FOUND},
        {[&] { map->PutItemDate(u"d", 1.5); }, E_ACCESSDENIED},
        {[&] { resolver->GetNamedPropertyTag(0x8000); }, MAPI_E_NOT_FOUND},
        {[&] { expander->ExpandAddresses(0x0E03001F, VARIANT_FALSE); }, MAPI_E_NOT_FOUND},
        {[&] { informer->BeginDelay(30000); }, E_ABORT},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(ThrownHResult(cases[i].first), cases[i].second) << "case " << i;
    }
}

}  // namespace
