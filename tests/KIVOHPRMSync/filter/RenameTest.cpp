/*
 * Tests the renames and property updates that reach the records service as JSON posts to
 * /HPRMServiceAPI/Record?format=json. The fixture seeds the fake model's sample, adds a document
 * record titled "Report" and stores its uri on a property map. Tests compare each posted body as
 * exact text and read the fake model back to check what the server kept. They cover extension
 * stripping, escaping, uri checks before sending, how HPRM and plain errors are thrown or
 * answered, field order and the assignee lookup.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fakeservice/FakeServiceReplies.h"
#include "platform/text/CodePage.h"
#include "tests/support/FieldEdits.h"
#include "tests/support/HprmFilterTest.h"
#include "tests/support/TestPropertyMap.h"
#include "tests/support/ThrownBareHResult.h"
#include "tests/support/ThrownFailure.h"

namespace {

using fakeservice::FakeFailure;
using testsupport::Edit;
using testsupport::HprmFilterTest;
using testsupport::TestPropertyMap;
using testsupport::ThrownFailure;
using testsupport::ThrownFailureOf;

// The HPRM error shape whose code and message come back as "E1: Bad".
constexpr const char* kErrorBody = R"({"ResponseStatus":{"ErrorCode":"E1","Message":"Bad"}})";

std::u16string Utf16(const std::string& text) {
    return platform::Utf8ToUtf16(text);
}

class RenameTest : public HprmFilterTest {
protected:
    RenameTest() {
        auto model = service_.Model();
        // The sample supplies the document record type, and the person location used by the
        // assignee tests.
        sample_ = fakeservice::SeedSample(*model);
        record_ = model->AddRecord({.recordType = sample_.documentType, .title = "Report"}).uri;
        uri_ = std::to_string(record_);
        // UpdateProperties reads the record's uri from here.
        item_->SetStr(u"Quellix.FromServerFileId", Utf16(uri_));
    }

    void SetEdits(const std::vector<Edit>& edits) { testsupport::SetEdits(item_, edits); }
    // The bodies of the JSON posts so far.
    std::vector<std::string> Posts() const {
        std::vector<std::string> bodies;
        for (const auto& request : service_.Requests()) {
            // Only posts count as bodies, so location searches and other requests are passed over;
            // each post is also checked for its target and JSON content type.
            if (request.method == "POST") {
                EXPECT_EQ(request.target, "/HPRMServiceAPI/Record?format=json");
                EXPECT_EQ(request.Header("Content-Type"), "application/json");
                bodies.push_back(request.body);
            }
        }
        return bodies;
    }
    // Reads the title the fake server kept, not what was sent.
    std::string Title() { return service_.Model()->records.at(record_).title; }
    // A folder location of the record, and a folder map whose repository location is the
    // fake's.
    CStdStr FolderLocation() const { return CStdStr(Utf16(service_.BaseUrl() + ";" + uri_)); }

    fakeservice::FakeSample sample_;
    std::int64_t record_ = 0;
    std::string uri_;
    TestPropertyMap* item_ = TestPropertyMap::Create();
    // Holds the map for the fixture's lifetime.
    ILSPropertyMapPtr itemHolder_{item_, false};
};

TEST_F(RenameTest, AFileRenameSendsTheNameWithoutItsLastExtension) {
    // The last dot and what follows it are cut. "Budget.v2.final.docx" keeps two dots, ".profile"
    // is all extension and sends an empty title, "Trailing." loses only the dot, and names without
    // a dot go unchanged.
    const struct {
        const char16_t* name;
        const char* title;
    } cases[] = {
        {u"Budget.docx", "Budget"},
        {u"Budget.v2.final.docx", "Budget.v2.final"},
        {u".profile", ""},
        {u"NoExtension", "NoExtension"},
        {u"", ""},
        {u"Trailing.", "Trailing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.name));
        // Cleared so Posts() sees only this case's one post.
        service_.ClearRequests();
        EXPECT_EQ(Filter().RenameFileRemote(CStdStr(Utf16(uri_)), c.name), S_OK);
        EXPECT_EQ(Posts(), std::vector<std::string>{R"({"Uri":")" + uri_ + R"(","RecordTitle":")" +
                                                    c.title + R"("})"});
        EXPECT_EQ(Title(), c.title);
    }
}

TEST_F(RenameTest, AFolderRenameKeepsItsWholeName) {
    TestPropertyMap* folder = TestPropertyMap::Create();
    ILSPropertyMapPtr holder(folder, false);
    folder->SetStr(u"Quellix.RepositoryLocation", FolderLocation());
    // The folder's dot stays, unlike a file's extension.
    EXPECT_EQ(Filter().RenameFolderRemote(FolderLocation(), u"Q1.2024", folder), S_OK);
    EXPECT_EQ(Title(), "Q1.2024");
}

TEST_F(RenameTest, AFolderWithoutRepositoryLocationIsNotRenamed) {
    TestPropertyMap* folder = TestPropertyMap::Create();
    ILSPropertyMapPtr holder(folder, false);
    // The missing location throws before any request is sent.
    EXPECT_EQ(
        ThrownBareHResult([&] { Filter().RenameFolderRemote(FolderLocation(), u"X", folder); }),
        E_FAIL);
    EXPECT_TRUE(service_.Requests().empty());
    EXPECT_TRUE(log_.Contains("Unable to get RepositoryLocation"));
}

TEST_F(RenameTest, QuotesBackslashesAndControlsArriveIntact) {
    // Quotes, backslashes, a control character, tab, newline and a non-ASCII letter; the model
    // holding the same text shows that the JSON escaping round-trips.
    const std::u16string title = u"He said \"hi\" \\ C:\\x\x01\t\n\u00e9";
    ASSERT_EQ(Filter().RenameFileRemote(CStdStr(Utf16(uri_)), title + u".txt"), S_OK);
    EXPECT_EQ(Title(), platform::Utf16ToUtf8(title));

    // The same text goes through an update, both as the title and as a user-defined field stored
    // under Fields.
    SetEdits(
        {{u"HPRM-RecordTitle", u"RecordTitle", title}, {u"HPRM-udf:Note", u"udf:Note", title}});
    ASSERT_EQ(Filter().UpdateProperties(item_), S_OK);
    auto model = service_.Model();
    EXPECT_EQ(model->records.at(record_).title, platform::Utf16ToUtf8(title));
    EXPECT_EQ(model->records.at(record_).properties["Fields"]["Note"]["Value"].asString(),
              platform::Utf16ToUtf8(title));
}

TEST_F(RenameTest, AUriThatIsNoPlainDecimalIsRefusedUnsent) {
    // Each refused text, including one that would add a JSON member, throws E_INVALIDARG from both
    // the rename and the update, and nothing reaches the server.
    for (const char16_t* uri : {u"", u"abc", u"12 3", u"-4", u"1\",\"RecordTitle\":\"x"}) {
        EXPECT_EQ(ThrownBareHResult([&] { Filter().RenameFileRemote(uri, u"New.docx"); }),
                  E_INVALIDARG);
        item_->SetStr(u"Quellix.FromServerFileId", uri);
        SetEdits({{u"HPRM-RecordTitle", u"RecordTitle", u"New"}});
        EXPECT_EQ(ThrownBareHResult([&] { Filter().UpdateProperties(item_); }), E_INVALIDARG);
    }
    EXPECT_TRUE(service_.Requests().empty());
}

TEST_F(RenameTest, ARefusedPostThrowsTheHprmErrorOrAnswersItsHresult) {
    const auto rename = [&] { return Filter().RenameFileRemote(CStdStr(Utf16(uri_)), u"N.doc"); };
    const auto update = [&] {
        SetEdits({{u"HPRM-RecordTitle", u"RecordTitle", u"New"}});
        return Filter().UpdateProperties(item_);
    };
    // A JSON HPRM error is thrown as E_FAIL with "code: message", and the call never returns. A
    // plain error is logged and answered as E_FAIL without a throw.
    const struct {
        const char* name;
        std::function<HRESULT()> post;
        FakeFailure failure;
        ThrownFailure thrown;
        HRESULT answered;
        const char* line;
    } cases[] = {
        {"rename, HPRM error",
         rename,
         FakeFailure{.status = 400, .body = kErrorBody, .contentType = "application/json"},
         {E_FAIL, "E1: Bad"},
         S_OK,
         "Failed to rename record: "},
        {"rename, plain error",
         rename,
         FakeFailure{.status = 500, .body = "nope", .contentType = "text/plain"},
         {},
         E_FAIL,
         "error renaming file:nope"},
        {"update, HPRM error",
         update,
         FakeFailure{.status = 400, .body = kErrorBody, .contentType = "application/json"},
         {E_FAIL, "E1: Bad"},
         S_OK,
         "Failed to update record: "},
        {"update, plain error",
         update,
         FakeFailure{.status = 500, .body = "nope", .contentType = "text/plain"},
         {},
         E_FAIL,
         "Failed to update record: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture log;
        service_.Fail("PostRecord", c.failure);
        // Stays S_OK when the call throws, so an answered S_OK marks a thrown case.
        HRESULT answered = S_OK;
        EXPECT_EQ(ThrownFailureOf([&] { answered = c.post(); }), c.thrown);
        EXPECT_EQ(answered, c.answered);
        EXPECT_TRUE(log.Contains(c.line));
    }
    // No refused post changed the record.
    EXPECT_EQ(Title(), "Report");
}

TEST_F(RenameTest, AnUpdateSendsPlainFieldsThenUserDefinedFieldsInListOrder) {
    // Plain fields go out as top-level members in list order. Then udf: fields follow in one
    // Fields object with the prefix cut, and names are JSON-escaped like values.
    const struct {
        const char* name;
        std::vector<Edit> edits;
        std::string members;  // after the uri
    } cases[] = {
        {"title then subject",
         {{u"HPRM-RecordTitle", u"RecordTitle", u"New"},
          {u"HPRM-udf:Subject", u"udf:Subject", u"Hello"}},
         R"(,"RecordTitle":"New","Fields":{"Subject":{"Value":"Hello"}})"},
        {"user-defined only",
         {{u"HPRM-udf:A", u"udf:A", u"1"}, {u"HPRM-udf:B", u"udf:B", u""}},
         R"(,"Fields":{"A":{"Value":"1"},"B":{"Value":""}})"},
        {"plain only, in list order",
         {{u"HPRM-RecordNotes", u"RecordNotes", u"n"}, {u"HPRM-RecordTitle", u"RecordTitle", u"t"}},
         R"(,"RecordNotes":"n","RecordTitle":"t")"},
        {"a field name is escaped too",
         {{u"HPRM-x", u"Odd\"Name", u"v"}, {u"HPRM-udf:y", u"udf:Q\"", u"w"}},
         R"(,"Odd\"Name":"v","Fields":{"Q\"":{"Value":"w"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service_.ClearRequests();
        SetEdits(c.edits);
        EXPECT_EQ(Filter().UpdateProperties(item_), S_OK);
        EXPECT_EQ(Posts(), std::vector<std::string>{R"({"Uri":")" + uri_ + "\"" + c.members + "}"});
    }
    // The model keeps "t" from the last case and Subject from the first, so each post changed only
    // its own members.
    auto model = service_.Model();
    EXPECT_EQ(model->records.at(record_).title, "t");
    EXPECT_EQ(model->records.at(record_).properties["Fields"]["Subject"]["Value"], "Hello");
}

TEST_F(RenameTest, AnEmptyChangeListSendsNothing) {
    // Both without Quellix.ChangedFields and with it empty, the update answers S_OK and posts
    // nothing.
    EXPECT_EQ(Filter().UpdateProperties(item_), S_OK);
    item_->SetStr(u"Quellix.ChangedFields", u"");
    EXPECT_EQ(Filter().UpdateProperties(item_), S_OK);
    EXPECT_TRUE(service_.Requests().empty());
}

TEST_F(RenameTest, AChangedAssigneeGoesOutAsTheUsersLocationUri) {
    WriteSettings({R"("HPRMSync.LocationSearchProps"="LocationLogsInAs")"});
    const std::string person = std::to_string(sample_.person);
    // The assignee field is matched in any case and sent under the name as typed. The login text
    // is looked up and replaced by the person's location uri.
    for (const char16_t* field : {u"RecordAssignee", u"recordassignee", u"RECORDASSIGNEE"}) {
        SCOPED_TRACE(platform::Utf16ToUtf8(field));
        service_.ClearRequests();
        SetEdits({{u"HPRM-RecordAssignee", field, u"CORP\\alice"}});
        EXPECT_EQ(Filter().UpdateProperties(item_), S_OK);
        EXPECT_EQ(Posts(), std::vector<std::string>{R"({"Uri":")" + uri_ + R"(",")" +
                                                    platform::Utf16ToUtf8(field) + R"(":")" +
                                                    person + R"("})"});
    }
}

TEST_F(RenameTest, AClearedAssigneeIsSentEmptyWithoutASearch) {
    WriteSettings({R"("HPRMSync.LocationSearchProps"="LocationLogsInAs")",
                   R"("HPRMSync.PrefixToLoginName"="CORP\\")"});
    // An empty assignee is sent empty: the login prefix is not added and no location search is
    // made.
    SetEdits({{u"HPRM-RecordAssignee", u"RecordAssignee", u""}});
    EXPECT_EQ(Filter().UpdateProperties(item_), S_OK);
    const auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 1u) << "no location search";
    EXPECT_EQ(requests[0].body, R"({"Uri":")" + uri_ + R"(","RecordAssignee":""})");
}

}  // namespace
