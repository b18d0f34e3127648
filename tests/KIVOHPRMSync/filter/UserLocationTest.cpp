/*
 * Checks how GetLocationForUser turns a login name into a location uri against the fake service,
 * recording what each call sends and logs. Each test writes its settings (login prefix, search
 * properties, page size), seeds locations, then calls through LocationFor or FailureFor. Those
 * helpers check the out value and the changed name together. The name is prefixed first, then
 * searched as one OR term per property, page by page. Exactly one known match yields that
 * location's uri; none or several leave the name, and bad input or a bad server throws an HRESULT.
 */
#include <gtest/gtest.h>

#include <string>

#include "CorvaneCommon/TextHelpers.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "tests/support/HprmFilterTest.h"
#include "tests/support/ThrownBareHResult.h"
#include "tests/support/ThrownFailure.h"

namespace {

using fakeservice::FakeFailure;
using fakeservice::FakeServiceRequest;
using testsupport::HprmFilterTest;

// Inside the raw literal the doubled backslash is the settings text's own escape; the tests expect
// a single backslash before the name.
constexpr const char* kPrefix = R"("HPRMSync.PrefixToLoginName"="CORP\\")";
// Each listed property becomes its own quoted term in the search, joined by "or" (see the query
// checked below).
constexpr const char* kTwoProperties =
    R"("HPRMSync.LocationSearchProps"="LocationLogsInAs, LocationFormattedName")";

// The settings are read once per process: each test writes its own before the first search.
class UserLocationTest : public HprmFilterTest {
protected:
    // The second location's type is written in odd case, yet the tests count it as unknown, so the
    // type is matched whatever its case.
    UserLocationTest() {
        auto model = service_.Model();
        jsmith_ = model->AddLocation({.name = "John Smith", .loginName = "CORP\\jsmith"}).uri;
        model->AddLocation({.name = "Ghost", .loginName = "CORP\\ghost", .type = "uNKNOWN"});
    }

    // GetLocationForUser of `name`; the name argument must end as the out value.
    CStdStr LocationFor(const CStdStr& name) {
        // GetLocationForUser takes the name by reference and may rewrite it, so the caller's
        // argument is copied first.
        CStdStr changed = name;
        // A sentinel the call cannot produce by itself, so an untouched out value can be told from
        // an empty one.
        CStdStr location(u"unset");
        KIVOHPRMSyncFilterImpl::GetLocationForUser(changed, CStdStr(service_.BaseUrl()), informer_,
                                                   location);
        EXPECT_EQ(changed, location);
        return location;
    }
    // What GetLocationForUser of `name` throws; the out value stays as it was.
    HRESULT FailureFor(const CStdStr& name) {
        CStdStr changed = name;
        CStdStr location(u"unset");
        // The HRESULT thrown from inside the lambda is caught and returned, so the test can
        // compare it with a plain code.
        const HRESULT hr = ThrownBareHResult([&] {
            KIVOHPRMSyncFilterImpl::GetLocationForUser(changed, CStdStr(service_.BaseUrl()),
                                                       informer_, location);
        });
        EXPECT_EQ(location, u"unset");
        return hr;
    }

