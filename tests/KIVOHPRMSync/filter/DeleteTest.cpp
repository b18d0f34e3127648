/*
 * Tests the filter's remote deletes against the fake service. They cover hard deletes of records
 * and folders, deletes guarded by the revision the host listed, soft deletes through a configured
 * endpoint and body format, and how each reply or failure turns into an HRESULT and a message. The
 * fixture seeds a folder holding an inner document and a desk folder holding a loose document. It
 * also marks the pass as having listed the desk, so a document delete first searches the desk to
 * prove the document is filed there, and only then posts. Settings reach the filter as .reg text
 * lines built by RegText.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "KIVOHPRMSync/filter/ServerRevision.h"
#include "fakeservice/FakeServiceReplies.h"
#include "platform/text/CodePage.h"
#include "tests/support/FakeClock.h"
#include "tests/support/HprmFilterTest.h"
#include "tests/support/TestPropertyMap.h"
#include "tests/support/ThrownBareHResult.h"

namespace {

using fakeservice::FakeFailure;
using fakeservice::FakeServiceRequest;
using testsupport::HprmFilterTest;
using testsupport::TestPropertyMap;

// A text setting line of a .reg file.
std::string RegText(const std::string& name, const std::string& value) {
    // Backslashes and double quotes get a backslash before them. Example: name A and value
    // {"Uri":%d} give "A"="{\"Uri\":%d}".
    std::string escaped;
    for (const char c : value) {
        if (c == '\\' || c == '"') {
            escaped += '\\';
        }
        escaped += c;
    }
    return "\"" + name + "\"=\"" + escaped + "\"";
}

class DeleteTest : public HprmFilterTest {
protected:
    DeleteTest() {
        auto model = service_.Model();
        sample_ = fakeservice::SeedSample(*model);
        folder_ = model
                      ->AddRecord(
                          {.recordType = sample_.folderType, .title = "Cases", .isContainer = true})
                      .uri;
        inner_ =
            model
                ->AddRecord(
                    {.recordType = sample_.documentType, .title = "Inner", .container = folder_})
                .uri;
        desk_ = model
                    ->AddRecord(
                        {.recordType = sample_.folderType, .title = "Desk", .isContainer = true})
                    .uri;
        document_ =
            model
                ->AddRecord(
                    {.recordType = sample_.documentType, .title = "Loose", .container = desk_})
                .uri;
        // The pass has listed the document's folder: its search proves the document filed there.
        Filter()._listed = true;
        // Example: a desk uri of 12 gives the query u"container:12", which the proof search uses.
        Filter()._listing.listingQuery = u"container:" + Uri(desk_);
    }

    // Soft deletes to the fake's soft-delete endpoint with the body format `format`.
    void ConfigureSoftDelete(const std::string& format) {
        const std::string url = RegText("HPRMSync.SoftDeleteApiUrl", service_.Url("SoftDelete"));
        const std::string body = RegText("HPRMSync.SoftDeleteApiBodyFormat", format);
        // Both settings are written in one call, as the endpoint URL and body format lines of the
        // same settings text.
        WriteSettings({url, body});
    }
    HRESULT DeleteItem(std::int64_t uri, CStdStr& message) {
        // The uri goes in as decimal text, and a refusal's message comes back through message.
        return Filter().DeleteFileRemote(Uri(uri), message);
    }
    // A folder map of the record `uri` at the fake.
    TestPropertyMap* FolderMap(std::int64_t uri) {
        TestPropertyMap* map = TestPropertyMap::Create();
        // holders_ keeps each map's reference until the fixture ends.
        holders_.emplace_back(map, false);
        // The location is "<base>;<uri>", set both as the folder and as the repository location.
        const std::u16string location = platform::Utf8ToUtf16(service_.BaseUrl()) + u";" + Uri(uri);
        map->SetStr(u"Quellix.FolderLocation", location);
        map->SetStr(u"Quellix.RepositoryLocation", location);
        return map;
    }
    static CStdStr Uri(std::int64_t uri) {
        return CStdStr(platform::Utf8ToUtf16(std::to_string(uri)));
    }
    // Asks the fake's model directly, without any request through the filter.
    bool Exists(std::int64_t uri) { return service_.Model()->records.contains(uri); }

    fakeservice::FakeSample sample_;
    std::int64_t folder_ = 0;
    std::int64_t inner_ = 0;
    std::int64_t desk_ = 0;
    std::int64_t document_ = 0;
    std::vector<ILSPropertyMapPtr> holders_;
};

TEST_F(DeleteTest, AnItemIsHardDeletedWithTheServicesDelete) {
    // Preset so the check below shows a success leaves the message alone.
    CStdStr message = u"untouched";
    EXPECT_EQ(DeleteItem(document_, message), S_OK);
    EXPECT_EQ(message, u"untouched");
    const auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 2u) << "the search that proves it filed here, then the delete";
    const FakeServiceRequest& post = requests[1];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.target, "/HPRMServiceAPI/Record/" + std::to_string(document_) + "/Delete");
    // The form asks the service to delete the record's contents too.
    EXPECT_EQ(post.body, "DeleteRecordDeleteContents=true");
    EXPECT_EQ(post.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(post.Header("Accept"),
              "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8");
    EXPECT_FALSE(Exists(document_));
}

TEST_F(DeleteTest, AFolderIsHardDeletedWithItsContentsEvenWithSoftDeletes) {
    // Soft deletes are configured, yet the folder below still goes through the hard delete.
    ConfigureSoftDelete(R"({"Uri":%d})");
    CStdStr message;
    EXPECT_EQ(Filter().DeleteFolderRemote(FolderMap(folder_), message), S_OK);
    // The hard delete takes the folder's inner document with it.
    EXPECT_FALSE(Exists(folder_));
    EXPECT_FALSE(Exists(inner_));
    const auto requests = service_.Requests();
    // A single DeleteRecord request: no proof search, no soft delete and no separate delete of the
    // inner document.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].endpoint, "DeleteRecord");
    // Later reads find nothing.
    bool exists = true;
    // After the delete, the existence check reports the inner document gone.
    EXPECT_EQ(Filter().DoesItemExistRemote(Uri(inner_), &exists), S_OK);
    EXPECT_FALSE(exists);
}

// A record is deleted only while it is the revision the host decided on: the search that
// proves it filed in the folder tells its revision in the same request.
TEST_F(DeleteTest, ARecordRevisedSinceItWasListedIsNotDeleted) {
    struct Case {
        const char* name;
        // Changes the record after its listed revision was taken, standing for another user's
        // edit.
        std::function<void(fakeservice::FakeRecord&, fakeservice::FakeModel&)> change;
        bool keepsRevision;  // the host names the revision it decided on
        HRESULT answer;
    };
    // Rows: an unchanged record is deleted, and a new revision number or only a newer
    // DateLastUpdated both answer LS_E_CHANGED_ON_SERVER. An empty revision skips the comparison,
    // and the record is deleted.
    const Case cases[] = {
        {"unchanged", [](auto&, auto&) {}, true, S_OK},
        {"revised",
         [](fakeservice::FakeRecord& record, fakeservice::FakeModel& model) {
             record.properties["RecordRevisionNumber"] = fakeservice::JsonPropertyValue(2);
             record.dateLastUpdated = model.NextUpdateStamp();
         },
         true, LS_E_CHANGED_ON_SERVER},
        {"touched, same number",
         [](fakeservice::FakeRecord& record, fakeservice::FakeModel& model) {
             record.dateLastUpdated = model.NextUpdateStamp();
         },
         true, LS_E_CHANGED_ON_SERVER},
        {"no revision named", [](auto&, auto&) {}, false, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStdStr listed;
        std::int64_t uri = 0;
        {
            auto model = service_.Model();
            uri = model
                      ->AddRecord({.recordType = sample_.documentType,
                                   .title = c.name,
                                   .container = desk_,
                                   .dateLastUpdated = model->NextUpdateStamp()})
                      .uri;
            // The listed revision is taken before the change, from the same two properties the
            // proof search asks for.
            listed = ServerRevisionText(
                model->Object("Record", uri, {"RecordRevisionNumber", "DateLastUpdated"}));
            c.change(model->records.at(uri), *model);
        }
        // Cleared so the search count below covers only this row's call.
        service_.ClearRequests();
        CStdStr message;
        EXPECT_EQ(
            Filter().DeleteFileRevisionRemote(Uri(uri), c.keepsRevision ? listed : u"", message),
            c.answer);
        EXPECT_EQ(message, u"");
        // The record survives exactly when the delete was not answered S_OK.
        EXPECT_EQ(Exists(uri), c.answer != S_OK);
        const auto searches = RequestsTo("SearchRecords");
        ASSERT_EQ(searches.size(), 1u);
        // One search per row, which returns the uri and both revision fields. It is made even when
        // no revision is named.
        EXPECT_EQ(searches[0].Query("properties"), "Uri,RecordRevisionNumber,DateLastUpdated");
    }
}

// A proof read whose answer comes slowly may tell of a revision replaced meanwhile: it is
// read again before anything is deleted.
TEST_F(DeleteTest, ASlowProofReadIsReadAgain) {
    CStdStr listed;
    {
        auto model = service_.Model();
        listed = ServerRevisionText(
            model->Object("Record", document_, {"RecordRevisionNumber", "DateLastUpdated"}));
    }
    // Every search reply is held back 1500 ms, and the other thread revises the record at 500 ms,
    // while the first reply is still on its way.
    service_.Fail("SearchRecords", FakeFailure{.delay = std::chrono::milliseconds(1500)});
    std::thread other([&] {
        // Another user's revision while the first answer is on its way.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        auto model = service_.Model();
        model->records.at(document_).dateLastUpdated = model->NextUpdateStamp();
    });
    CStdStr message;
    const HRESULT hr = Filter().DeleteFileRevisionRemote(Uri(document_), listed, message);
    // Joined before the checks, so the revision is in place and the thread is gone.
    other.join();
    EXPECT_EQ(hr, LS_E_CHANGED_ON_SERVER);
    EXPECT_TRUE(Exists(document_));
    // The second search sees the newer DateLastUpdated, so the record is kept.
    EXPECT_EQ(RequestsTo("SearchRecords").size(), 2u);
}

// A proof read slow every time proves nothing, its last one too: nothing is deleted, and the
// deletion waits (a failure without a message).
TEST_F(DeleteTest, AProofReadSlowEveryTimeIsNoProof) {
    CStdStr listed;
    {
        auto model = service_.Model();
        listed = ServerRevisionText(
            model->Object("Record", document_, {"RecordRevisionNumber", "DateLastUpdated"}));
    }
    // times = 0 makes every search slow, not only the first.
    service_.Fail("SearchRecords",
                  FakeFailure{.delay = std::chrono::milliseconds(1200), .times = 0});
    CStdStr message;
    const HRESULT hr = Filter().DeleteFileRevisionRemote(Uri(document_), listed, message);
    // Cleared at once so the slow searches do not outlast this call.
    service_.ClearFailures();
    EXPECT_EQ(hr, LS_E_NOT_CHECKED);
    EXPECT_EQ(message, u"");
    EXPECT_TRUE(Exists(document_));
    // Three slow searches, and no delete is posted after any of them.
    EXPECT_EQ(RequestsTo("SearchRecords").size(), 3u);
    EXPECT_TRUE(RequestsTo("DeleteRecord").empty());
}

// The service's message alone, not its whole reply, which the log keeps.
TEST_F(DeleteTest, ARefusedHardDeleteGivesTheServicesMessage) {
    const std::string reply = R"({"ResponseStatus":{"ErrorCode":"E1","Message":"Locked"}})";
    service_.Fail("DeleteRecord",
                  FakeFailure{.status = 403, .body = reply, .contentType = "application/json"});
    CStdStr message;
    // A 403 with the service's JSON error is a refusal, and the message is its Message field
    // alone.
    EXPECT_EQ(DeleteItem(document_, message), LS_E_REFUSED_BY_SERVICE);
    EXPECT_EQ(message, u"Locked");
    EXPECT_TRUE(log_.Contains("Failed to delete record: " + std::to_string(document_) +
                              " Response:" + reply));
    EXPECT_TRUE(Exists(document_));
}

TEST_F(DeleteTest, WhatNamesNoRecordIsRefusedUnsent) {
    CStdStr message;
    // Each text is refused with a thrown bare HRESULT: empty, non-numeric, path-like and negative.
    for (const char16_t* uri : {u"", u"abc", u"12/../34", u"-1"}) {
        EXPECT_EQ(ThrownBareHResult([&] { Filter().DeleteFileRemote(uri, message); }),
                  E_INVALIDARG);
    }
    TestPropertyMap* classification = FolderMap(folder_);
    // A classification location names no record to delete.
    classification->SetStr(u"Quellix.FolderLocation", u"svc;classification=5");
    EXPECT_EQ(ThrownBareHResult([&] { Filter().DeleteFolderRemote(classification, message); }),
              E_INVALIDARG);
    TestPropertyMap* noRepository = FolderMap(folder_);
    // Without a repository location the folder delete fails with E_FAIL instead of E_INVALIDARG.
    noRepository->Remove(u"Quellix.RepositoryLocation");
    EXPECT_EQ(ThrownBareHResult([&] { Filter().DeleteFolderRemote(noRepository, message); }),
              E_FAIL);
    // None of the refused calls sent a request.
    EXPECT_TRUE(service_.Requests().empty());
}

// The soft-delete body format: one test per format, as settings are read once per process.
struct BodyFormatCase {
    const char* name;
    std::string format;
    std::string body;  // with "<uri>" for the uri; empty: refused unsent
    const char* line;  // the error line of a refused format
};

// Uses DeleteTest's fixture with one BodyFormatCase per instance.
class SoftDeleteFormatTest : public DeleteTest,
                             public testing::WithParamInterface<BodyFormatCase> {};

TEST_P(SoftDeleteFormatTest, TheUriGoesIntoItsOneSlot) {
    const BodyFormatCase& c = GetParam();
    ConfigureSoftDelete(c.format);
    CStdStr message = u"untouched";
    const HRESULT hr = DeleteItem(document_, message);
    const auto requests = RequestsTo("SoftDelete");
    // A refused format answers E_INVALIDARG and sends nothing. The message equals the text CStdStr
    // builds from 4254u, and it is not empty.
    if (c.body.empty()) {
        EXPECT_EQ(hr, E_INVALIDARG);
        EXPECT_EQ(message, CStdStr(4254u));
        EXPECT_FALSE(message.empty());
        EXPECT_TRUE(requests.empty());
        EXPECT_TRUE(log_.Contains(c.line));
        return;
    }
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(message, u"untouched");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/HPRMServiceAPI/SoftDelete");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    std::string body = c.body;
    // Replaces the five characters of "<uri>" with the document's uri.
    body.replace(body.find("<uri>"), 5, std::to_string(document_));
    EXPECT_EQ(requests[0].body, body);
    EXPECT_TRUE(Exists(document_)) << "the soft delete is the endpoint's business";
}

// "%d" is the one slot, and "%%" becomes "%", so "%%d" is a literal "%d" and no slot. Other
// conversions such as "%s" or "%n" pass through as written. No slot, an empty format or only an
// escaped one is refused as missing, and two slots are refused as too many.
INSTANTIATE_TEST_SUITE_P(
    Formats, SoftDeleteFormatTest,
    testing::Values(
        BodyFormatCase{"Slot", R"({"Uri":%d})", R"({"Uri":<uri>})", ""},
        BodyFormatCase{"Percent", R"({"Note":"100%%","Uri":%d})", R"({"Note":"100%","Uri":<uri>})",
                       ""},
        BodyFormatCase{"EscapedSlot", R"({"Text":"%%d","Uri":%d})", R"({"Text":"%d","Uri":<uri>})",
                       ""},
        BodyFormatCase{"OtherConversion", R"({"Name":"%s %n","Uri":%d})",
                       R"({"Name":"%s %n","Uri":<uri>})", ""},
        BodyFormatCase{"None", R"({"Uri":"x"})", "",
                       "Invalid HPRMSync.SoftDeleteApiBodyFormat, missing %d specifier:"},
        BodyFormatCase{"Empty", "", "",
                       "Invalid HPRMSync.SoftDeleteApiBodyFormat, missing %d specifier:"},
        BodyFormatCase{"OnlyEscaped", "%%d", "",
                       "Invalid HPRMSync.SoftDeleteApiBodyFormat, missing %d specifier:"},
        BodyFormatCase{"Two", R"({"Uri":%d,"Id":%d})", "",
                       "Invalid HPRMSync.SoftDeleteApiBodyFormat, too many %d specifiers, only 1 "
                       "allowed: "}),
    [](const testing::TestParamInfo<BodyFormatCase>& info) { return info.param.name; });

TEST_F(DeleteTest, TheSoftDeleteReplyDecides) {
    ConfigureSoftDelete(R"({"Uri":%d})");
    const struct {
        const char* reply;
        HRESULT answer;
        const char16_t* message;
    } cases[] = {
        {"[]", S_OK, u"untouched"},
        {R"([{"Error":null}])", S_OK, u"untouched"},
        {R"([{}])", S_OK, u"untouched"},
        {R"([{"Error":"x"}])", LS_E_REFUSED_BY_SERVICE, u"x"},
        {R"([{"Error":""}])", LS_E_REFUSED_BY_SERVICE, u""},
        {R"([{"Error":5}])", LS_E_REFUSED_BY_SERVICE, u"5"},
        {R"({"Error":"x"})", S_OK, u"untouched"},
        {R"("done")", S_OK, u"untouched"},
        {"not json", E_UNEXPECTED, u"untouched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // The fake's soft-delete endpoint answers with this text.
        service_.Model()->softDeleteReply = c.reply;
        CStdStr message = u"untouched";
        EXPECT_EQ(DeleteItem(document_, message), c.answer);
        EXPECT_EQ(message, c.message);
    }
    // The refusal with Error "x" is logged with the uri and that error.
    EXPECT_TRUE(
        log_.Contains("Failed to soft delete record: " + std::to_string(document_) + " errstr: x"));
    EXPECT_TRUE(log_.Contains("Unexpected reponse from soft delete call"));
}

// The service's own error carries its message (its code where it has none), whatever its
// status, and tells a refusal before
// it acted (the host lets the item go, and the next full listing brings the document back) from
// an error that may come after (the next run's listing tells). Any other failure got no answer
// and is tried again.
TEST_F(DeleteTest, TheServicesOwnErrorCarriesItsMessageAndTellsARefusal) {
    testsupport::FakeClock clock;  // the busy server's waits
    // Builds the service's JSON error with the given code. By default the code is followed by
    // ,"Message":"No", and the said argument replaces that text, so "" gives a code alone.
    const auto serviceError = [](int status, const std::string& code,
                                 const std::string& said = R"(,"Message":"No")") {
        return FakeFailure{.status = status,
                           .body = R"({"ResponseStatus":{"ErrorCode":")" + code + "\"" + said +
                                   R"(,"Errors":[]}})",
                           .contentType = "application/json; charset=utf-8"};
    };
    // Service JSON errors with status 400, 403, 404 or 409 are refusals, and 500 or 502 are
    // service errors. 401 and 503 answer E_FAIL, still with the service's message. Proxy pages,
    // plain text, JSON without an error and a reset answer E_FAIL with a message that is not the
    // reply.
    const struct {
        const char* name;
        FakeFailure failure;
        HRESULT answer;
        // A code alone, or an empty Message, makes the message the error code.
        const char16_t* message;  // the service's; null: the send's failure, never the reply
    } cases[] = {
        {"forbidden", serviceError(403, "UnauthorizedAccessException"), LS_E_REFUSED_BY_SERVICE,
         u"No"},
        {"checked out", serviceError(409, "ApplicationException"), LS_E_REFUSED_BY_SERVICE, u"No"},
        {"service's own 500", serviceError(500, "ApplicationException"), LS_E_SERVICE_ERROR, u"No"},
        {"service's own 502", serviceError(502, "BadGateway"), LS_E_SERVICE_ERROR, u"No"},
        {"bad request", serviceError(400, "ArgumentException"), LS_E_REFUSED_BY_SERVICE, u"No"},
        {"not found", serviceError(404, "ApplicationException"), LS_E_REFUSED_BY_SERVICE, u"No"},
        {"a code alone", serviceError(403, "Denied", ""), LS_E_REFUSED_BY_SERVICE, u"Denied"},
        {"an empty message", serviceError(500, "Deadlock", R"(,"Message":"")"), LS_E_SERVICE_ERROR,
         u"Deadlock"},
        {"not signed in", serviceError(401, "Unauthorized"), E_FAIL, u"No"},
        {"busy", serviceError(503, "Busy"), E_FAIL, u"No"},
        {"proxy page", fakeservice::ProxyPage(502), E_FAIL, nullptr},
        {"proxy's 404", fakeservice::ProxyPage(404), E_FAIL, nullptr},
        {"proxy's 500", fakeservice::ProxyPage(500), E_FAIL, nullptr},
        {"plain text", FakeFailure{.status = 500, .body = "down", .contentType = "text/plain"},
         E_FAIL, nullptr},
        {"JSON without an error",
         FakeFailure{
             .status = 500, .body = R"({"ResponseStatus":{}})", .contentType = "application/json"},
         E_FAIL, nullptr},
        {"reset", FakeFailure{.ending = fakeservice::ScriptedHttpReply::Ending::Reset}, E_FAIL,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before each row so an earlier row's failure cannot answer this one.
        service_.ClearFailures();
        FakeFailure failure = c.failure;
        failure.times = 0;  // every try of a busy server too
        service_.Fail("DeleteRecord", failure);
        CStdStr message;
        EXPECT_EQ(DeleteItem(document_, message), c.answer);
        const CStdStr reply(platform::Utf8ToUtf16(c.failure.body));
        if (c.message != nullptr) {
            EXPECT_EQ(message, c.message);
        } else {
            EXPECT_FALSE(message.empty());
            // The message is not empty and does not contain the reply body.
            EXPECT_TRUE(reply.empty() || message.find(reply) == CStdStr::npos);
        }
        // A reset after the service acted (last) leaves the record deleted, unanswered.
        EXPECT_EQ(Exists(document_), c.failure.status.has_value());
    }
    // Logged for the rows that got no answer of the service.
    EXPECT_TRUE(log_.Contains("The delete of " + std::to_string(document_) +
                              " got no answer of the service"));
}

TEST_F(DeleteTest, ARefusedSoftDeleteGivesTheServicesMessage) {
    ConfigureSoftDelete(R"({"Uri":%d})");
    const std::string reply = R"({"ResponseStatus":{"ErrorCode":"E1","Message":"Final"}})";
    service_.Fail("SoftDelete",
                  FakeFailure{.status = 403, .body = reply, .contentType = "application/json"});
    CStdStr message;
    // A refused soft delete gives the Message alone and logs the whole reply with the uri.
    EXPECT_EQ(DeleteItem(document_, message), LS_E_REFUSED_BY_SERVICE);
    EXPECT_EQ(message, u"Final");
    EXPECT_TRUE(log_.Contains("Failed to soft delete record: " + std::to_string(document_) +
                              " Response:" + reply));
    // A proxy's page, whatever its status, is no answer of the endpoint: what came is the
    // message (a page that parses as no reply of it, none).
    for (const auto& [status, said] : {std::pair{200, u""}, std::pair{500, u"(500)"}}) {
        // A 200 proxy page leaves an empty message. A 500 page gives a message containing "(500)".
        service_.Fail("SoftDelete", fakeservice::ProxyPage(status));
        // Cleared so each status's message is checked on its own.
        message.clear();
        EXPECT_NE(DeleteItem(document_, message), S_OK) << status;
        // Empty text for an empty said value; otherwise non-empty text that contains it.
        EXPECT_EQ(message.empty(), CStdStr(said).empty()) << status;
        EXPECT_NE(message.find(said), CStdStr::npos) << status;
    }
}

// Through the host's call: the message reaches the host.
TEST_F(DeleteTest, TheHostGetsTheMessage) {
    const std::string reply = R"({"ResponseStatus":{"ErrorCode":"E1","Message":"Locked"}})";
    service_.Fail("DeleteRecord",
                  FakeFailure{.status = 403, .body = reply, .contentType = "application/json"});
    TestPropertyMap* item = TestPropertyMap::Create();
    holders_.emplace_back(item, false);
    // raw_DeleteItem reads the item's uri from Quellix.FromServerFileId.
    item->SetStr(u"Quellix.FromServerFileId", Uri(document_));
    // The message comes back as a BSTR, which the test frees after each call.
    BSTR text = nullptr;
    EXPECT_EQ(Filter().raw_DeleteItem(item, &text), LS_E_REFUSED_BY_SERVICE);
    // The host gets the service's Message alone.
    EXPECT_EQ(CStdStr(text), u"Locked");
    SysFreeString(text);
    // A proxy's page leaves the host what came instead of the service's answer: it tries again.
    service_.Fail("DeleteRecord", fakeservice::ProxyPage(502));
    text = nullptr;
    EXPECT_EQ(Filter().raw_DeleteItem(item, &text), E_FAIL);
    // The proxy's 502 gives the host the status text and number in place of a service answer.
    EXPECT_EQ(CStdStr(text), u"Bad Gateway (502)");
    SysFreeString(text);
}

}  // namespace
