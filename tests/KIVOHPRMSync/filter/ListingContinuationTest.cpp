// A container listed over several host passes (the start point, which lists, and the
// post-content update) while the fake ServiceAPI caps its pages or its records change between
// two requests: every record there from the start to the end of a listing is listed by it,
// once; a record changed meanwhile is listed by it or by the next incremental listing.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CorvaneCommon/TextHelpers.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "tests/support/HprmFolderTest.h"

namespace {

using fakeservice::FakeFailure;
using fakeservice::FakeModel;
using testsupport::TestPropertyMap;

constexpr const char* kPageSize2 = "\"HPRMSync.PageSize\"=dword:00000002";
constexpr const char* kOnlyIncremental = "\"HPRMSync.OnlyDoIncrementalSync\"=dword:00000001";
constexpr const char* kNoSeparateBatches = "\"HPRMSync.SeparateSyncBatches\"=dword:00000000";

// How often each uri was listed.
using Counts = std::map<CStdStr, int>;

class ListingContinuationTest : public testsupport::HprmFolderTest {
protected:
    // `count` documents in the fixture's container, one day apart, newest first.
    std::vector<std::int64_t> AddDocuments(int count, const std::string& title = "Item") {
        std::vector<std::int64_t> uris;
        for (int i = 0; i < count; ++i) {
            uris.push_back(AddDocument(container_, title + " " + std::to_string(i),
                                       "2024-03-" + std::to_string(28 - i) + "T10:00:00Z"));
        }
        return uris;
    }
    // A pass over the container folder as the host makes it: the start point, which lists it,
    // then the post-content update. The uris it listed, items and sub-folders.
    std::vector<CStdStr> HostPass(HRESULT listed = S_OK) {
        EXPECT_EQ(Start(map_, Location(Uri(container_))), listed);
        std::vector<CStdStr> uris = Filter()._itemLocations;
        for (const CStdStr& location : Filter()._subFolderLocations) {
            uris.push_back(location.substr(location.rfind(u';') + 1));
        }
        EXPECT_EQ(filter_->raw_PostContentSyncFolderUpdate(map_), S_OK);
        return uris;
    }
    bool More() {
        LONG more = -1;
        EXPECT_EQ(filter_->raw_HasMoreItemsAvailable(&more), S_OK);
        return more != 0;
    }
    // The passes of one listing until it is complete, `between` run after each but the last;
    // how often it listed each uri.
    Counts Listing(const std::function<void(int pass)>& between = nullptr) {
        Counts counts;
        for (int pass = 1;; ++pass) {
            for (const CStdStr& uri : HostPass()) {
                ++counts[uri];
            }
            if (!More() || pass == 100) {
                return counts;
            }
            if (between) {
                between(pass);
            }
        }
    }
    // How often the counted batches of the folder hold each uri.
    Counts Batched() const {
        Counts counts;
        const int batches = std::stoi(WideToAnsi(map_->CustomStr(u"KIVONumBatches").value()));
        for (int i = 1; i <= batches; ++i) {
            const std::u16string name = u"KIVOBatch" + std::u16string(Uri(i));
            for (const CStdStr& uri : CStdStr(map_->CustomStr(name.c_str()).value()).Split(u",")) {
                if (!uri.empty()) {
                    ++counts[uri];
                }
            }
        }
        return counts;
    }
    // The records in the fixture's container now.
    std::set<CStdStr> InContainer() {
        std::set<CStdStr> uris;
        for (const auto& [uri, record] : service_.Model()->records) {
            if (record.container == container_) {
                uris.insert(Uri(uri));
            }
        }
        return uris;
    }
    // The queries of the record searches since the requests were last cleared.
    std::vector<std::string> SearchQueries() const {
        std::vector<std::string> queries;
        for (const auto& search : Searches()) {
            queries.push_back(search.Query("q"));
        }
        return queries;
    }
    // A new container and folder map for the next case (on the same filter object).
    void NewContainer() {
        container_ = AddFolder(0, "Case", "", "2024-01-01T00:00:00Z");
        map_ = NewMap();
    }

