/*
 * Checks how the records filter reaches its records through a registered component when that is
 * switched on, using a scripted fake that answers from the same fake service model. The shared
 * script counts creations, initialisations, searches, record reads and closes, and fails any named
 * step on request. Each test leaves the fixture to dispose of the filter, expect no live instance,
 * and unregister the fake, so tests never share an instance. Together the tests cover creation and
 * initialisation, paging, failures, disposal, and one instance shared by all filters of the
 * process.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/com/ComError.h"
#include "tests/support/FakeDotNetAccess.h"
#include "tests/support/HprmListingTest.h"
#include "tests/support/ThrownBareHResult.h"

namespace {

using testsupport::FakeDotNetAccess;
using testsupport::FakeDotNetAccessScript;
using testsupport::HprmFilterObject;

// A settings line that switches component access on; without it `GetUseSDK` is false and nothing
// is created.
constexpr const char* kUseSdk = "\"HPRMSync.UseSDK\"=dword:00000001";
// The command ids the filter passes to `Initialize` unless document permissions are inherited from
// the folder, when it passes none.
constexpr const char16_t* kCommandIds = u"RecCheckOut,RecCheckIn,Remove,DropFile";

// The fake component registered for the test and disposed of at its end.
class SdkAccessTest : public testsupport::HprmListingTest {
protected:
    // Pointing the script at the fake service makes the component answer from the records the
    // tests add; registering here comes before any filter call that could create it.
    SdkAccessTest() {
        script_->service = &service_;
        FakeDotNetAccess::Register(script_);
    }
    // Disposing again after a test that already disposed must still give S_OK, which the dispose
    // test below shows. Unregistering comes last, after the count of live instances is checked.
    ~SdkAccessTest() override {
        EXPECT_EQ(Dispose(), S_OK);
        EXPECT_EQ(FakeDotNetAccess::Alive(), 0);
        FakeDotNetAccess::Unregister();
    }

    HRESULT Dispose() {
        // The `_com_ptr_t` constructor queries the dispose interface from the fixture's filter
        // object.
        ILSFilterDisposePtr dispose(static_cast<ILSSyncFilter2*>(object_));
        return dispose->raw_Dispose();
    }
    // Calls `CallSDK` directly, skipping the listing, and hands back the reply the filter parsed.
    Json::Value Search(const CStdStr& query, LONG start = 1) {
        Json::Reader reader;
        Json::Value value;
        Filter().CallSDK(query, start, reader, value);
        return value;
    }
    // The COM error that `action` throws; a default one when it throws none.
    template <class Action>
    static _com_error ComErrorOf(Action&& action) {
        try {
            action();
        } catch (const _com_error& error) {
            return error;
        }
        return _com_error(S_OK);
    }

    // Shared so that the registered fake and the fixture read and write the same counters and
    // failure list.
    std::shared_ptr<FakeDotNetAccessScript> script_ = std::make_shared<FakeDotNetAccessScript>();
};

// With the setting absent, the listing goes through the service's own search, and `Dispose` has no
// component to close.
TEST_F(SdkAccessTest, OffByDefaultNothingIsCreated) {
    const std::int64_t document = AddDocument(container_, "Minutes", "2024-04-05T10:00:00Z");
    EXPECT_FALSE(Filter().GetUseSDK());
    List();
    EXPECT_EQ(Filter()._itemLocations, std::vector<CStdStr>{Uri(document)});
    EXPECT_EQ(Searches().size(), 1u);
    EXPECT_EQ(script_->created, 0);
    EXPECT_EQ(Dispose(), S_OK);
    EXPECT_EQ(script_->closes, 0);
}

// With a page size of 2 the three passes start at 1, 2 and 3, as checked below. The folder is
// dated earliest, so it comes last.
TEST_F(SdkAccessTest, RecordPagesComeFromTheComponent) {
    WriteSettings({kUseSdk, "\"HPRMSync.PageSize\"=dword:00000002", "\"HPRMSync.DbId\"=\"45\"",
                   "\"HPRMSync.WorkGroupServer\"=\"wgs.example\""});
    std::vector<CStdStr> uris;
    for (int i = 0; i < 3; ++i) {
        uris.push_back(Uri(AddDocument(container_, "Item " + std::to_string(i),
                                       "2024-04-0" + std::to_string(5 - i) + "T10:00:00Z")));
    }
    const std::int64_t folder = AddFolder(container_, "Case", "C/1", "2024-04-01T10:00:00Z");
    // Each pass after the first re-reads the last record listed.
    Pass();
    Pass();
    // Only the third document is new in the second pass; it lands in the second batch and the
    // folder in the third.
    EXPECT_EQ(Filter()._itemLocations, std::vector<CStdStr>{uris[2]});
    Pass();
    EXPECT_TRUE(Filter()._itemLocations.empty());
    EXPECT_EQ(Filter()._subFolderNames, std::vector<CStdStr>{u"Case [C 1]"});
    EXPECT_EQ(Filter()._listing.childPermMasks.at(Uri(folder)), u"0x7FFFFFFFFFFFFFFF");
    EXPECT_EQ(Custom(u"KIVOBatch2"), uris[2]);
    EXPECT_EQ(Custom(u"KIVOBatch3"), Uri(folder));
    EXPECT_EQ(folder_->Str(u"ChangeToken"), u"");

    // No search reached the service's HTTP side; all three pages came from the component, which
    // was created and initialised once.
    EXPECT_TRUE(Searches().empty());
    ASSERT_EQ(script_->searches.size(), 3u);
    const std::u16string query = u"container:" + Uri(container_);
    EXPECT_EQ(script_->searches[0].query, query);
    EXPECT_EQ(script_->searches[0].start, 1);
    EXPECT_EQ(script_->searches[1].start, 2);
    EXPECT_EQ(script_->searches[2].start, 3);
    EXPECT_EQ(script_->searches[2].pageSize, 2);
    EXPECT_EQ(script_->created, 1);
    ASSERT_EQ(script_->initializations.size(), 1u);
    EXPECT_EQ(script_->initializations[0].databaseId, u"45");
    EXPECT_EQ(script_->initializations[0].workGroupServer, u"wgs.example");
    EXPECT_EQ(script_->initializations[0].enabledCommandIds, kCommandIds);
    EXPECT_TRUE(log_.Contains("Using SDK"));
}

// Inherited permissions give an empty command-id list. No database id is set, so that stays empty
// too.
TEST_F(SdkAccessTest, InheritedPermissionsInitialiseWithoutCommandIds) {
    WriteSettings({"\"HPRMSync.InheritDocPermFromFolder\"=dword:00000001"});
    Search(u"favorite");
    ASSERT_EQ(script_->initializations.size(), 1u);
    EXPECT_EQ(script_->initializations[0].enabledCommandIds, u"");
    EXPECT_EQ(script_->initializations[0].databaseId, u"");
}

// The missing class surfaces as a bare HRESULT, and the log writes it in hexadecimal.
TEST_F(SdkAccessTest, WithoutTheComponentCreationFails) {
    FakeDotNetAccess::Unregister();
    EXPECT_EQ(ThrownBareHResult([&] { Search(u"favorite"); }), REGDB_E_CLASSNOTREG);
    EXPECT_TRUE(log_.Contains("Failed to create _spKIVOHPRMDotNetAccess interface hr:80040154"));
}

// Each step fails in its own round and no instance survives it, so nothing half made is cached.
// Once the failures are cleared, a single creation and initialisation succeed.
TEST_F(SdkAccessTest, EachCreationStepMayFail) {
    for (const char* step : {"create", "Run", "QueryInterface"}) {
        SCOPED_TRACE(step);
        script_->failures = {{step, E_OUTOFMEMORY}};
        EXPECT_EQ(ThrownBareHResult([&] { Search(u"favorite"); }), E_OUTOFMEMORY);
        EXPECT_EQ(FakeDotNetAccess::Alive(), 0);
    }
    EXPECT_TRUE(log_.Contains("Failed to create _spKIVOHPRMDotNetAccess interface hr:8007000e"));
    script_->failures.clear();
    Search(u"favorite");
    EXPECT_EQ(script_->initializations.size(), 1u);
}

// A failed `Initialize` becomes a `_com_error` carrying a description and the interface GUID. The
// instance is released, so the next search creates a second one, which is the only one recorded as
// initialised.
TEST_F(SdkAccessTest, AComponentThatFailsToInitialiseIsReplaced) {
    script_->failures = {{"Initialize", E_ACCESSDENIED}};
    const _com_error error = ComErrorOf([&] { Search(u"favorite"); });
    EXPECT_EQ(error.Error(), E_ACCESSDENIED);
    EXPECT_EQ(CStdStr(error.Description()), u"Initialize failed");
    EXPECT_EQ(error.GUID(), uuidof<IKIVOHPRMDotNetAccess>());
    EXPECT_EQ(FakeDotNetAccess::Alive(), 0);

    script_->failures.clear();
    Search(u"favorite");
    EXPECT_EQ(script_->created, 2);
    EXPECT_EQ(script_->initializations.size(), 1u);
    EXPECT_EQ(script_->searches.size(), 1u);
}

// A failing method gives a `_com_error`. A reply that is not JSON gives a bare E_FAIL and logs
// both the reply and the reader's error.
TEST_F(SdkAccessTest, MethodFailuresAndRepliesThatAreNoJson) {
    script_->failures = {{"SearchRecords", E_UNEXPECTED}};
    EXPECT_EQ(CStdStr(ComErrorOf([&] { Search(u"favorite"); }).Description()),
              u"SearchRecords failed");
    script_->failures.clear();
    script_->reply = u"<html>busy</html>";
    EXPECT_EQ(ThrownBareHResult([&] { Search(u"favorite"); }), E_FAIL);
    EXPECT_TRUE(log_.Contains("Response:\n<html>busy</html>"));
    EXPECT_TRUE(log_.Contains("Reader error:\n"));
}

// A uri above 2^32 shows that the whole 64-bit value reaches the component. Text with letters, an
// empty text, a sign or a leading blank is each refused before any read.
TEST_F(SdkAccessTest, SingleRecordReadsTakeOnlyPlainDecimals) {
    const std::int64_t document = AddDocument(container_, "Minutes", "2024-04-05T10:00:00Z");
    ASSERT_GT(document, 1LL << 32);
    Json::Reader reader;
    Json::Value value;
    Filter().CallSDKDocProps(Uri(document), reader, value);
    EXPECT_EQ(script_->recordReads, std::vector<LONGLONG>{document});
    EXPECT_EQ(value["Results"][0]["Uri"].asInt64(), document);
    EXPECT_EQ(value["Results"][0]["RecordTitle"]["Value"], "Minutes");
    EXPECT_EQ(value["Results"][0]["EnabledCommandIds"].size(), 4u);

    for (const char16_t* uri : {u"12abc", u"", u"-5", u" 7"}) {
        EXPECT_EQ(ThrownBareHResult([&] { Filter().CallSDKDocProps(uri, reader, value); }),
                  E_INVALIDARG);
    }
    EXPECT_EQ(script_->recordReads.size(), 1u);
    EXPECT_TRUE(log_.Contains("Invalid uri text: \"12abc\""));
}

// A failing `Close` makes `Dispose` return E_FAIL and keeps the instance alive. The next `Dispose`
// closes it, and a third finds nothing left to close.
TEST_F(SdkAccessTest, DisposeClosesOnceAndAFailingCloseKeepsTheComponent) {
    Search(u"favorite");
    script_->failures = {{"Close", E_FAIL}};
    EXPECT_EQ(Dispose(), E_FAIL);
    EXPECT_TRUE(log_.Contains("KIVOHPRMSyncFilterImpl::raw_Dispose: Caught _com_error"));
    EXPECT_EQ(FakeDotNetAccess::Alive(), 1);
    script_->failures.clear();
    EXPECT_EQ(Dispose(), S_OK);
    EXPECT_EQ(Dispose(), S_OK);
    EXPECT_EQ(script_->closes, 1);
    EXPECT_EQ(FakeDotNetAccess::Alive(), 0);
}

// `false` makes the holder take over the creation reference without adding one. Both filters
// search through the one instance.
TEST_F(SdkAccessTest, OneComponentServesEveryFilterOfTheProcess) {
    HprmFilterObject* second = HprmFilterObject::Create();
    const ILSSyncFilter2Ptr holder(second, false);
    Search(u"favorite");
    Json::Reader reader;
    Json::Value value;
    second->CallSDK(u"favorite", 1, reader, value);
    EXPECT_EQ(script_->created, 1);
    EXPECT_EQ(script_->searches.size(), 2u);

    // Disposing of one filter ends it for both; the next read makes a new one.
    ASSERT_EQ(ILSFilterDisposePtr(static_cast<ILSSyncFilter2*>(second))->raw_Dispose(), S_OK);
    EXPECT_EQ(FakeDotNetAccess::Alive(), 0);
    Search(u"favorite");
    EXPECT_EQ(script_->created, 2);
    EXPECT_EQ(script_->initializations.size(), 2u);
}

}  // namespace