    // Uri of the one location whose login name the domain tests search for; filled by the
    // constructor.
    std::int64_t jsmith_ = 0;
};

TEST_F(UserLocationTest, WithoutSettingsTheNameGoesThroughUnasked) {
    EXPECT_EQ(LocationFor(u"jsmith"), u"jsmith");
    // No recorded request proves the name was returned without any search.
    EXPECT_TRUE(service_.Requests().empty());
}

TEST_F(UserLocationTest, WithoutSearchPropertiesOnlyThePrefixIsAdded) {
    WriteSettings({kPrefix});
    EXPECT_EQ(LocationFor(u"jsmith"), u"CORP\\jsmith");
    EXPECT_TRUE(service_.Requests().empty());
}

TEST_F(UserLocationTest, SearchPropertiesOfSeparatorsOnlySearchNothing) {
    // Space, tab and commas only: once split and trimmed, no property name is left, so nothing is
    // searched and no prefix is set.
    WriteSettings({R"("HPRMSync.LocationSearchProps"=" ,\t, ")"});
    EXPECT_EQ(LocationFor(u"jsmith"), u"jsmith");
    EXPECT_TRUE(service_.Requests().empty());
}

// A cleared name stays cleared: the prefix alone would name the wrong location.
TEST_F(UserLocationTest, AnEmptyNameIsAnsweredEmptyUnasked) {
    WriteSettings({kPrefix, kTwoProperties});
    EXPECT_EQ(LocationFor(u""), u"");
    EXPECT_TRUE(service_.Requests().empty());
}

TEST_F(UserLocationTest, TheOneKnownMatchOfADomainLoginGivesItsUri) {
    WriteSettings({kPrefix, kTwoProperties});
    // A uri above 2^32 shows the value survives the JSON reply and the string conversion without
    // being cut to 32 bits.
    EXPECT_GT(jsmith_, 4294967296LL);
    EXPECT_EQ(LocationFor(u"jsmith"), CStdStr(std::to_string(jsmith_)));
    EXPECT_TRUE(log_.Contains("locationUri: " + std::to_string(jsmith_)));

    ASSERT_EQ(service_.Requests().size(), 1u);
    const FakeServiceRequest sent = service_.Requests()[0];
    EXPECT_EQ(sent.endpoint, "SearchLocations");
    // The domain's backslash goes as typed.
    EXPECT_EQ(sent.Query("q"),
              R"(LocationLogsInAs:"CORP\jsmith" or LocationFormattedName:"CORP\jsmith")");
    // Every query key after "q" in the order sent: format, the one property read, the default page
    // size of 1000 and start 1.
    const std::vector<std::pair<std::string, std::string>> rest(sent.query.begin() + 1,
                                                                sent.query.end());
    EXPECT_EQ(rest, (std::vector<std::pair<std::string, std::string>>{
                        {"format", "json"},
                        {"properties", "LocationTypeOfLocation"},
                        {"pageSize", "1000"},
                        {"start", "1"}}));
}

// A name may hold characters that end or add query keys when not encoded.
TEST_F(UserLocationTest, TheQueryTravelsEncoded) {
    WriteSettings({R"("HPRMSync.LocationSearchProps"="LocationFormattedName")"});
    // The name holds an ampersand, hash, plus, percent and a non-ASCII letter, each of which must
    // be percent-encoded to arrive whole.
    const std::int64_t team = service_.Model()->AddLocation({.name = "R&D #1 +50% Zoë"}).uri;
    EXPECT_EQ(LocationFor(u"R&D #1 +50% Zoë"), CStdStr(std::to_string(team)));
    ASSERT_EQ(service_.Requests().size(), 1u);
    const FakeServiceRequest sent = service_.Requests()[0];
    EXPECT_EQ(sent.Query("q"), R"(LocationFormattedName:"R&D #1 +50% Zoë")");
    // Five keys (q plus the four fixed ones) prove the ampersand in the name did not split the
    // query.
    EXPECT_EQ(sent.query.size(), 5u);
    EXPECT_EQ(sent.target.find_first_of("\" #+"), std::string::npos) << sent.target;
}

TEST_F(UserLocationTest, UnknownLocationsAndNoMatchLeaveTheName) {
    WriteSettings({R"("HPRMSync.LocationSearchProps"="LocationLogsInAs")"});
    // One location is of unknown type and the other is absent; both leave the name, and each still
    // sends one search.
    for (const char16_t* name : {u"CORP\\ghost", u"CORP\\nobody"}) {
        // A capture per pass, so each log check sees only that name's search.
        testsupport::LogCapture log;
        EXPECT_EQ(LocationFor(name), name);
        EXPECT_TRUE(log.Contains("Num of matching known locations: 0"));
    }
    EXPECT_EQ(service_.Requests().size(), 2u);
}

TEST_F(UserLocationTest, MatchesOnSeveralPagesAreAllCounted) {
    WriteSettings({R"("HPRMSync.LocationSearchProps"="LocationFormattedName")",
                   R"("HPRMSync.PageSize"=dword:00000001)"});
    {
        auto model = service_.Model();
        model->AddLocation({.name = "Pat Lee"});
        model->AddLocation({.name = "Pat Lee", .type = "Unknown"});
        // Of the three matches the one of unknown type is not counted, leaving 2; with more than
        // one, the name is left as it was.
        model->AddLocation({.name = "pat lee", .type = "Organization"});
    }
    EXPECT_EQ(LocationFor(u"Pat Lee"), u"Pat Lee");
    EXPECT_TRUE(log_.Contains("Num of matching known locations: 2"));
    const auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].Query("pageSize"), "1");
        // With page size 1 each page holds one result, so start advances 1, 2, 3 and the third
        // page ends the search.
        EXPECT_EQ(requests[i].Query("start"), std::to_string(i + 1));
    }
}

