// The sync filter object: its interfaces, the small host methods, the gathered properties,
// the folder location, the cached settings, the field-set cache and the guard of the host
// methods.

#include "KIVOCommon/filter/LSBaseFileSyncFilter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CorvaneCommon/ModuleAttach.h"
#include "KIVOCommon/filter/LSOutlookInfo.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "platform/text/CodePage.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScriptedFilterTest.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TestFieldSet.h"
#include "tests/support/TestShutdownInformer.h"
#include "tests/support/ThrownBareHResult.h"
#include "tests/support/ThrownHResult.h"

namespace {

using testing::ElementsAre;
using testsupport::HostMap;
using testsupport::MapOp;
using testsupport::ScriptedSyncFilter;
using testsupport::TestFieldSet;
using testsupport::TestShutdownInformer;

// Attaches to the BSTR without copying (false), so the string is freed when `held` goes out of
// scope. The caller must hand over a string it owns.
std::u16string Text(BSTR text) {
    const _bstr_t held(text, false);
    return CStdStr(held);
}

class SyncFilterObject : public testsupport::ScriptedFilterTest {};

// The base answers each sync-filter interface listed here except the start-point provider.
TEST_F(SyncFilterObject, AnswersEverySideInterfaceOfTheBase) {
    EXPECT_TRUE(ILSManualDeletionsSyncFilterPtr(filter_));
    EXPECT_TRUE(ILSNeedsShutdownInfoPtr(filter_));
    EXPECT_TRUE(ILSDeleteableSyncFilterPtr(filter_));
    EXPECT_TRUE(ILSCreateableFolderSyncFilterPtr(filter_));
    EXPECT_TRUE(ILSHeaderOnlySyncPtr(filter_));
    EXPECT_TRUE(ILSSyncFilterPtr(filter_));
    EXPECT_FALSE(ILSStartPointProviderPtr(filter_));
}

// Counts come back as USHORT, so they wrap: 70000 items gives 70000 - 65536 = 4464.
TEST_F(SyncFilterObject, CountsAreTheListSizesModulo65536) {
    Filter()._itemNames.assign(70000, u"x");
    Filter()._subFolderNames.assign(3, u"s");
    USHORT items = 0;
    USHORT subFolders = 0;
    EXPECT_EQ(filter_->raw_GetItemCount(&items), S_OK);
    EXPECT_EQ(filter_->raw_GetSubFolderCount(&subFolders), S_OK);
    EXPECT_EQ(items, 70000 - 65536);
    EXPECT_EQ(subFolders, 3);
}

// These methods return fixed results. GetDeleteOption accepts a null pointer, and otherwise writes
// VARIANT_FALSE.
TEST_F(SyncFilterObject, SmallHostMethodsAnswerTheirFixedResults) {
    ILSDeleteableSyncFilterPtr deletable(filter_);
    ILSHeaderOnlySyncPtr headerOnly(filter_);
    EXPECT_EQ(filter_->raw_SyncFilterNoOp(), S_OK);
    EXPECT_EQ(filter_->raw_NotImplemented(1, 2), E_NOTIMPL);
    EXPECT_EQ(deletable->raw_DeleteUnsupported(1, 2), E_FAIL);
    EXPECT_EQ(headerOnly->raw_unnamedA(), S_OK);
    EXPECT_EQ(deletable->raw_GetDeleteOption(nullptr), S_OK);
    VARIANT_BOOL option = VARIANT_TRUE;
    EXPECT_EQ(deletable->raw_GetDeleteOption(&option), S_OK);
    EXPECT_EQ(option, VARIANT_FALSE);
}

// The server item key is FromServerFileId even though the key-name hook is scripted to
// "Other.Key", so this key does not come from that hook. The count rejects a null pointer, and
// otherwise zeroes the count and returns E_NOTIMPL.
TEST_F(SyncFilterObject, ServerItemMethodsUseTheBaseHooks) {
    Script().keyPropertyName = u"Other.Key";
    ILSDeleteableSyncFilterPtr deletable(filter_);
    EXPECT_EQ(Text(deletable->GetServerItemKey().copy()), u"Quellix.FromServerFileId");
    EXPECT_EQ(deletable->get_ServerItemCount(0, nullptr), E_INVALIDARG);
    LONG count = 7;
    EXPECT_EQ(deletable->get_ServerItemCount(0, &count), E_NOTIMPL);
    EXPECT_EQ(count, 0);
    BSTR item = nullptr;
    EXPECT_EQ(deletable->get_ServerItem(0, &item), E_NOTIMPL);
    EXPECT_EQ(item, nullptr);
}

// The hook's bool is converted to VARIANT_BOOL: false gives VARIANT_FALSE and true gives
// VARIANT_TRUE.
TEST_F(SyncFilterObject, AllowsDuplicateNamesAnswersTheHookAsVariantBool) {
    VARIANT_BOOL allows = VARIANT_TRUE;
    EXPECT_EQ(filter_->get_AllowsDuplicateNames(&allows), S_OK);
    EXPECT_EQ(allows, VARIANT_FALSE);
    Script().allowsDuplicateNames = true;
    EXPECT_EQ(filter_->get_AllowsDuplicateNames(&allows), S_OK);
    EXPECT_EQ(allows, VARIANT_TRUE);
}

// The informer starts with one reference from its creation. Storing it adds a reference and each
// get adds one that the caller releases. Storing null releases the filter's reference and clears
// the member.
TEST_F(SyncFilterObject, ShutdownInformerIsHeldWithOneReference) {
    ILSNeedsShutdownInfoPtr needs(filter_);
    ILSShutdownInformerPtr informer(TestShutdownInformer::Create(), false);
    auto* host = static_cast<TestShutdownInformer*>(informer.GetInterfacePtr());
    EXPECT_EQ(needs->get_pShutdownInformer(nullptr), S_OK);
    // Preset to a non-null pointer, so the get's write of null is visible.
    ILSShutdownInformer* given = informer;
    EXPECT_EQ(needs->get_pShutdownInformer(&given), S_OK);
    EXPECT_EQ(given, nullptr);

    EXPECT_EQ(needs->put_pShutdownInformer(informer), S_OK);
    EXPECT_EQ(host->Refs(), 2u);
    EXPECT_EQ(needs->get_pShutdownInformer(&given), S_OK);
    EXPECT_EQ(given, informer.GetInterfacePtr());
    EXPECT_EQ(host->Refs(), 3u);
    given->Release();

    EXPECT_EQ(needs->put_pShutdownInformer(nullptr), S_OK);
    EXPECT_EQ(host->Refs(), 1u);
    EXPECT_FALSE(Filter()._shutdownInformer);
}

// A null profile name is stored as empty. The stored name follows each later call, while the
// cached profile name keeps the first name set.
TEST_F(SyncFilterObject, ProfileNameIsStoredAndCached) {
    EXPECT_EQ(filter_->raw_SetCurrentProfileName(nullptr), S_OK);
    EXPECT_EQ(Filter()._profileName, u"");
    EXPECT_EQ(filter_->SetCurrentProfileName(u"Outlook"), S_OK);
    EXPECT_EQ(filter_->SetCurrentProfileName(u"Other"), S_OK);
    EXPECT_EQ(Filter()._profileName, u"Other");
    EXPECT_EQ(LSOutlookInfo::CachedProfileName, u"Outlook");
}

// Setting index 1 grows the list to two entries. Reads past the end, or of an empty entry, give
// the default. Setting index 5 grows it to six with empty maps between, and a second set
// overwrites. With no default given, a missing value reads as empty.
TEST_F(SyncFilterObject, GatheredPropertiesGrowToTheIndexAndDefaultBeyondIt) {
    ScriptedSyncFilter& filter = Filter();
    filter.SetItemProperty(1, u"x", u"one");
    EXPECT_EQ(filter.GetItemProperty(3, u"x", u"d"), u"d");
    EXPECT_EQ(filter.GetItemProperty(0, u"x", u"d"), u"d");
    filter.SetItemProperty(5, u"x", u"v");
    filter.SetItemProperty(5, u"x", u"w");
    ASSERT_EQ(filter._itemProperties.size(), 6u);
    for (unsigned i : {0u, 2u, 3u, 4u}) {
        EXPECT_TRUE(filter._itemProperties[i].empty()) << i;
    }
    EXPECT_EQ(filter.GetItemProperty(5, u"x", u"d"), u"w");
    EXPECT_EQ(filter.GetItemProperty(1, u"x", u"d"), u"one");

    filter.SetSubFolderProperty(2, u"forceReadOnly", u"1");
    EXPECT_EQ(filter._subFolderProperties.size(), 3u);
    EXPECT_EQ(filter.GetSubFolderProperty(2, u"forceReadOnly", u"0"), u"1");
    EXPECT_EQ(filter.GetSubFolderProperty(7, u"forceReadOnly", u"0"), u"0");
    EXPECT_EQ(filter.GetSubFolderProperty(2, u"forceReadOnly"), u"1");
    EXPECT_EQ(filter.GetSubFolderProperty(2, u"absent"), u"") << "the default default is empty";
    filter.SetMainFolderProperty(u"CT-1", u"doc");
    EXPECT_EQ(filter._nameValuePairsForRootFolder.at(u"CT-1"), u"doc");
}

// The short id is tried first. If it can be read it is used even when empty, and the folder
// location is not read. A failed read falls back to the folder location. With neither value, or a
// null map, the filter logs and throws a bare HRESULT.
TEST_F(SyncFilterObject, FolderLocationIsTheShortIdElseTheFolderLocation) {
    HostMap both;
    both->SetStr(u"Quellix.FromServerShortItemId", u"");
    both->SetStr(u"Quellix.FolderLocation", u"long");
    EXPECT_EQ(Filter().GetFolderLocation(both), u"");
    EXPECT_THAT(both->Calls(), ElementsAre("get_ItemStr Quellix.FromServerShortItemId"));

    HostMap second;
    second->SetStr(u"Quellix.FromServerShortItemId", u"short");
    second->Fail(MapOp::GetItemStr, u"Quellix.FromServerShortItemId", E_ACCESSDENIED);
    second->SetStr(u"Quellix.FolderLocation", u"long");
    EXPECT_EQ(Filter().GetFolderLocation(second), u"long");

    testsupport::LogCapture capture;
    HostMap none;
    EXPECT_EQ(ThrownBareHResult([&] { Filter().GetFolderLocation(none); }), LS_HRESULT(0x80070032));
    EXPECT_EQ(ThrownBareHResult([&] { Filter().GetFolderLocation(nullptr); }),
              LS_HRESULT(0x80070032));
    EXPECT_TRUE(capture.Contains("Failed to get folder location"));
}

// ---- Cached settings ----

constexpr char kRegistryHeader[] =
    "Windows Registry Editor Version 5.00\n\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Corvane Vantrel]\n";

// The values are read on first use and kept. After the file is rewritten without them, the same
// answers come back. A dword of 1 turns external attachments on.
TEST(SyncFilterSettings, AreReadOnceAndKeptForTheProcess) {
    testsupport::TempRegistry registry;
    testsupport::TempRegistry::WriteFile(
        registry.UserFile(), std::string(kRegistryHeader) +
                                 "\"SharePointSync.EmailFileIdProperty\"=\"ows-MailId\"\n"
                                 "\"OverrideMessageStoreName\"=\"Records\"\n"
                                 "\"KIVO.ExternalAttachments\"=dword:00000001\n");
    EXPECT_EQ(ScriptedSyncFilter::GetEmailFileIdPropertyName(), u"ows-MailId");
    EXPECT_EQ(ScriptedSyncFilter::GetOverrideMessageStoreName(), u"Records");
    EXPECT_TRUE(ScriptedSyncFilter::UseExternalAttachments());
    testsupport::TempRegistry::WriteFile(registry.UserFile(), kRegistryHeader);
    EXPECT_EQ(ScriptedSyncFilter::GetEmailFileIdPropertyName(), u"ows-MailId");
    EXPECT_EQ(ScriptedSyncFilter::GetOverrideMessageStoreName(), u"Records");
    EXPECT_TRUE(ScriptedSyncFilter::UseExternalAttachments());
}

// With no values set, the property name takes its built-in default, the store name comes from a
// resource, and external attachments are off.
TEST(SyncFilterSettings, DefaultsApplyWithoutValues) {
    testsupport::TempRegistry registry;
    AttachModule(OwnModuleInstance());
    EXPECT_EQ(ScriptedSyncFilter::GetEmailFileIdPropertyName(), u"ows-EmailFileId");
    // The shipped resource text, with its brand token expanded.
    EXPECT_EQ(ScriptedSyncFilter::GetOverrideMessageStoreName(), u"Vantrel Records");
    EXPECT_FALSE(ScriptedSyncFilter::UseExternalAttachments());
}

// ---- The field-set cache ----

class FieldSetCache : public testsupport::ScriptedFilterTest {
protected:
    // A getter that hands out a new field set of the test host, failing its initialisation
    // with `initResult`, and counts its calls.
    LSBaseFileSyncFilter::FieldSetGetter Getter(HRESULT initResult = S_OK) {
        // Each call makes a new field set whose initialisation returns `initResult`. It records
        // the raw pointer and hands out the creation's reference, always returning S_OK.
        return [this, initResult](ILSKIVOFieldSetInfo** out) {
            ++getterCalls_;
            TestFieldSet* set = TestFieldSet::Create({});
            set->FailInitialize(initResult);
            created_.push_back(set);
            *out = set;
            return S_OK;
        };
    }
    // Asks the filter's cache for the field set of the pair.
    ILSKIVOFieldSetInfoPtr Get(ILSPropertyMap* repository, ILSPropertyMap* folder,
                               const LSBaseFileSyncFilter::FieldSetGetter& getter) {
        // The cache fills `out` with a reference the caller owns. It is wrapped without adding
        // one, so it is released once.
        ILSKIVOFieldSetInfo* out = nullptr;
        ScriptedSyncFilter::GetFieldSetInfoOrThrow(Filter()._itemFieldSetCache, &out, repository,
                                                   folder, getter);
        return ILSKIVOFieldSetInfoPtr(out, false);
    }

