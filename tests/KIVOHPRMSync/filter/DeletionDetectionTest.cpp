/*
 * Tests how the HPRM sync filter decides whether a record or sub-folder is deleted or still
 * exists, using a fake service and a fake folder property map. The fixture files two documents in
 * a container and points the filter's folder map and listing query at it. StoreBatches writes a
 * batch count and numbered batch strings onto the folder, which IsDeletedRemote reads back. Each
 * test then checks the answer (S_FALSE still there, S_OK deleted, E_FAIL cannot be answered) along
 * with which requests reached the fake service and how often the batches were read. Derived
 * fixtures cover incremental listings with scripted content removals, and DoesItemExistRemote.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/HttpTransfer.h"
#include "platform/text/CodePage.h"
#include "tests/support/FakeClock.h"
#include "tests/support/HprmListingTest.h"
#include "tests/support/ThrownBareHResult.h"

namespace {

using fakeservice::FakeFailure;
using testsupport::HprmListingTest;
using testsupport::MapOp;
using testsupport::TestHprmFilter;
using testsupport::TestPropertyMap;

// Fixture whose container holds exactly two records, kept_ and alsoKept_; any other uri a test
// asks about comes from GoneUri and so has no record.
class DeletionDetectionTest : public HprmListingTest {
protected:
    // The listing query names the container by uri, so each confirming search below is scoped to
    // "container:<container_>".
    DeletionDetectionTest() {
        kept_ = AddDocument(container_, "Kept", "2024-03-01T00:00:00Z");
        alsoKept_ = AddDocument(container_, "Also kept", "2024-03-02T00:00:00Z");
        Filter()._folderMap = folder_;
        Filter()._listing.listingQuery = u"container:" + Uri(container_);
    }

    // Batch mode after a complete full listing whose batches are `batches`.
    void StoreBatches(const std::vector<std::u16string>& batches) {
        // Clearing continuationStart marks the full listing as finished; while it holds a value,
        // IsDeletedRemote reports nothing deleted.
        TestHprmFilter& filter = Filter();
        filter._listing.batchMode = true;
        filter._listing.isFullListing = true;
        filter._listing.continuationStart.clear();
        // The count is stored as decimal text, e.g. two batches are stored as "2", and is read
        // before any batch.
        folder_->SetCustomStr(u"KIVONumBatches",
                              platform::Utf8ToUtf16(std::to_string(batches.size())));
        // Batch names are 1-based: the first element goes to KIVOBatch1, the second to KIVOBatch2.
        for (size_t i = 0; i < batches.size(); ++i) {
            folder_->SetCustomStr(
                platform::Utf8ToUtf16("KIVOBatch" + std::to_string(i + 1)).c_str(), batches[i]);
        }
    }
    // Calls IsDeletedRemote directly, so a failing HRESULT thrown inside reaches the test as an
    // exception rather than a return value.
    HRESULT IsDeleted(const CStdStr& key, LONG isFolder = 0) {
        return Filter().IsDeletedRemote(key.c_str(), isFolder);
    }
    // What the host is answered, through the base's guard.
    HRESULT HostIsDeleted(const CStdStr& key) {
        // raw_IsDeleted is the host entry point; it turns a thrown HRESULT into a returned one and
        // logs it.
        return Filter().raw_IsDeleted(_bstr_t(key.c_str()), 0);
    }
    // Counts reads of the first batch only, as a measure of how many times the stored batches were
    // loaded.
    size_t BatchReads() const {
        const auto& calls = folder_->Calls();
        return std::count(calls.begin(), calls.end(), "get_CustomItemStr KIVOBatch1");
    }
    // Keeps only the recorded requests whose HTTP method equals the given one, e.g. "POST" for
    // deletions.
    std::vector<fakeservice::FakeServiceRequest> RequestsTo(const std::string& method) const {
        std::vector<fakeservice::FakeServiceRequest> found;
        for (fakeservice::FakeServiceRequest& request : service_.Requests()) {
            if (request.method == method) {
                found.push_back(std::move(request));
            }
        }
        return found;
    }
    // A uri that no record has.
    std::int64_t GoneUri() { return service_.Model()->NewUri(); }

    std::int64_t kept_ = 0;
    std::int64_t alsoKept_ = 0;
};

// An unfinished listing (continuationStart "3") answers S_FALSE at once: no batch is read and no
// request is sent.
TEST_F(DeletionDetectionTest, NothingIsDeletedWhileTheListingHasPagesToGo) {
    StoreBatches({u","});
    Filter()._listing.continuationStart = u"3";
    EXPECT_EQ(IsDeleted(Uri(GoneUri())), S_FALSE);
    EXPECT_TRUE(service_.Requests().empty());
    EXPECT_EQ(BatchReads(), 0u);
}

TEST_F(DeletionDetectionTest, KeysInTheBatchesAreThereAndTheBatchesAreReadOnce) {
    // Keys in a batch may be separated by commas, spaces or tabs, and may sit in any batch; "11",
    // "12" and "13" have no records and are found only through the batches.
    StoreBatches({Uri(kept_) + u",11", u"12 " + Uri(alsoKept_) + u"\t13"});
    const std::u16string service = platform::Utf8ToUtf16(service_.BaseUrl());
    // A key of the form "<service base url>;<uri>" matches by its uri part, the same as the bare
    // uri.
    for (const CStdStr& key : {Uri(kept_), Uri(alsoKept_), CStdStr(u"11"), CStdStr(u"13"),
                               CStdStr(service + u";" + Uri(alsoKept_))}) {
        SCOPED_TRACE(platform::Utf16ToUtf8(key));
        EXPECT_EQ(IsDeleted(key), S_FALSE);
    }
    // The same key asked as a folder (isFolder 1) is also found in the batches.
    EXPECT_EQ(IsDeleted(CStdStr(service + u";" + Uri(alsoKept_)), 1), S_FALSE) << "a sub-folder";
    EXPECT_TRUE(service_.Requests().empty());
    // Seven questions, one batch read: the batches are loaded once and kept for later questions.
    EXPECT_EQ(BatchReads(), 1u);
}

// A record the batches miss is looked for in the folder before it counts as gone.
TEST_F(DeletionDetectionTest, ABatchMissIsConfirmedWithTheServer) {
    StoreBatches({Uri(kept_)});
    const std::int64_t gone = GoneUri();
    // The miss sends one SearchRecords for "container:<container> and uri:<gone>"; finding nothing
    // proves the record gone.
    EXPECT_EQ(IsDeleted(Uri(gone)), S_OK) << "the search finds nothing";
    EXPECT_EQ(IsDeleted(Uri(alsoKept_)), S_FALSE) << "missed by the paging, still there";
    EXPECT_TRUE(log_.Contains("is missing from the listing but still in the folder"));
    const auto requests = service_.Requests();
    // Two requests, one search for each key the batches missed; the kept key needs none.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].endpoint, "SearchRecords");
    EXPECT_EQ(requests[0].Query("q"),
              "container:" + std::to_string(container_) + " and uri:" + std::to_string(gone));
    EXPECT_EQ(requests[0].Query("properties"), "Uri");
}

// Only a proof that the record is gone makes it deleted, in every listing mode; any other
// answer cannot be answered and is asked again next time.
TEST_F(DeletionDetectionTest, OnlyAProofMakesAMissingRecordDeleted) {
    testsupport::FakeClock clock;                       // the busy server's waits
    platform::HttpTransfer::SetTimeouts({5000, 2000});  // a time-out, also on a busy machine
    // Builds an HPRM-style JSON error body (ErrorCode and Message under ResponseStatus) sent with
    // status 500.
    const auto hprmError = [](const std::string& code, const std::string& message) {
        return FakeFailure{.status = 500,
                           .body = R"({"ResponseStatus":{"ErrorCode":")" + code +
                                   R"(","Message":")" + message + R"(","Errors":[]}})",
                           .contentType = "application/json; charset=utf-8"};
    };
    const std::string uri = std::to_string(alsoKept_);
    // Only an empty Results array, or an ApplicationException naming exactly this uri, yields
    // S_OK; the same message naming uri+"1" shows the uri must match whole, not as a prefix. Every
    // 404, including a proxy's, and every transport or parse failure yields E_FAIL.
    const struct {
        const char* name;
        std::optional<FakeFailure> failure;
        HRESULT answer;
    } cases[] = {
        {"there", std::nullopt, S_FALSE},
        {"a search not found",
         FakeFailure{.status = 404,
                     .body = R"({"ResponseStatus":{"ErrorCode":"E","Message":"Not found"}})",
                     .contentType = "application/json"},
         E_FAIL},
        {"proxy's not found", fakeservice::ProxyPage(404), E_FAIL},
        {"proxy's gone", fakeservice::ProxyPage(410), E_FAIL},
        {"no result",
         FakeFailure{.status = 200, .body = R"({"Results":[]})", .contentType = "application/json"},
         S_OK},
        {"unable to find it", hprmError("ApplicationException", "Unable to find object " + uri),
         S_OK},
        {"unable to find another",
         hprmError("ApplicationException", "Unable to find object " + uri + "1"), E_FAIL},
        {"document refused", hprmError("101", "Access denied"), E_FAIL},
        {"server error", FakeFailure{.status = 500, .body = "no"}, E_FAIL},
        {"bad request", FakeFailure{.status = 400, .body = "no"}, E_FAIL},
        {"unauthorized", FakeFailure{.status = 401, .body = "no"}, E_FAIL},
        {"forbidden", FakeFailure{.status = 403, .body = "no"}, E_FAIL},
        {"method not allowed", FakeFailure{.status = 405, .body = "no"}, E_FAIL},
        {"proxy sign-in", FakeFailure{.status = 407, .body = "no"}, E_FAIL},
        {"too many requests", FakeFailure{.status = 429, .times = 0}, E_FAIL},
        {"busy", FakeFailure{.status = 503, .times = 0}, E_FAIL},
        {"time-out", FakeFailure{.ending = fakeservice::ScriptedHttpReply::Ending::NoReply},
         E_FAIL},
        {"connection reset", FakeFailure{.ending = fakeservice::ScriptedHttpReply::Ending::Reset},
         E_FAIL},
        {"not json", FakeFailure{.status = 200, .body = "<html/>", .contentType = "text/html"},
         E_FAIL},
        {"a message in text",
         FakeFailure{
             .status = 500,
             .body = R"({"ResponseStatus":{"Message":"Unable to find object )" + uri + R"("}})",
             .contentType = "text/plain"},
         E_FAIL},
    };
    // Each mode leaves alsoKept_ out of what it lists.
    const struct {
        const char* name;
        std::function<void()> set;
    } modes[] = {
        {"batches", [&] { StoreBatches({Uri(kept_)}); }},
        {"removals",
         [&] {
             StoreBatches({Uri(kept_)});
             Filter()._listing.isFullListing = false;
             Filter()._listing.incrLastFullDate = u"2024-05-01T00:00:00";
             service_.Model()->removals = {
                 {.container = container_, .uri = alsoKept_, .time = "2024-05-02T00:00:00Z"}};
         }},
        {"no batches",
         [&] {
             // No-batches mode: the finished listing's item locations stand in for the batches,
             // and alsoKept_ is not among them.
             Filter()._listing.batchMode = false;
             Filter()._listed = true;
             Filter()._itemLocations = {Uri(kept_)};
         }},
    };
    // Each mode's set runs once and every case then runs against the state it leaves; the modes
    // are not reset between them.
    for (const auto& mode : modes) {
        mode.set();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + ": " + c.name);
            // Failures are cleared before each case so one case's scripted failure cannot answer
            // the next.
            service_.ClearFailures();
            if (c.failure) {
                service_.Fail("SearchRecords", *c.failure);
            }
            EXPECT_EQ(IsDeleted(Uri(alsoKept_)), c.answer);
        }
    }
}

// A record moved to another container is gone from this folder, and still exists.
TEST_F(DeletionDetectionTest, ARecordFiledElsewhereIsGoneFromThisFolder) {
    const std::int64_t other = AddFolder(0, "Other", "", "2024-03-03T00:00:00Z");
    // Moving the record to another container makes the container-scoped search miss it, so it
    // counts as deleted here while DoesItemExistRemote still finds it.
    service_.Model()->records.at(alsoKept_).container = other;
    StoreBatches({Uri(kept_)});
    EXPECT_EQ(IsDeleted(Uri(alsoKept_)), S_OK);
    // Without batches and with no item locations listed, the search still decides.
    Filter()._listing.batchMode = false;
    Filter()._listed = true;
    EXPECT_EQ(IsDeleted(Uri(alsoKept_)), S_OK) << "without batches";
    bool exists = false;
    EXPECT_EQ(Filter().DoesItemExistRemote(Uri(alsoKept_), &exists), S_OK);
    EXPECT_TRUE(exists);

    // A classification folder's records are filed by their classification.
    std::int64_t here = 0;
    {
        auto model = service_.Model();
        here = model->AddClassification({.name = "Here"}).uri;
        model->records.at(kept_).classification = here;
        model->records.at(alsoKept_).classification =
            model->AddClassification({.name = "There"}).uri;
    }
    // With the listing query naming a classification, kept_, filed under it, is there, and
    // alsoKept_, filed under another, is gone.
    Filter()._listing.listingQuery = u"classification:" + Uri(here);
    EXPECT_EQ(IsDeleted(Uri(kept_)), S_FALSE);
    EXPECT_EQ(IsDeleted(Uri(alsoKept_)), S_OK);

    // Removing the stale copy deletes nothing on the server; the record filed here goes.
    CStdStr message;
    // Deleting a record filed elsewhere returns LS_S_NOT_FILED_HERE and sends no delete; an
    // unknown uri returns LS_S_GONE_FROM_SERVER.
    EXPECT_EQ(Filter().DeleteFileRemote(Uri(alsoKept_), message), LS_S_NOT_FILED_HERE);
    EXPECT_EQ(Filter().DeleteFileRemote(Uri(kept_), message), S_OK);
    EXPECT_EQ(Filter().DeleteFileRemote(Uri(GoneUri()), message), LS_S_GONE_FROM_SERVER)
        << "already gone";
    // One POST in all, the delete of kept_, which the model then no longer holds.
    EXPECT_EQ(RequestsTo("POST").size(), 1u);
    auto model = service_.Model();
    EXPECT_TRUE(model->records.contains(alsoKept_));
    EXPECT_FALSE(model->records.contains(kept_));
}

TEST_F(DeletionDetectionTest, AnEmptyStoredBatchLeavesOnlyWhatTheServerConfirms) {
    // The batch "," holds no keys, so every key misses and the server search alone decides.
    StoreBatches({u","});
    EXPECT_EQ(IsDeleted(Uri(GoneUri())), S_OK);
    EXPECT_EQ(IsDeleted(Uri(kept_)), S_FALSE);
}

TEST_F(DeletionDetectionTest, AStoredCountThatDoesNotReadCannotBeAnswered) {
    // Each case leaves the batch count unusable: absent, failing to read, empty, not a number,
    // zero or carrying a sign. All answer E_FAIL, leave batchesLoaded false and log the same
    // message.
    const struct {
        const char* name;
        std::optional<std::u16string> count;  // unset: absent
        bool failRead;
    } cases[] = {
        {"absent", std::nullopt, false}, {"failed read", u"1", true}, {"empty", u"", false},
        {"no number", u"abc", false},    {"zero", u"0", false},       {"signed", u"+1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture log;
        // A fresh property map for each case, held by holder so it is released at the end of the
        // iteration.
        TestPropertyMap* folder = TestPropertyMap::Create();
        ILSPropertyMapPtr holder(folder, false);
        Filter()._folderMap = folder;
        // Reset so the count is read again in every case instead of reusing an earlier load.
        Filter()._listing.batchesLoaded = false;
        if (c.count) {
            folder->SetCustomStr(u"KIVONumBatches", *c.count);
        }
        // A readable first batch holding kept_ shows the batches are not used without a usable
        // count.
        folder->SetCustomStr(u"KIVOBatch1", Uri(kept_));
        if (c.failRead) {
            folder->Fail(MapOp::GetCustomItemStr, u"KIVONumBatches", E_ACCESSDENIED);
        }
        Filter()._listing.batchMode = true;
        EXPECT_EQ(IsDeleted(Uri(GoneUri())), E_FAIL);
        EXPECT_FALSE(Filter()._listing.batchesLoaded);
        EXPECT_TRUE(log.Contains("the stored batch count cannot be read"));
    }
    // A missing folder map also answers E_FAIL, and no question in this test reached the service.
    Filter()._folderMap = nullptr;
    EXPECT_EQ(IsDeleted(Uri(GoneUri())), E_FAIL) << "no folder map";
    EXPECT_TRUE(service_.Requests().empty());

    // The next question tries again.
    Filter()._folderMap = folder_;
    // With a usable count the batches load and answer, still with no request.
    StoreBatches({Uri(kept_), Uri(alsoKept_)});
    EXPECT_EQ(IsDeleted(Uri(alsoKept_)), S_FALSE);
    EXPECT_TRUE(Filter()._listing.batchesLoaded);
    EXPECT_TRUE(service_.Requests().empty());
}

TEST_F(DeletionDetectionTest, ABatchThatDoesNotReadIsThrown) {
    StoreBatches({Uri(kept_), Uri(alsoKept_)});
    // The count reads, but the second batch fails with E_ACCESSDENIED.
    folder_->Fail(MapOp::GetCustomItemStr, u"KIVOBatch2", E_ACCESSDENIED);
    // Called directly the HRESULT is thrown; through the host entry it is returned and logged with
    // its hex value.
    EXPECT_EQ(ThrownBareHResult([&] { IsDeleted(Uri(kept_)); }), E_ACCESSDENIED);
    EXPECT_EQ(HostIsDeleted(Uri(kept_)), E_ACCESSDENIED);
    EXPECT_TRUE(
        log_.Contains("KIVOHPRMSyncFilterImpl::CheckBatchedIdsUnexpected return: 80070005"));
}

// Classification sub-folders are keyed as "<service>;classification=<uri>" and asked as folders
// (isFolder 1).
TEST_F(DeletionDetectionTest, ClassificationKeysAreLookedUpInTheListedLocations) {
    StoreBatches({u","});
    TestHprmFilter& filter = Filter();
    filter._listed = true;
    const std::int64_t there = service_.Model()->AddClassification({.name = "There"}).uri;
    const CStdStr service(platform::Utf8ToUtf16(service_.BaseUrl()));
    const CStdStr listed = service + u";classification=" + Uri(there);
    filter._subFolderLocations = {listed};
    // Found in the listed sub-folder locations, so no request is sent.
    EXPECT_EQ(IsDeleted(listed, 1), S_FALSE);
    EXPECT_TRUE(service_.Requests().empty());
    // Missing from the listing: read before it counts as deleted.
    filter._subFolderLocations.clear();
    // Once it is no longer listed, ReadObject is sent and finds the classification, so it is still
    // there.
    EXPECT_EQ(IsDeleted(listed, 1), S_FALSE) << "still on the server";
    EXPECT_EQ(IsDeleted(service + u";classification=" + Uri(GoneUri()), 1), S_OK);
    service_.Fail("ReadObject", FakeFailure{.status = 403, .body = "no"});
    // A 403 on the read cannot prove anything, so E_FAIL; three reads in all, one for each
    // question after the first.
    EXPECT_EQ(IsDeleted(listed, 1), E_FAIL);
    EXPECT_EQ(service_.Requests().size(), 3u);
}

TEST_F(DeletionDetectionTest, WithoutBatchesTheListingsLocationsAnswer) {
    // Without batches, a listing that has not yet run cannot answer, and the failure is logged.
    EXPECT_EQ(IsDeleted(Uri(kept_)), E_FAIL) << "not listed yet";
    EXPECT_TRUE(log_.Contains(
        "KIVOHPRMSyncFilterImpl::IsDeletedRemote: Unable to check if item was deleted from Trim."));
    Filter()._listed = true;
    Filter()._itemLocations = {Uri(kept_)};
    EXPECT_EQ(IsDeleted(Uri(kept_)), S_FALSE);
    EXPECT_TRUE(service_.Requests().empty());
    // An item a page omits is read before it counts as deleted.
    EXPECT_EQ(IsDeleted(Uri(alsoKept_)), S_FALSE);
    EXPECT_EQ(IsDeleted(Uri(GoneUri())), S_OK);
    Filter()._itemLocations.clear();
    EXPECT_EQ(IsDeleted(Uri(kept_)), S_FALSE);
    // Three reads: alsoKept_, the unknown uri, and kept_ once the locations are cleared.
    EXPECT_EQ(service_.Requests().size(), 3u);
}

// A whole listing stores its batches; the questions after it read them back.
TEST_F(DeletionDetectionTest, TheBatchesOfAListingAnswerTheQuestionsAfterIt) {
    // Pass runs a whole listing, which switches the filter to batch mode and stores the batches,
    // including the sub-folder's key.
    const std::int64_t sub = AddFolder(container_, "Sub", "F-1", "2024-03-03T00:00:00Z");
    Pass();
    ASSERT_TRUE(Filter()._listing.batchMode);
    service_.ClearRequests();
    // Erasing kept_ on the server shows the answers come from the stored batches, since no request
    // is sent.
    service_.Model()->records.erase(kept_);
    EXPECT_EQ(IsDeleted(Uri(kept_)), S_FALSE) << "listed in this pass";
    EXPECT_EQ(IsDeleted(Uri(alsoKept_)), S_FALSE);
    EXPECT_EQ(IsDeleted(CStdStr(platform::Utf8ToUtf16(service_.BaseUrl())) + u";" + Uri(sub), 1),
              S_FALSE);
    EXPECT_TRUE(service_.Requests().empty());
}

// Incremental listing since the last full date "2024-05-01T00:00:00", with three scripted
// removals. Only removed_ was removed from this container after that date; uri 99 was removed
// before it, and uri 98 was removed from kept_, not from the container.
class IncrementalDeletionTest : public DeletionDetectionTest {
protected:
    IncrementalDeletionTest() {
        TestHprmFilter& filter = Filter();
        filter._listing.batchMode = true;
        filter._listing.isFullListing = false;
        filter._listing.incrLastFullDate = u"2024-05-01T00:00:00";
        auto model = service_.Model();
        removed_ = model->NewUri();
        model->removals = {
            {.container = container_, .uri = removed_, .time = "2024-05-02T00:00:00Z"},
            {.container = container_, .uri = 99, .time = "2024-04-30T00:00:00Z"},
            {.container = kept_, .uri = 98, .time = "2024-05-02T00:00:00Z"},
        };
    }
    std::int64_t removed_ = 0;
};

TEST_F(IncrementalDeletionTest, TheContainersRemovalsAreAskedOncePerListing) {
    // removed_ is asked twice, once bare and once as a "svc;" folder key; both are confirmed gone.
    EXPECT_EQ(IsDeleted(Uri(removed_)), S_OK);
    EXPECT_EQ(IsDeleted(CStdStr(u"svc;") + Uri(removed_), 1), S_OK);
    EXPECT_EQ(IsDeleted(u"99"), S_FALSE) << "removed before the last full listing";
    EXPECT_EQ(IsDeleted(u"98"), S_FALSE) << "removed from another container";
    // A uri not among the removals answers S_FALSE without any read.
    EXPECT_EQ(IsDeleted(Uri(GoneUri())), S_FALSE) << "no record is read";
    const auto requests = service_.Requests();
    // One removals query for the container, then one search for each question about removed_.
    ASSERT_EQ(requests.size(), 3u) << "the removals, then a read of each removal asked about";
    // The removals are read from the container record, with the last full date passed as a custom
    // field parameter whose braces are URL-encoded as %7B and %7D.
    EXPECT_EQ(
        requests[0].target,
        "/HPRMServiceAPI/Record?q=uri:" + std::to_string(container_) +
            "&trimType=Record&propertyValue=Raw&customFieldParameters=%7B"
            "ContentRemovals_AfterThisDate:2024-05-01T00:00:00%7D&properties=ContentRemovals");
    EXPECT_EQ(requests[1].endpoint, "SearchRecords");
}

// A record moved out and back in is among the removals, but there.
TEST_F(IncrementalDeletionTest, ARemovalThatIsBackIsNotDeleted) {
    // kept_ and alsoKept_ are listed as removed after the date, yet both still sit in the
    // container.
    service_.Model()->removals.push_back(
        {.container = container_, .uri = kept_, .time = "2024-05-03T00:00:00Z"});
    service_.Model()->removals.push_back(
        {.container = container_, .uri = alsoKept_, .time = "2024-05-03T00:00:00Z"});
    Filter()._itemLocations = {Uri(kept_)};
    // A removal this listing lists again answers S_FALSE with no request.
    EXPECT_EQ(IsDeleted(Uri(kept_)), S_FALSE) << "this listing lists it";
    EXPECT_TRUE(service_.Requests().empty());
    EXPECT_EQ(IsDeleted(Uri(alsoKept_)), S_FALSE) << "not listed, but back in its container";
    EXPECT_EQ(IsDeleted(Uri(removed_)), S_OK);
}

TEST_F(IncrementalDeletionTest, WithoutTheDateOfALastFullListingNothingIsDeleted) {
    // With no last full date the removals are not asked for, so nothing counts as deleted.
    Filter()._listing.incrLastFullDate.clear();
    EXPECT_EQ(IsDeleted(Uri(removed_)), S_FALSE);
    EXPECT_TRUE(service_.Requests().empty());
}

// A container the service finds no more (deleted with what it held) has no removals to list:
// each record or sub-folder asked about is gone once the folder's own search misses it.
TEST_F(IncrementalDeletionTest, WhatAContainerTheServiceDoesNotFindHeldIsGoneOnTheSearch) {
    const std::int64_t gone = GoneUri();
    // The folder's uri and query both name a uri the service does not know, so its removals cannot
    // be listed and each question falls back to the container-scoped search.
    Filter()._folderUri = Uri(gone);
    Filter()._listing.listingQuery = u"container:" + Uri(gone);
    EXPECT_EQ(HostIsDeleted(Uri(kept_)), S_OK);
    EXPECT_EQ(IsDeleted(CStdStr(u"svc;") + Uri(alsoKept_), 1), S_OK) << "a sub-folder";
    const auto requests = service_.Requests();
    // The removals are asked once; the searches for kept_ and the sub-folder key each find
    // nothing.
    ASSERT_EQ(requests.size(), 3u) << "the removals once, then the search for each";
    EXPECT_EQ(requests[1].Query("q"),
              "container:" + std::to_string(gone) + " and uri:" + std::to_string(kept_));

    // Filed there still, by the search: not gone.
    Filter()._listing.listingQuery = u"container:" + Uri(container_);
    EXPECT_EQ(HostIsDeleted(Uri(kept_)), S_FALSE);
}

TEST_F(IncrementalDeletionTest, ARemovalsReplyThatIsNoAnswerCannotBeAnswered) {
    // A 200 reply lacking the removals property is no answer: E_FAIL, logged, and
    // contentRemovalsFetched stays false.
    service_.Fail(
        "ContentRemovals",
        FakeFailure{.status = 200, .body = R"({"Count":0})", .contentType = "application/json"});
    EXPECT_EQ(HostIsDeleted(Uri(removed_)), E_FAIL);
    EXPECT_TRUE(
        log_.Contains("ContentRemovals_AfterThisDate failed for uri:" + std::to_string(removed_)));
    EXPECT_FALSE(Filter()._listing.contentRemovalsFetched);

    service_.ClearFailures();
    // A server error on the removals is logged through the guard's unexpected-return message.
    service_.Fail("ContentRemovals", FakeFailure{.status = 500, .body = "no"});
    EXPECT_EQ(HostIsDeleted(Uri(removed_)), E_FAIL);
    EXPECT_TRUE(log_.Contains("KIVOHPRMSyncFilterImpl::UriDeletedSinceLastSyncUnexpected return:"));
    // Two removals requests, one per question, since neither failure is cached.
    EXPECT_EQ(service_.Requests().size(), 2u) << "each question tries again";
}

// Fixture reused unchanged, to group the DoesItemExistRemote tests.
class ItemExistsTest : public DeletionDetectionTest {};

// Only a JSON 404 from the service or an empty Results array makes the record gone; a proxy's 404
// or page, a busy server or a lost connection gives E_FAIL.
TEST_F(ItemExistsTest, OnlyNotFoundMakesARecordGone) {
    testsupport::FakeClock clock;
    platform::HttpTransfer::SetTimeouts({5000, 2000});  // a time-out, also on a busy machine
    const struct {
        const char* name;
        std::optional<FakeFailure> failure;
        HRESULT answer;
        bool exists;
    } cases[] = {
        {"there", std::nullopt, S_OK, true},
        {"not found",
         FakeFailure{.status = 404,
                     .body = R"({"ResponseStatus":{"ErrorCode":"E","Message":"gone"}})",
                     .contentType = "application/json"},
         S_OK, false},
        {"proxy's not found", fakeservice::ProxyPage(404), E_FAIL, false},
        {"proxy's page", fakeservice::ProxyPage(200), E_FAIL, false},
        {"no result",
         FakeFailure{.status = 200, .body = R"({"Results":[]})", .contentType = "application/json"},
         S_OK, false},
        {"busy", FakeFailure{.status = 503, .times = 0}, E_FAIL, false},
        {"time-out", FakeFailure{.ending = fakeservice::ScriptedHttpReply::Ending::NoReply}, E_FAIL,
         false},
        {"connection reset", FakeFailure{.ending = fakeservice::ScriptedHttpReply::Ending::Reset},
         E_FAIL, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service_.ClearFailures();
        if (c.failure) {
            service_.Fail("ReadObject", *c.failure);
        }
        // Starting from the opposite value proves every case writes exists, the failures included,
        // which leave it false.
        bool exists = !c.exists;
        EXPECT_EQ(Filter().DoesItemExistRemote(Uri(kept_), &exists), c.answer);
        EXPECT_EQ(exists, c.exists);
    }
    bool exists = true;
    EXPECT_EQ(Filter().DoesItemExistRemote(Uri(GoneUri()), &exists), S_OK);
    EXPECT_FALSE(exists) << "a record the server does not know";
}

// Without separate batches the listed items answer; a record the listing does not hold (an
// incremental listing holds only what changed) is read.
TEST_F(ItemExistsTest, WithoutSeparateBatchesTheListedItemsAnswerAndTheOthersAreRead) {
    // Turning off separate sync batches makes the listed item locations, not stored batches,
    // answer existence.
    WriteSettings({R"("HPRMSync.SeparateSyncBatches"=dword:00000000)"});
    bool exists = false;
    // Before any listing the question fails and exists is left true.
    EXPECT_EQ(Filter().DoesItemExistRemote(Uri(kept_), &exists), E_FAIL);
    EXPECT_TRUE(exists);
    EXPECT_TRUE(log_.Contains(": Unable to check if item exists."));
    Filter()._listed = true;
    Filter()._itemLocations = {Uri(kept_)};
    EXPECT_EQ(Filter().DoesItemExistRemote(Uri(kept_), &exists), S_OK);
    EXPECT_TRUE(exists);
    EXPECT_TRUE(service_.Requests().empty());
    // An unlisted record is read: alsoKept_ is there, the unknown uri is not.
    EXPECT_EQ(Filter().DoesItemExistRemote(Uri(alsoKept_), &exists), S_OK);
    EXPECT_TRUE(exists) << "not listed, but there";
    EXPECT_EQ(Filter().DoesItemExistRemote(Uri(GoneUri()), &exists), S_OK);
    EXPECT_FALSE(exists);
    // A proxy's 404 on a read cannot prove absence; three reads in all.
    service_.Fail("ReadObject", fakeservice::ProxyPage(404));
    EXPECT_EQ(Filter().DoesItemExistRemote(Uri(alsoKept_), &exists), E_FAIL);
    EXPECT_EQ(service_.Requests().size(), 3u);
}

}  // namespace