    TestPropertyMap* map_ = NewMap();
};

// Each uri of `counts` once, and the same uris as `expected`.
void ExpectEachOnce(const Counts& counts, const std::set<CStdStr>& expected) {
    std::set<CStdStr> uris;
    for (const auto& [uri, count] : counts) {
        EXPECT_EQ(count, 1) << WideToAnsi(uri);
        uris.insert(uri);
    }
    EXPECT_EQ(uris, expected);
}

std::set<CStdStr> Uris(const std::vector<std::int64_t>& uris) {
    std::set<CStdStr> texts;
    for (const std::int64_t uri : uris) {
        texts.insert(CStdStr(std::to_string(uri)));
    }
    return texts;
}

TEST_F(ListingContinuationTest, AServerPageCapOfTwoUnderPageSize1000LosesNoRecord) {
    std::vector<std::int64_t> uris = AddDocuments(5);
    uris.push_back(AddFolder(container_, "Inner", "", "2024-03-25T12:00:00Z"));
    uris.push_back(AddFolder(container_, "Other", "", "2024-03-20T12:00:00Z"));
    service_.Model()->maxPageSize = 2;
    const Counts listed = Listing();
    ExpectEachOnce(listed, Uris(uris));
    ExpectEachOnce(Batched(), Uris(uris));
    EXPECT_EQ(Searches().front().Query("pageSize"), "1000");
}

// With separate batches off one listing call walks every page, and so does every other paged
// search: each next page starts after what the server sent.
TEST_F(ListingContinuationTest, EveryPagedSearchTakesWhatACappedServerSends) {
    WriteSettings({kNoSeparateBatches});
    const std::vector<std::int64_t> uris = AddDocuments(7);
    std::vector<std::int64_t> children;
    std::vector<std::int64_t> matches;
    {
        auto model = service_.Model();
        for (int i = 0; i < 5; ++i) {
            children.push_back(
                model->AddClassification({.name = "Child " + std::to_string(i)}).uri);
        }
        for (int i = 0; i < 3; ++i) {
            matches.push_back(model->AddLocation({.name = "Pat", .loginName = "pat"}).uri);
        }
        model->AddFieldDefinition({.name = "Ref", .usedBy = "Document"});
        model->AddFieldDefinition({.name = "Due", .usedBy = "Document"});
        model->AddFieldDefinition({.name = "Owner", .usedBy = "Document"});
        model->maxPageSize = 2;
    }
    ExpectEachOnce(Listing(), Uris(uris));

    Filter()._folderUri = u"top";
    Filter()._listing.isClassificationFolder = true;
    Filter().GetClassificationChildren(
        CStdStr(service_.Url("Classification?properties=Name,Url&q=top&format=json")));
    std::set<CStdStr> listedChildren;
    for (const CStdStr& location : Filter()._subFolderLocations) {
        listedChildren.insert(location.substr(location.rfind(u'=') + 1));
    }
    EXPECT_EQ(listedChildren, Uris(children));

    EXPECT_EQ(Filter().GetFieldDefinitions(CStdStr(service_.BaseUrl()), informer_).size(), 3u);
    testsupport::TestHprmFilter::PerTypeDocuments documents;
    Filter().GetCTInfo(CStdStr(service_.BaseUrl()), nullptr, informer_, documents);
    EXPECT_EQ(documents.size(), service_.Model()->recordTypes.size());

    WriteSettings({kNoSeparateBatches, R"("HPRMSync.LocationSearchProps"="LocationLogsInAs")"});
    EXPECT_EQ(testsupport::TestHprmFilter::SearchLocationUri(u"pat", CStdStr(service_.BaseUrl()),
                                                             informer_),
              u"pat");
    EXPECT_TRUE(log_.Contains("Num of matching known locations: 3"));
}

// A record of an already listed page changes between two passes of a full listing, and between
// two of an incremental one.
class ChangedWhileListing : public ListingContinuationTest {
protected:
    struct Case {
        const char* name;
        // Changes the records (newest first) after the first pass; the uris it changed.
        std::function<std::set<CStdStr>(FakeModel&, const std::vector<std::int64_t>&)> change;
    };
    static std::vector<Case> Cases(std::int64_t elsewhere) {
        return {
            {"a listed record removed",
             [](FakeModel& model, const std::vector<std::int64_t>& uris) {
                 model.Remove(uris[0]);
                 return Uris({uris[0]});
             }},
            {"a listed record moved out",
             [elsewhere](FakeModel& model, const std::vector<std::int64_t>& uris) {
                 model.records.at(uris[1]).container = elsewhere;
                 return Uris({uris[1]});
             }},
            {"a listed record updated",
             [](FakeModel& model, const std::vector<std::int64_t>& uris) {
                 model.Touch(uris[1]);
                 return Uris({uris[1]});
             }},
            {"a record not listed yet updated",
             [](FakeModel& model, const std::vector<std::int64_t>& uris) {
                 model.Touch(uris[4]);
                 return Uris({uris[4]});
             }},
            {"two listed records removed, one added",
             [](FakeModel& model, const std::vector<std::int64_t>& uris) {
                 fakeservice::FakeRecord copy = model.records.at(uris[2]);
                 copy.uri = 0;
                 copy.title = "Added";
                 copy.dateLastUpdated = model.NextUpdateStamp();
                 model.Remove(uris[0]);
                 model.Remove(uris[1]);
                 const std::int64_t added = model.AddRecord(std::move(copy)).uri;
                 return Uris({uris[0], uris[1], added});
             }},
        };
    }
    // Lists the container, whose records `uris` (newest first) the listing finds, with
    // `change` after the first pass; then the next (incremental) listing. This listing lists
    // each record at most once, and every one of them there from its start to its end; the two
    // listings together list every one there at the end.
    void Check(const Case& c, const std::vector<std::int64_t>& uris) {
        std::set<CStdStr> changed;
        const Counts listed = Listing([&](int pass) {
            if (pass == 1) {
                changed = c.change(*service_.Model(), uris);
            }
        });
        std::set<CStdStr> there;
        for (const CStdStr& uri : InContainer()) {
            if (changed.contains(uri) || Uris(uris).contains(uri)) {
                there.insert(uri);
            }
        }
        for (const auto& [uri, count] : listed) {
            EXPECT_EQ(count, 1) << WideToAnsi(uri);
        }
        for (const CStdStr& uri : there) {
            EXPECT_TRUE(changed.contains(uri) || listed.contains(uri)) << WideToAnsi(uri);
        }
        if (Filter()._listing.isFullListing) {
            EXPECT_EQ(Batched(), listed);
        }
        const Counts next = Listing();
        EXPECT_FALSE(Filter()._listing.isFullListing);
        for (const CStdStr& uri : there) {
            EXPECT_TRUE(listed.contains(uri) || next.contains(uri)) << WideToAnsi(uri);
        }
    }
};

TEST_F(ChangedWhileListing, AFullListing) {
    WriteSettings({kPageSize2, kOnlyIncremental});
    const std::int64_t elsewhere = AddFolder(0, "Elsewhere", "", "2024-01-01T00:00:00Z");
    for (const Case& c : Cases(elsewhere)) {
        SCOPED_TRACE(c.name);
        NewContainer();
        const std::vector<std::int64_t> uris = AddDocuments(7);
        Check(c, uris);
    }
}

TEST_F(ChangedWhileListing, AnIncrementalListing) {
    WriteSettings({kPageSize2, kOnlyIncremental});
    const std::int64_t elsewhere = AddFolder(0, "Elsewhere", "", "2024-01-01T00:00:00Z");
    for (const Case& c : Cases(elsewhere)) {
        SCOPED_TRACE(c.name);
        NewContainer();
        std::vector<std::int64_t> uris = AddDocuments(9);
        Listing();
        ASSERT_TRUE(Filter()._listing.isFullListing);
        // Seven records changed after the full listing, the last one changed the newest.
        std::reverse(uris.begin(), uris.end());
        uris.resize(7);
        for (const std::int64_t uri : uris) {
            service_.Model()->Touch(uri);
        }
        std::reverse(uris.begin(), uris.end());
        service_.ClearRequests();
        Check(c, uris);
        EXPECT_NE(SearchQueries().front().find(" and updated>="), std::string::npos);
    }
}

// The same, between two pages of one listing call (separate batches off).
TEST_F(ListingContinuationTest, ARecordRemovedBetweenTwoPagesOfOneCall) {
    WriteSettings({kNoSeparateBatches, kPageSize2});
    const std::vector<std::int64_t> uris = AddDocuments(6);
    service_.ChangeModelBefore("SearchRecords", [](FakeModel&) {});
    service_.ChangeModelBefore("SearchRecords", [&](FakeModel& model) { model.Remove(uris[0]); });
    const Counts listed = Listing();
    ExpectEachOnce(listed, Uris(uris));
}

// A server that sends one record per page, whatever "pageSize" asks, and the newest record
// moved out of the container just before the page at start 3: a full listing lists every
// other record, and so does the incremental listing after it (with "HPRMSync.OnlyDoIncrementalSync"
// the only one that could list what the full one passed).
class OneRecordPages : public ListingContinuationTest {
protected:
    // Before the first record search from start 3, `uri` goes to another container.
    void MoveOutBeforeTheThirdPage(std::int64_t uri) {
        const std::int64_t elsewhere = AddFolder(0, "Elsewhere", "", "2024-01-01T00:00:00Z");
        service_.SetRequestHook(
            {.before = [uri, elsewhere, moved = false](
                           fakeservice::FakeServiceRequest& request,
                           FakeModel& model) mutable -> std::optional<FakeFailure> {
                if (!moved && request.endpoint == "SearchRecords" &&
                    request.PositiveQuery("start", 1) == 3) {
                    model.records.at(uri).container = elsewhere;
                    moved = true;
                }
                return std::nullopt;
            }});
    }
    void Check() {
        std::vector<std::int64_t> uris = AddDocuments(6);
        service_.Model()->maxPageSize = 1;
        MoveOutBeforeTheThirdPage(uris[0]);
        ExpectEachOnce(Listing(), Uris(uris));
        EXPECT_TRUE(Filter()._listing.isFullListing);

        // Five records changed since, kept in their order; the newest moved out while listed.
        for (auto uri = uris.rbegin(); uri != uris.rend() - 1; ++uri) {
            service_.Model()->Touch(*uri);
        }
        uris.erase(uris.begin());
        service_.ClearRequests();
        MoveOutBeforeTheThirdPage(uris[0]);
        ExpectEachOnce(Listing(), Uris(uris));
        EXPECT_FALSE(Filter()._listing.isFullListing);
        EXPECT_NE(SearchQueries().front().find(" and updated>="), std::string::npos);
    }
};

TEST_F(OneRecordPages, OneListingCallAPage) {
    WriteSettings({kOnlyIncremental});
    Check();
}

TEST_F(OneRecordPages, OneListingCallForAllPages) {
    WriteSettings({kOnlyIncremental, kNoSeparateBatches});
    Check();
}

// Each pass of a listing looks back by the page the server sent, not by the one asked: a few
// searches a record, however many records were read before.
TEST_F(OneRecordPages, APassCostsAFewSearches) {
    const std::vector<std::int64_t> uris = AddDocuments(16);
    service_.Model()->maxPageSize = 1;
    service_.ClearRequests();
    ExpectEachOnce(Listing(), Uris(uris));
    EXPECT_LE(Searches().size(), 4 * uris.size());
}

// The newest records share one update time, more of them than the continuation keeps.
TEST_F(ListingContinuationTest, ManyRecordsOfOneUpdateTime) {
    WriteSettings({"\"HPRMSync.PageSize\"=dword:00000078"});  // 120
    std::vector<std::int64_t> uris;
    for (int i = 0; i < 250; ++i) {
        uris.push_back(
            AddDocument(container_, "Same " + std::to_string(i), "2024-03-01T10:00:00Z"));
    }
    ExpectEachOnce(Listing(), Uris(uris));

    // The records the continuation keeps all go between two passes: the listing cannot tell
    // those it read from those it did not, and starts over.
    const Counts first = Listing([&](int pass) {
        if (pass == 1) {
            auto model = service_.Model();
            for (int i = 20; i < 120; ++i) {
                model->Remove(uris[i]);
            }
        }
    });
    EXPECT_TRUE(log_.Contains("cannot be told apart any more"));
    EXPECT_EQ(map_->CustomStr(u"KIVONumBatches"), u"2");
    const std::set<CStdStr> there = InContainer();
    ExpectEachOnce(Batched(), there);
    for (const CStdStr& uri : there) {
        EXPECT_TRUE(first.contains(uri)) << WideToAnsi(uri);
    }
}

// A server that answers dates without their fraction: incremental from the second listing on.
TEST_F(ListingContinuationTest, DatesWithoutAFractionOverThreePasses) {
    WriteSettings({kOnlyIncremental});
    const std::vector<std::int64_t> uris = AddDocuments(3);
    service_.Model()->datesWithFraction = false;
    ExpectEachOnce(Listing(), Uris(uris));
    EXPECT_TRUE(Filter()._listing.isFullListing);
    const std::u16string newest = Uri(uris[0]) + u"\t2024-03-28T10:00:00";
    EXPECT_EQ(map_->Str(u"KIVO.IncrementalSyncLastDocId"), newest + u"\t" + newest);

    service_.ClearRequests();
    EXPECT_EQ(HostPass(), std::vector<CStdStr>{Uri(uris[0])});
    EXPECT_FALSE(Filter()._listing.isFullListing);
    service_.Model()->Touch(uris[2]);
    EXPECT_EQ(HostPass(), (std::vector<CStdStr>{Uri(uris[2]), Uri(uris[0])}));
    EXPECT_FALSE(Filter()._listing.isFullListing);
    const std::string bound = " and updated>=2024-03-28T10:00:00";
    EXPECT_EQ(SearchQueries(),
              (std::vector<std::string>{"container:" + std::to_string(container_) + bound,
                                        "container:" + std::to_string(container_) + bound}));
    EXPECT_FALSE(log_.Contains("not in expected format"));
}

// "HPRMSync.IncrementalSyncMaxMinutes" runs out while an incremental listing continues: it
// stays incremental to its end, and leaves the full listing's batches alone.
TEST_F(ListingContinuationTest, TheKindOfAListingHoldsForAllItsPasses) {
    WriteSettings({kPageSize2, "\"HPRMSync.IncrementalSyncMaxMinutes\"=dword:0000003c"});
    const std::vector<std::int64_t> uris = AddDocuments(5);
    ExpectEachOnce(Listing(), Uris(uris));
    const Counts batched = Batched();
    for (const std::int64_t uri : {uris[4], uris[3], uris[2]}) {
        service_.Model()->Touch(uri);
    }
    service_.ClearRequests();
    const Counts changed = Listing([&](int) {
        map_->SetDate(u"KIVO.LastFullSyncDateTime", GetCurrentVariantTime() - 90 / 1440.0);
    });
    ExpectEachOnce(changed, Uris({uris[0], uris[2], uris[3], uris[4]}));
    EXPECT_FALSE(Filter()._listing.isFullListing);
    for (const std::string& query : SearchQueries()) {
        EXPECT_NE(query.find(" and updated>="), std::string::npos) << query;
    }
    EXPECT_EQ(Batched(), batched);

    // The next listing decides anew: full, from the first batch.
    ExpectEachOnce(Listing(), Uris(uris));
    EXPECT_TRUE(Filter()._listing.isFullListing);
}

// A listing call whose second page fails stores neither its continuation nor a new bound.
TEST_F(ListingContinuationTest, AFailedSecondPageStoresNothing) {
    WriteSettings({kNoSeparateBatches, kPageSize2, kOnlyIncremental});
    const std::vector<std::int64_t> uris = AddDocuments(5);
    map_->SetStr(u"ChangeToken", u"");
    service_.Fail("SearchRecords", FakeFailure{});
    service_.Fail("SearchRecords", FakeFailure{.status = 500});
    EXPECT_EQ(HostPass(E_FAIL), (std::vector<CStdStr>{Uri(uris[0]), Uri(uris[1])}));
    EXPECT_EQ(map_->Str(u"ChangeToken"), u"");
    EXPECT_FALSE(map_->Has(u"KIVO.IncrementalSyncLastDocId"));
    EXPECT_FALSE(map_->Has(u"KIVO.LastFullSyncDateTime"));

    ExpectEachOnce(Listing(), Uris(uris));
    EXPECT_TRUE(map_->Has(u"KIVO.LastFullSyncDateTime"));
}

// A continuing listing whose pass fails goes on from where it stood.
TEST_F(ListingContinuationTest, AFailedPassKeepsTheContinuation) {
    WriteSettings({kPageSize2, kOnlyIncremental});
    const std::vector<std::int64_t> uris = AddDocuments(5);
    Counts listed;
    for (const CStdStr& uri : HostPass()) {
        ++listed[uri];
    }
    const std::u16string token = map_->Str(u"ChangeToken").value();
    const std::u16string state = map_->Str(u"KIVO.IncrementalSyncLastDocId").value();
    service_.Fail("SearchRecords", FakeFailure{.status = 500});
    HostPass(E_FAIL);
    EXPECT_EQ(map_->Str(u"ChangeToken"), token);
    EXPECT_EQ(map_->Str(u"KIVO.IncrementalSyncLastDocId"), state);
    EXPECT_TRUE(More());
    for (const auto& [uri, count] : Listing()) {
        listed[uri] += count;
    }
    ExpectEachOnce(listed, Uris(uris));
    ExpectEachOnce(Batched(), Uris(uris));
}

}  // namespace
