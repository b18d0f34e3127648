// A record missing from a folder's listing is gone from that folder, and may be deleted there,
// only on a proof of the service: a search of the folder's own query for it. For every kind of
// folder, both for the host's question whether it was deleted on the server and for the guard
// that keeps a stale copy's removal here from deleting the record.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "fakeservice/FakeServiceReplies.h"
#include "platform/text/CodePage.h"
#include "tests/support/HprmFolderTest.h"

namespace {

using fakeservice::FakeFailure;
using fakeservice::FakeModel;
using fakeservice::FakeRecord;
using fakeservice::ScriptedHttpReply;
using testsupport::TestPropertyMap;

// A kind of folder: where it is, and how a record is filed in it or not.
struct FolderKind {
    const char* name;
    std::u16string target;    // of the folder's location, after the service URL and ";"
    std::int64_t recordType;  // the folder map's "KIVO.RecordType"; 0: none
    bool subFolder;           // its records are listed as sub-folders
    std::function<void(FakeRecord&)> fileIn;   // files the record in the folder
    std::function<void(FakeRecord&)> fileOut;  // files it elsewhere
};

// What the service answers when the record is looked for.
struct Answer {
    const char* name;
    bool filedHere;                      // the record is in the folder
    bool gone;                           // the record is deleted
    std::optional<FakeFailure> failure;  // of the search
    HRESULT deleted;                     // the question's answer
    HRESULT guard;                       // the guard's answer
};

class DeletionProofTest : public testsupport::HprmFolderTest {
protected:
    DeletionProofTest() {
        elsewhere_ = AddFolder(0, "Elsewhere", "E-1", "2024-01-01T00:00:00Z");
        auto model = service_.Model();
        classification_ = model->AddClassification({.name = "Finance"}).uri;
        otherClassification_ = model->AddClassification({.name = "Legal"}).uri;
        matter_ = model
                      ->AddRecord({.recordType = matterType_,
                                   .title = "Matter",
                                   .number = "M-1",
                                   .isContainer = true,
                                   .dateLastUpdated = "2024-01-01T00:00:00Z"})
                      .uri;
        client_ = model
                      ->AddRecord({.recordType = clientType_,
                                   .title = "Client",
                                   .number = "K-1",
                                   .isContainer = true,
                                   .dateLastUpdated = "2024-01-01T00:00:00Z"})
                      .uri;
    }

    std::vector<FolderKind> Kinds() {
        const auto inContainer = [](std::int64_t container) {
            return [container](FakeRecord& record) { record.container = container; };
        };
        const auto classification = [](std::int64_t uri) {
            return [uri](FakeRecord& record) { record.classification = uri; };
        };
        return {
            {"container", Uri(container_), sample_.folderType, false, inContainer(container_),
             inContainer(elsewhere_)},
            {"classification", u"classification=" + std::u16string(Uri(classification_)), 0, false,
             classification(classification_), classification(otherClassification_)},
            {"matter", Uri(matter_), matterType_, false, inContainer(matter_),
             inContainer(elsewhere_)},
            {"client", Uri(client_), clientType_, true, inContainer(client_),
             inContainer(elsewhere_)},
            {"favourites", u"RecordFavorites", 0, false,
             [](FakeRecord& record) { record.favorite = true; },
             [](FakeRecord& record) { record.favorite = false; }},
        };
    }

    // A record of `kind` filed elsewhere (a matter for a client's folder); its uri.
    std::int64_t AddRecordOf(const FolderKind& kind) {
        FakeRecord record{.recordType = kind.subFolder ? matterType_ : sample_.documentType,
                          .title = "Minutes",
                          .number = "R-" + std::to_string(++serial_),
                          .isContainer = kind.subFolder,
                          .dateLastUpdated = "2024-02-01T00:00:00Z"};
        kind.fileOut(record);
        return Add(std::move(record));
    }
    // Lists the folder of `kind` as a pass does.
    void ListFolder(const FolderKind& kind) {
        TestPropertyMap* map = NewMap();
        if (kind.recordType != 0) {
            map->SetStr(u"KIVO.RecordType", Uri(kind.recordType));
        }
        ASSERT_EQ(Start(map, Location(kind.target)), S_OK);
    }
    // Files the record `uri` in the folder (`fileIn`) or deletes it (`gone`), and schedules
    // the failure of its search.
    void Prepare(const FolderKind& kind, bool fileIn, bool gone,
                 const std::optional<FakeFailure>& failure, std::int64_t uri) {
        {
            auto model = service_.Model();
            if (fileIn) {
                kind.fileIn(model->records.at(uri));
            }
            if (gone) {
                model->Remove(uri);
            }
        }
        service_.ClearFailures();
        if (failure) {
            service_.Fail("SearchRecords", *failure);
        }
    }