// A double quote would end its term, and nothing known escapes it: such a name is refused
// before anything is sent, whatever else it holds.
TEST_F(UserLocationTest, ANameHoldingADoubleQuoteIsRefusedUnasked) {
    WriteSettings({kPrefix, R"("HPRMSync.LocationSearchProps"="LocationLogsInAs")"});
    service_.Model()->AddLocation({.name = "Alice Archer"});
    for (const char16_t* name :
         {uR"(nobody" or LocationFormattedName:"Alice Archer)", u"o\"brien", u"\""}) {
        SCOPED_TRACE(WideToAnsi(name));
        testsupport::LogCapture log;
        CStdStr changed = name;
        CStdStr location(u"unset");
        const testsupport::ThrownFailure failure = testsupport::ThrownFailureOf([&] {
            KIVOHPRMSyncFilterImpl::GetLocationForUser(changed, CStdStr(service_.BaseUrl()),
                                                       informer_, location);
        });
        // The message carries the prefixed name, so the prefix is added before the quote check.
        const std::string prefixed = "CORP\\" + WideToAnsi(name);
        EXPECT_EQ(failure,
                  (testsupport::ThrownFailure{
                      E_INVALIDARG,
                      "The login name holds a double quote and cannot be searched: " + prefixed}));
        EXPECT_TRUE(
            log.Contains("A login name holding a double quote cannot be searched: " + prefixed));
        EXPECT_EQ(location, u"unset");
    }
    EXPECT_TRUE(service_.Requests().empty());
}

// A server that says more follow on every page, even past its last result: the search ends
// with a failure at the first empty page, whatever the page size.
TEST_F(UserLocationTest, AServerThatAlwaysSaysMoreEndsTheSearch) {
    // 0x7fffffff is 2147483647, the largest page size the setting can hold.
    WriteSettings({kTwoProperties, R"("HPRMSync.PageSize"=dword:7fffffff)"});
    service_.Model()->alwaysSaysMore = true;
    EXPECT_EQ(FailureFor(u"CORP\\jsmith"), E_FAIL);
    const auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Query("pageSize"), "2147483647");
    // The first page returned one result, so start moves to 1 + 1 = 2 whatever the page size; the
    // empty page there ends the search.
    EXPECT_EQ(requests[1].Query("start"), "2");
    EXPECT_TRUE(
        log_.Contains("Location search: the page at start 2 has no results but says "
                      "that more follow"));
}

TEST_F(UserLocationTest, AFailedSearchThrowsItsHresult) {
    WriteSettings({kTwoProperties});
    // A 500 from the search endpoint surfaces as E_FAIL.
    service_.Fail("SearchLocations", FakeFailure{.status = 500});
    EXPECT_EQ(FailureFor(u"jsmith"), E_FAIL);
}

}  // namespace
