/*
 * Tests how the filter splits repository and folder locations into a service URL and a target,
 * builds and cuts location texts, and reads and stores the repository's database properties around
 * a sync. The location tests call the static parser and location helpers directly, and drive
 * raw_SetSyncStartPoint with a host map holding Quellix.FolderLocation, then check the filter's
 * fields and the requests the service saw. The repository tests go through raw_StartSync and
 * raw_EndSync on one shared host map, so the properties one start writes decide whether the next
 * start asks the service again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/LocationText.h"
#include "fakeservice/FakeServiceModel.h"
#include "platform/text/CodePage.h"
#include "tests/support/HostCallHelpers.h"
#include "tests/support/HprmFilterTest.h"
#include "tests/support/ThrownBareHResult.h"
#include "tests/support/Utf8Text.h"

namespace {

using fakeservice::FakeFailure;
using testsupport::HostMap;
using testsupport::HprmFilterTest;
using testsupport::MapOp;

// The exact request the filter sends for the database's name, id and folder rule; tests compare
// whole request targets against it, so the order of the properties matters.
constexpr const char* kDatabaseTarget =
    "/HPRMServiceAPI/Database?q=all&properties=DatabaseName,DatabaseId,"
    "DatabaseDocumentsOnlyWithinFolders&format=json";

using testsupport::Utf8;

using LocationsTest = HprmFilterTest;

TEST_F(LocationsTest, ARepositoryLocationSplitsIntoServiceUrlAndTarget) {
    // As the table shows, only upper-case "%3B" turns into ";": "%3b" stays, though the trailing
    // "/" still goes. RecordFavorites matches in any case but only as the whole target.
    // ClassificationFavorites matches bare or after "classification=", but after that prefix only
    // in this exact case. A lone ";" gives two empty parts and no flags.
    const struct {
        const char16_t* location;
        const char16_t* serviceUrl;
        const char16_t* target;
        bool recordFavorites;
        bool classificationFavorites;
    } cases[] = {
        {u"http://h/svc;4294967297", u"http://h/svc", u"4294967297", false, false},
        // "%3B" stands for ";" in the URL; trailing "/" go after the replacement.
        {u"http://h/svc%3Bv2%3B%3B//;5", u"http://h/svc;v2;;", u"5", false, false},
        {u"http://h/a%3b/;5", u"http://h/a%3b", u"5", false, false},
        // Everything after the first ";" is the target.
        {u"http://h/svc;classification=7;x", u"http://h/svc", u"classification=7;x", false, false},
        {u"u;RecordFavorites", u"u", u"RecordFavorites", true, false},
        {u"u;recordfavorites", u"u", u"recordfavorites", true, false},
        {u"u;RecordFavoritesX", u"u", u"RecordFavoritesX", false, false},
        {u"u;classification=ClassificationFavorites", u"u",
         u"classification=ClassificationFavorites", false, true},
        {u"u;ClassificationFavorites", u"u", u"ClassificationFavorites", false, true},
        {u"u;classification=classificationfavorites", u"u",
         u"classification=classificationfavorites", false, false},
        {u";", u"", u"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.location));
        CStdStr serviceUrl;
        CStdStr target;
        // Each flag starts as the opposite of its expected value, so a parser that never writes it
        // fails the check instead of passing by chance.
        bool recordFavorites = !c.recordFavorites;
        bool classificationFavorites = !c.classificationFavorites;
        // A static call, so the parser needs no filter instance or service.
        KIVOHPRMSyncFilterImpl::ParseRepositoryLocation(c.location, serviceUrl, target,
                                                        recordFavorites, classificationFavorites);
        EXPECT_EQ(serviceUrl, c.serviceUrl);
        EXPECT_EQ(target, c.target);
        EXPECT_EQ(recordFavorites, c.recordFavorites);
        EXPECT_EQ(classificationFavorites, c.classificationFavorites);
    }
}

TEST_F(LocationsTest, ALocationWithoutSeparatorIsRefusedAndLeavesTheOutputs) {
    CStdStr serviceUrl(u"url");
    CStdStr target(u"target");
    bool recordFavorites = true;
    bool classificationFavorites = true;
    EXPECT_EQ(ThrownBareHResult([&] {
                  KIVOHPRMSyncFilterImpl::ParseRepositoryLocation(
                      u"http://h/svc/4294967297", serviceUrl, target, recordFavorites,
                      classificationFavorites);
              }),
              E_INVALIDARG);
    EXPECT_TRUE(log_.Contains("Failed to find expected seperator ; in path"));
    // All four outputs keep their earlier values, so the parser must refuse before it writes any
    // of them.
    EXPECT_EQ(serviceUrl, u"url");
    EXPECT_EQ(target, u"target");
    EXPECT_TRUE(recordFavorites);
    EXPECT_TRUE(classificationFavorites);
}

// The stored location loses its leading and trailing "/" before parsing. _folderLocation keeps the
// escaped text, while the URL gets ";" for "%3B" and drops its trailing "/".
TEST_F(LocationsTest, AParsedStartPointTrimsTheFolderLocationAndListsNothing) {
    HostMap folder;
    folder->SetStr(u"Quellix.FolderLocation", u"//http://h/svc%3Bx/;4294967297//");
    ASSERT_EQ(filter_->raw_SetSyncStartPoint(folder, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, 0,
                                             VARIANT_FALSE),
              S_OK);
    EXPECT_EQ(Filter()._folderLocation, u"http://h/svc%3Bx/;4294967297");
    EXPECT_EQ(Filter()._serviceUrl, u"http://h/svc;x");
    EXPECT_EQ(Filter()._folderUri, u"4294967297");
    // With these arguments the start point only parses: nothing is listed and no request reaches
    // the service.
    EXPECT_FALSE(Filter()._listed);
    EXPECT_TRUE(service_.Requests().empty());

    // Without ";", or with a target that no folder has (here a ";" of the URL written as it
    // stands): refused, the URL and the target as they were.
    for (const char16_t* location : {u"/http://h/other/", u"http://h/svc;x;4294967297"}) {
        // The first location has no ";" once trimmed; the second cuts at the raw ";" and yields
        // the target "x;4294967297".
        folder->SetStr(u"Quellix.FolderLocation", location);
        EXPECT_EQ(filter_->raw_SetSyncStartPoint(folder, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE,
                                                 0, VARIANT_FALSE),
                  E_INVALIDARG);
        // These are still the values from the successful start above, so a refused call writes
        // neither field.
        EXPECT_EQ(Filter()._serviceUrl, u"http://h/svc;x");
        EXPECT_EQ(Filter()._folderUri, u"4294967297");
    }
}

// A service URL that holds ";": the locations the filter writes under it carry "%3B", so that
// a child lists under the same URL; a location with the ";" as it stands is refused, and the
// URL is not cut short by it.
TEST_F(LocationsTest, AServiceUrlWithASemicolonStaysWhole) {
    // The base URL holds ";v=2", so a location written with "%3B" and one written with the raw ";"
    // parse differently.
    fakeservice::FakeServiceApi service("HPRMServiceAPI;v=2");
    std::int64_t finance = 0;
    std::int64_t budgets = 0;
    {
        auto model = service.Model();
        fakeservice::SeedSample(*model);
        finance = model->AddClassification({.name = "Finance"}).uri;
        budgets = model->AddClassification({.name = "Budgets", .parent = finance}).uri;
    }
    const CStdStr url(service.BaseUrl());
    std::u16string escaped = url;
    // The URL holds a single ";", so replacing the first one gives the escaped form that the
    // filter writes into child locations.
    escaped.replace(escaped.find(u';'), 1, u"%3B");
    const auto start = [&](const std::u16string& location) {
        HostMap folder;
        folder->SetStr(u"Quellix.FolderLocation", location.c_str());
        return filter_->raw_SetSyncStartPoint(folder, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE,
                                              1, VARIANT_FALSE);
    };
    const std::u16string classification = u";classification=";
    // The one child listed under the top is Finance, written with the escaped URL so that it
    // parses back to the whole URL.
    ASSERT_EQ(start(escaped + classification + u"top"), S_OK);
    EXPECT_EQ(Filter()._serviceUrl, url);
    const CStdStr child(escaped + classification + platform::Utf8ToUtf16(std::to_string(finance)));
    ASSERT_EQ(Filter()._subFolderLocations, std::vector<CStdStr>{child});

    // Starting from that child lists Budgets, still under the same unbroken URL.
    ASSERT_EQ(start(child), S_OK);
    EXPECT_EQ(Filter()._serviceUrl, url);
    EXPECT_EQ(Filter()._subFolderLocations,
              std::vector<CStdStr>{CStdStr(escaped + classification +
                                           platform::Utf8ToUtf16(std::to_string(budgets)))});

    // With the raw ";" the parser cuts inside the URL, making the target "v=2;classification=…",
    // which is no valid uri text; the URL from the last start stays.
    EXPECT_EQ(start(url + classification + platform::Utf8ToUtf16(std::to_string(finance))),
              E_INVALIDARG);
    EXPECT_TRUE(log_.Contains("Invalid uri text: \"v=2;classification="));
    EXPECT_EQ(Filter()._serviceUrl, url);
}

// MakeLocation writes every ";" of the URL as "%3B" and joins with one ";". GetUriFromLocation
// returns what follows the first ";", or the whole text when there is none.
TEST_F(LocationsTest, LocationTextsAreBuiltAndCut) {
    EXPECT_EQ(MakeLocation(u"http://h/svc", u"classification=7"), u"http://h/svc;classification=7");
    EXPECT_EQ(MakeLocation(u"http://h/a;b;", u"5"), u"http://h/a%3Bb%3B;5");
    EXPECT_EQ(GetUriFromLocation(u"http://h/svc;classification=7;x"), u"classification=7;x");
    EXPECT_EQ(GetUriFromLocation(u"4294967297"), u"4294967297");

    // GetRepositoryLocation returns the text before the first ";" as it is, with "%3B" and any
    // trailing "/" kept, or the whole text when there is no ";".
    const struct {
        const char16_t* stored;
        const char16_t* repository;
    } cases[] = {
        {u"http://h/a%3Bb/;4294967297", u"http://h/a%3Bb/"},
        {u"http://h/svc", u"http://h/svc"},
        {u";5", u""},
    };
    for (const auto& c : cases) {
        HostMap item;
        item->SetStr(u"Quellix.RepositoryLocation", c.stored);
        EXPECT_EQ(GetRepositoryLocation(item), c.repository) << Utf8(c.stored);
    }
}

// A missing key and an empty value are treated alike: both throw E_FAIL and log.
TEST_F(LocationsTest, AMissingRepositoryLocationIsRefused) {
    HostMap absent;
    HostMap empty;
    empty->SetStr(u"Quellix.RepositoryLocation", u"");
    for (const HostMap* item : {&absent, &empty}) {
        testsupport::LogCapture log;
        EXPECT_EQ(ThrownBareHResult([&] { GetRepositoryLocation(*item); }), E_FAIL);
        EXPECT_TRUE(log.Contains("Unable to get RepositoryLocation"));
    }
}

// The repository properties through the host's start and end of a sync.
class RepositoryPropertiesTest : public HprmFilterTest {
protected:
    // The database reply will carry id 45, a name holding a "-", and the folder rule set; the
    // current user gives GetLoginUserName a name to find.
    RepositoryPropertiesTest() {
        auto model = service_.Model();
        model->database = {.id = "45", .name = "Main-Archive", .documentsOnlyWithinFolders = true};
        model->currentUser = model->AddLocation({.name = "Alice Archer"}).uri;
    }

    HRESULT StartSync() { return filter_->raw_StartSync(0, repository_, 0); }
    HRESULT EndSync() { return filter_->raw_EndSync(0, 0); }
    // Counts only Database endpoint requests, so other calls to the service do not skew the check.
    size_t DatabaseRequests() const {
        size_t count = 0;
        for (const auto& request : service_.Requests()) {
            count += request.endpoint == "Database" ? 1 : 0;
        }
        return count;
    }
    void SetServiceUrl(const std::string& url) {
        repository_->SetStr(u"KIVO.WebServiceURL", CStdStr(url));
    }

    HostMap repository_;
};

// Neither StartSync nor any repository map has been supplied, so both calls return S_OK without
// touching the URL or the service.
TEST_F(RepositoryPropertiesTest, WithoutARepositoryMapNothingHappens) {
    Filter()._serviceUrl = u"kept";
    EXPECT_EQ(Filter().GetRepositoryProperties(), S_OK);
    EXPECT_EQ(Filter().StoreRepositoryProperties(), S_OK);
    EXPECT_EQ(Filter()._serviceUrl, u"kept");
    EXPECT_TRUE(service_.Requests().empty());
}

// A start without KIVO.WebServiceURL still answers S_OK; it only logs, keeps the old URL and asks
// nothing.
TEST_F(RepositoryPropertiesTest, AMissingServiceUrlIsLoggedAndNothingIsAsked) {
    Filter()._serviceUrl = u"kept";
    EXPECT_EQ(StartSync(), S_OK);
    EXPECT_TRUE(
        log_.Contains("KIVOHPRMSyncFilterImpl::GetRepositoryProperties:Cannot locate "
                      "WebServiceUrl in Repository properties"));
    EXPECT_EQ(Filter()._serviceUrl, u"kept");
    EXPECT_TRUE(service_.Requests().empty());
    EXPECT_FALSE(repository_->Has(u"HPRMDatabaseInfo"));
}

TEST_F(RepositoryPropertiesTest, TheDatabaseIsAskedOnceAndTheUrlStoredAtTheEnd) {
    // The trailing "//" is trimmed: _serviceUrl ends up equal to the bare base URL.
    SetServiceUrl(service_.BaseUrl() + "//");
    Filter()._serviceUrl = u"other";
    ASSERT_EQ(StartSync(), S_OK);
    EXPECT_EQ(Filter()._serviceUrl, CStdStr(service_.BaseUrl()));
    ASSERT_EQ(service_.Requests().size(), 1u);
    EXPECT_EQ(service_.Requests()[0].target, kDatabaseTarget);
    // The id and name are stored joined by "-", giving "45-Main-Archive".
    EXPECT_EQ(repository_->Str(u"HPRMDatabaseInfo"), u"45-Main-Archive");
    EXPECT_NE(repository_->Bool(u"HPRMDocInFoldersOnly").value_or(0), 0);

    // The name holds a "-": split at the first one.
    const auto [id, name] = KIVOHPRMSyncFilterImpl::GetDatabaseIdAndName(repository_);
    EXPECT_EQ(id, u"45");
    EXPECT_EQ(name, u"Main-Archive");

    ASSERT_EQ(EndSync(), S_OK);
    // EndSync writes the trimmed URL back into the repository map.
    EXPECT_EQ(repository_->Str(u"KIVO.WebServiceURL"), CStdStr(service_.BaseUrl()));

    // Both properties known: the next sync asks nothing.
    ASSERT_EQ(StartSync(), S_OK);
    // The count is still one from the first start.
    EXPECT_EQ(DatabaseRequests(), 1u);
    ASSERT_EQ(EndSync(), S_OK);
}

// A stored HPRMDatabaseInfo alone is not enough: without HPRMDocInFoldersOnly the start asks again
// and stores the rule.
TEST_F(RepositoryPropertiesTest, AKnownIdWithoutTheFolderRuleIsAskedAgain) {
    SetServiceUrl(service_.BaseUrl());
    repository_->SetStr(u"HPRMDatabaseInfo", u"45-Main-Archive");
    ASSERT_EQ(StartSync(), S_OK);
    EXPECT_EQ(DatabaseRequests(), 1u);
    EXPECT_NE(repository_->Bool(u"HPRMDocInFoldersOnly").value_or(0), 0);
}

// A reply without the database's identity stores nothing, so that the next sync asks again.
TEST_F(RepositoryPropertiesTest, AReplyWithoutIdAndNameFailsAndStoresNothing) {
    SetServiceUrl(service_.BaseUrl());
    // Each reply lacks a non-empty id or name. The last one has the folder rule, yet even that
    // rule is not stored.
    const char* replies[] = {
        R"({"Results":[]})",
        R"({"ResponseStatus":{}})",
        R"({"Results":[{"DatabaseId":{"Value":"45"}}]})",
        R"({"Results":[{"DatabaseId":{"Value":""},"DatabaseName":{"Value":"Main"}}]})",
        R"({"Results":[{"DatabaseName":{"Value":"Main"},
            "DatabaseDocumentsOnlyWithinFolders":{"Value":true}}]})",
    };
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        testsupport::LogCapture log;
        // Status 200 with a body, so the refusal comes from the reply's content and not from the
        // transport.
        service_.Fail("Database", FakeFailure{.status = 200, .body = reply});
        EXPECT_EQ(StartSync(), E_FAIL);
        EXPECT_TRUE(log.Contains("the database reply holds no DatabaseId and DatabaseName"));
        EXPECT_FALSE(repository_->Has(u"HPRMDatabaseInfo"));
        EXPECT_FALSE(repository_->Has(u"HPRMDocInFoldersOnly"));
    }
    // Each Fail covers a single request, so this start gets the model's real reply and stores it.
    ASSERT_EQ(StartSync(), S_OK);
    // Five refused replies plus the one good reply make six Database requests.
    EXPECT_EQ(DatabaseRequests(), std::size(replies) + 1);
    EXPECT_EQ(repository_->Str(u"HPRMDatabaseInfo"), u"45-Main-Archive");
}

TEST_F(RepositoryPropertiesTest, AFailingDatabaseRequestFailsTheStart) {
    SetServiceUrl(service_.BaseUrl());
    // A 500 answer fails the start with E_FAIL, logged by CallServiceApi, and stores nothing.
    service_.Fail("Database", FakeFailure{.status = 500});
    EXPECT_EQ(StartSync(), E_FAIL);
    EXPECT_FALSE(repository_->Has(u"HPRMDatabaseInfo"));
    EXPECT_TRUE(log_.Contains("KIVOHPRMSyncFilterImpl::CallServiceApi:Error : "));
}

TEST_F(RepositoryPropertiesTest, AFailedUrlWriteIsLoggedAndAnswered) {
    SetServiceUrl(service_.BaseUrl());
    ASSERT_EQ(StartSync(), S_OK);
    repository_->Fail(MapOp::PutItemStr, u"KIVO.WebServiceURL", E_ACCESSDENIED);
    // The host's HRESULT from the failed put is returned unchanged and logged in hex.
    EXPECT_EQ(Filter().StoreRepositoryProperties(), E_ACCESSDENIED);
    EXPECT_TRUE(
        log_.Contains("KIVOHPRMSyncFilterImpl::StoreRepositoryProperties: put_ItemStr for "
                      "QuellixRepositoryWebServiceURLPropName failed 80070005"));
    // The host's end of the sync goes on.
    EXPECT_EQ(EndSync(), S_OK);
}

TEST_F(RepositoryPropertiesTest, DatabaseInfoWithoutTwoNonEmptyPiecesIsRefused) {
    // In order: no key at all, no "-", an empty id, an empty name, and both empty.
    for (const char16_t* info : {u"", u"45", u"-Main", u"45-", u"-"}) {
        SCOPED_TRACE(Utf8(info));
        HostMap map;
        // The empty case leaves the key out of the map instead of storing "".
        if (*info != 0) {
            map->SetStr(u"HPRMDatabaseInfo", info);
        }
        testsupport::LogCapture log;
        EXPECT_EQ(ThrownBareHResult([&] { KIVOHPRMSyncFilterImpl::GetDatabaseIdAndName(map); }),
                  E_FAIL);
        EXPECT_TRUE(log.Contains("could not get dbinfo"));
    }
}

// One request to Location/me asking only for the formatted name, which is returned and logged.
TEST_F(RepositoryPropertiesTest, TheLoginUserNameIsTheCurrentUsersName) {
    EXPECT_EQ(Filter().GetLoginUserName(), u"Alice Archer");
    ASSERT_EQ(service_.Requests().size(), 1u);
    EXPECT_EQ(service_.Requests()[0].target,
              "/HPRMServiceAPI/Location/me?format=json&properties=LocationFormattedName");
    EXPECT_TRUE(log_.Contains("Username: Alice Archer"));
}

TEST_F(RepositoryPropertiesTest, TheLoginUserNameFailsWithoutAnAnswer) {
    service_.Fail("LocationMe", FakeFailure{.status = 500});
    // The service's 500 is logged as E_FAIL, but the caller sees E_INVALIDARG.
    EXPECT_EQ(ThrownBareHResult([&] { Filter().GetLoginUserName(); }), E_INVALIDARG);
    EXPECT_TRUE(
        log_.Contains("KIVOHPRMSyncFilterImpl::GetLoginUserNameUnexpected return: 80004005"));

    // With no current user the reply gives no name; this is also refused with E_INVALIDARG, under
    // a different log message.
    service_.Model()->currentUser = 0;
    EXPECT_EQ(ThrownBareHResult([&] { Filter().GetLoginUserName(); }), E_INVALIDARG);
    EXPECT_TRUE(log_.Contains("Unable to validate search scope parameter: "));
}

}  // namespace