    int getterCalls_ = 0;
    // These pointers stay valid only while the cache or a returned pointer holds the set.
    std::vector<TestFieldSet*> created_;  // no references held
    HostMap repository_;
    HostMap folder_;
};

// The same repository and folder pair gives the same set, fetched and initialised once with that
// pair's maps. Another folder gives another set. A null folder is a key of its own: two calls with
// it share one set, which is the third getter call in all.
TEST_F(FieldSetCache, InitialisesOneFieldSetPerPairOfMaps) {
    const ILSKIVOFieldSetInfoPtr first = Get(repository_, folder_, Getter());
    const ILSKIVOFieldSetInfoPtr again = Get(repository_, folder_, Getter());
    EXPECT_EQ(first, again);
    EXPECT_EQ(getterCalls_, 1);
    ASSERT_EQ(created_.size(), 1u);
    EXPECT_EQ(created_[0]->Initializations(), 1);
    EXPECT_EQ(created_[0]->InitializedRepository(), repository_.ptr.GetInterfacePtr());
    EXPECT_EQ(created_[0]->InitializedFolder(), folder_.ptr.GetInterfacePtr());

    HostMap otherFolder;
    const ILSKIVOFieldSetInfoPtr other = Get(repository_, otherFolder, Getter());
    EXPECT_NE(other, first);
    EXPECT_EQ(getterCalls_, 2);
    EXPECT_EQ(created_[1]->InitializedFolder(), otherFolder.ptr.GetInterfacePtr());
    EXPECT_EQ(Get(repository_, nullptr, Getter()), Get(repository_, nullptr, Getter()));
    EXPECT_EQ(getterCalls_, 3);
}

// Each cached entry holds a reference to both key maps, giving 2 counts with the test's own. Reset
// releases them.
TEST_F(FieldSetCache, HoldsItsKeyMapsSoThatAReleasedMapCannotMatchAgain) {
    const ILSKIVOFieldSetInfoPtr set = Get(repository_, folder_, Getter());
    EXPECT_EQ(folder_->Refs(), 2u);
    EXPECT_EQ(repository_->Refs(), 2u);
    Filter()._itemFieldSetCache.Reset();
    EXPECT_EQ(folder_->Refs(), 1u);
    EXPECT_EQ(repository_->Refs(), 1u);
}

// A getter that fails with E_INVALIDARG and gives null is taken as no field set. No error is
// raised or logged, and nothing is cached, so the getter is asked again on the next call.
TEST_F(FieldSetCache, NoFieldSetIsAnAnswerAndIsAskedForAgain) {
    testsupport::LogCapture capture;
    int calls = 0;
    const auto none = [&calls](ILSKIVOFieldSetInfo** out) {
        ++calls;
        *out = nullptr;
        return E_INVALIDARG;
    };
    EXPECT_FALSE(Get(repository_, folder_, none));
    EXPECT_FALSE(Get(repository_, folder_, none));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(capture.Contains("GetFieldSetInfoInternal failed"));
}

// Any other getter failure is logged and thrown as a bare HRESULT. S_OK with a null set throws
// E_POINTER, and a failed initialisation throws its HRESULT. Nothing is cached after a failure, so
// the next good getter creates a new set. Only the counting getters add to getterCalls_, giving 2.
TEST_F(FieldSetCache, FailuresAreRaisedAndTheNextCallTriesAgain) {
    testsupport::LogCapture capture;
    const auto failing = [](ILSKIVOFieldSetInfo**) { return E_ACCESSDENIED; };
    EXPECT_EQ(ThrownBareHResult([&] { Get(repository_, folder_, failing); }), E_ACCESSDENIED);
    EXPECT_TRUE(capture.Contains("GetFieldSetInfoInternal failed with error :80070005"));

    const auto null = [](ILSKIVOFieldSetInfo** out) {
        *out = nullptr;
        return S_OK;
    };
    EXPECT_EQ(ThrownHResult([&] { Get(repository_, folder_, null); }), E_POINTER);

    EXPECT_EQ(ThrownHResult([&] { Get(repository_, folder_, Getter(E_UNEXPECTED)); }),
              E_UNEXPECTED);
    EXPECT_TRUE(Get(repository_, folder_, Getter()));
    EXPECT_EQ(getterCalls_, 2);
}

// Without a scripted getter the host gets E_INVALIDARG and `given` stays null. With one, it gets
// the getter's set directly, never initialised, and must release it.
TEST_F(FieldSetCache, HostGetsTheFilterFieldSetOrNone) {
    ILSKIVOFieldSetInfo* given = nullptr;
    EXPECT_EQ(filter_->raw_GetFieldSetInfo(0, &given), E_INVALIDARG);
    EXPECT_EQ(given, nullptr);
    Script().fieldSetInfo = Getter();
    EXPECT_EQ(filter_->raw_GetFieldSetInfo(0, &given), S_OK);
    ASSERT_EQ(created_.size(), 1u);
    EXPECT_EQ(given, static_cast<ILSKIVOFieldSetInfo*>(created_[0]));
    EXPECT_EQ(created_[0]->Initializations(), 0);
    given->Release();
}

// ---- The guard of the host methods ----

struct GuardCase {
    // The hook scripted to throw E_ACCESSDENIED for this case.
    const char* hook;    // throws E_ACCESSDENIED
    // The host method whose name appears in the guard's log line.
    const char* method;  // logged by the guard
    std::function<HRESULT(ILSSyncFilter2*, ILSPropertyMap*)> call;
};

// Each host method catches the HRESULT its hook throws, returns it and logs its own name with the
// value in hex. Some methods reach their hook through another step, such as SetSyncStartPoint
// through GetContents.
TEST_F(SyncFilterObject, HostMethodsTurnAThrownHookFailureIntoTheirResult) {
    HostMap folder;
    folder->SetStr(u"Quellix.FromServerShortItemId", u"loc");
    const std::vector<GuardCase> cases = {
        {"GetRepositoryProperties", "raw_StartSync",
         [](ILSSyncFilter2* f, ILSPropertyMap* m) { return f->raw_StartSync(0, m, 0); }},
        {"GetContents", "raw_SetSyncStartPoint",
         [](ILSSyncFilter2* f, ILSPropertyMap* m) {
             return f->raw_SetSyncStartPoint(m, 0, 0, 0, 1, 0);
         }},
        {"PrepareStartPoint", "raw_SetSyncStartPointByString",
         [](ILSSyncFilter2* f, ILSPropertyMap*) {
             BSTR error = nullptr;
             return f->raw_SetSyncStartPointByString(_bstr_t(u"C:\\x"), &error);
         }},
        {"GetContents", "raw_PreContentSyncFolderUpdate",
         [](ILSSyncFilter2* f, ILSPropertyMap* m) {
             return f->raw_PreContentSyncFolderUpdate(m, 0, 0);
         }},
        {"StoreChangeToken", "raw_PostContentSyncFolderUpdate",
         [](ILSSyncFilter2* f, ILSPropertyMap* m) {
             return f->raw_PostContentSyncFolderUpdate(m);
         }},
        {"HasMoreItems", "raw_HasMoreItemsAvailable",
         [](ILSSyncFilter2* f, ILSPropertyMap*) {
             LONG more = 0;
             return f->raw_HasMoreItemsAvailable(&more);
         }},
        {"GetFilterName", "raw_GetFilterNames",
         [](ILSSyncFilter2* f, ILSPropertyMap*) {
             BSTR first = nullptr;
             BSTR second = nullptr;
             return f->raw_GetFilterNames(&first, &second);
         }},
        {"AllowsDuplicateNames", "get_AllowsDuplicateNames",
         [](ILSSyncFilter2* f, ILSPropertyMap*) {
             VARIANT_BOOL allows = 0;
             return f->get_AllowsDuplicateNames(&allows);
         }},
        {"GetFieldSetInfoInternal", "raw_GetFieldSetInfo",
         [](ILSSyncFilter2* f, ILSPropertyMap*) {
             ILSKIVOFieldSetInfo* set = nullptr;
             return f->raw_GetFieldSetInfo(0, &set);
         }},
        {"GetKeyPropertyName", "raw_GetKeyPropertyTag",
         [](ILSSyncFilter2* f, ILSPropertyMap*) {
             BSTR name = nullptr;
             return ILSManualDeletionsSyncFilterPtr(f)->raw_GetKeyPropertyTag(&name);
         }},
        {"IsDeletedRemote", "raw_IsDeleted",
         [](ILSSyncFilter2* f, ILSPropertyMap*) {
             return ILSManualDeletionsSyncFilterPtr(f)->raw_IsDeleted(_bstr_t(u"k"), 0);
         }},
        {"StoreRepositoryProperties", "raw_EndSync",
         [](ILSSyncFilter2* f, ILSPropertyMap*) { return f->raw_EndSync(0, 0); }},
    };
    for (const GuardCase& c : cases) {
        // Replacing the map on each pass means just one hook fails at a time.
        Script().throws = {{c.hook, E_ACCESSDENIED}};
        testsupport::LogCapture capture;
        // The folder map, whose short id is "loc", is passed only to the methods that take one;
        // the other lambdas ignore it.
        EXPECT_EQ(c.call(filter_, folder), E_ACCESSDENIED) << c.method;
        EXPECT_TRUE(capture.Contains(std::string("LSBaseFileSyncFilter::") + c.method +
                                     ": Caught HRESULT at interface - 80070005"))
            << c.method;
    }
    // With no hook throwing any more, EndSync runs once more and completes normally.
    Script().throws.clear();
    filter_->raw_EndSync(0, 0);
}

}  // namespace