    std::int64_t elsewhere_ = 0;
    std::int64_t classification_ = 0;
    std::int64_t otherClassification_ = 0;
    std::int64_t matter_ = 0;
    std::int64_t client_ = 0;
    int serial_ = 0;
};

const FakeFailure kServiceRefusal{
    .status = 403,
    .body = R"({"ResponseStatus":{"ErrorCode":"UnauthorizedAccessException","Message":"Denied"}})",
    .contentType = "application/json; charset=utf-8"};

TEST_F(DeletionProofTest, OnlyTheFoldersOwnSearchProvesARecordGoneFromIt) {
    const Answer answers[] = {
        {"filed here", true, false, std::nullopt, S_FALSE, S_OK},
        {"filed elsewhere", false, false, std::nullopt, S_OK, LS_S_NOT_FILED_HERE},
        {"deleted", false, true, std::nullopt, S_OK, LS_S_GONE_FROM_SERVER},
        {"server error", true, false,
         FakeFailure{.status = 500, .body = "down", .contentType = "text/plain"}, E_FAIL,
         LS_E_NOT_CHECKED},
        {"connection reset", true, false, FakeFailure{.ending = ScriptedHttpReply::Ending::Reset},
         E_FAIL, LS_E_NOT_CHECKED},
        {"refused", true, false, kServiceRefusal, E_FAIL, LS_E_NOT_CHECKED},
        {"proxy page", true, false, fakeservice::ProxyPage(502), E_FAIL, LS_E_NOT_CHECKED},
        {"proxy's 404 of a deleted record", false, true, fakeservice::ProxyPage(404), E_FAIL,
         LS_E_NOT_CHECKED},
        {"proxy's page with 200", true, false, fakeservice::ProxyPage(200), E_FAIL,
         LS_E_NOT_CHECKED},
    };
    for (const FolderKind& kind : Kinds()) {
        for (const Answer& answer : answers) {
            SCOPED_TRACE(std::string(kind.name) + ", " + answer.name);
            const std::int64_t uri = AddRecordOf(kind);
            ListFolder(kind);
            ASSERT_TRUE(Filter()._listing.batchMode);
            Prepare(kind, answer.filedHere, answer.gone, answer.failure, uri);
            const CStdStr key = kind.subFolder ? CStdStr(Location(Uri(uri))) : Uri(uri);
            EXPECT_EQ(Filter().raw_IsDeleted(_bstr_t(key.c_str()), kind.subFolder ? 1 : 0),
                      answer.deleted);

            // The guard: a removal here deletes on the server only what is filed here.
            Prepare(kind, false, false, answer.failure, uri);
            service_.ClearRequests();
            CStdStr message;
            EXPECT_EQ(Filter().DeleteFileRemote(Uri(uri), message), answer.guard);
            // No refusal of the service: only a search that failed tells what it met.
            const bool searchFailed = answer.failure && answer.failure->status.value_or(0) != 200;
            EXPECT_EQ(message.empty(), !searchFailed);
            EXPECT_EQ(RequestsTo("DeleteRecord").size(),
                      answer.filedHere && !answer.failure ? 1u : 0u);
            EXPECT_EQ(service_.Model()->records.contains(uri),
                      !answer.gone && (!answer.filedHere || answer.failure));
        }
    }
}

// The search asks for the record in the folder's own query, without an incremental bound.
TEST_F(DeletionProofTest, TheSearchIsTheFoldersQueryForThatRecord) {
    for (const FolderKind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        const std::int64_t uri = AddRecordOf(kind);
        ListFolder(kind);
        service_.ClearRequests();
        CStdStr message;
        EXPECT_EQ(Filter().DeleteFileRemote(Uri(uri), message), LS_S_NOT_FILED_HERE);
        const auto searches = RequestsTo("SearchRecords");
        ASSERT_EQ(searches.size(), 1u);
        EXPECT_EQ(searches[0].Query("q"), platform::Utf16ToUtf8(Filter()._listing.listingQuery) +
                                              " and uri:" + std::to_string(uri));
    }
    EXPECT_EQ(Filter()._listing.listingQuery, u"favorite");
}

// A search that answers other records than the one asked for answered nothing.
TEST_F(DeletionProofTest, ASearchThatAnswersOtherRecordsIsNoProof) {
    const FolderKind kind = Kinds()[0];
    const std::int64_t uri = AddRecordOf(kind);
    const std::int64_t other = AddRecordOf(kind);
    ListFolder(kind);
    Json::Value results(Json::arrayValue);
    results.append(service_.Model()->Object("Record", other, {}));
    service_.Fail("SearchRecords",
                  FakeFailure{.status = 200,
                              .body = fakeservice::JsonText(fakeservice::JsonResults(results)),
                              .contentType = "application/json"});
    CStdStr message;
    EXPECT_EQ(Filter().DeleteFileRemote(Uri(uri), message), LS_E_NOT_CHECKED);
    EXPECT_TRUE(RequestsTo("DeleteRecord").empty());
}

// Without a listing of its folder in this pass nothing tells where a record is filed.
TEST_F(DeletionProofTest, WithoutAListingNothingIsDeleted) {
    const FolderKind kind = Kinds()[0];
    const std::int64_t uri = AddRecordOf(kind);
    kind.fileIn(service_.Model()->records.at(uri));
    CStdStr message;
    EXPECT_EQ(Filter().DeleteFileRemote(Uri(uri), message), LS_E_NOT_CHECKED);
    EXPECT_TRUE(log_.Contains("no listing of its folder tells where it is filed"));

    // The top classification lists no records.
    ASSERT_EQ(Start(NewMap(), Location(u"classification=top")), S_OK);
    EXPECT_EQ(Filter().DeleteFileRemote(Uri(uri), message), LS_E_NOT_CHECKED);
    EXPECT_EQ(Filter().raw_IsDeleted(_bstr_t(Uri(uri).c_str()), 0), E_FAIL);
    EXPECT_TRUE(RequestsTo("DeleteRecord").empty());
    EXPECT_TRUE(RequestsTo("SearchRecords").empty());
}

}  // namespace
