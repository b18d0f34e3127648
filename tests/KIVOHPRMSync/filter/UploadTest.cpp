/*
 * Tests CopyFileRemote, the filter's upload of a local file to the fake HPRM service, and the
 * helpers it uses. A new record is posted as a multipart form into the folder's container, after
 * the database's rule on closed containers is read to decide whether the container's last part
 * takes it instead. A revision is posted against the record uri stored on the item. The reply
 * gives the identity and update date written back to the item. An assignee edit adds a later JSON
 * post, and failures are written to the item as a sync-issue message and type.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "CorvaneCommon/TextHelpers.h"
#include "CorvaneCommon/hresult_exception.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/ServerRevision.h"
#include "fakeservice/FakeServiceReplies.h"
#include "platform/text/CodePage.h"
#include "tests/support/ExampleFormText.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FieldEdits.h"
#include "tests/support/FixedMultipartBoundary.h"
#include "tests/support/HprmFilterTest.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestPropertyMap.h"
#include "tests/support/ThrownBareHResult.h"
#include "tests/support/Utf8Text.h"

namespace {

using fakeservice::FakeFailure;
using fakeservice::FakeServiceRequest;
using testsupport::Edit;
using testsupport::FixedMultipartBoundary;
using testsupport::FormField;
using testsupport::FormTail;
using testsupport::HprmFilterTest;
using testsupport::kExampleDelimiter;
using testsupport::SetEdits;
using testsupport::TestPropertyMap;

// The container the filter files new records into, and the record that the item's stored server id
// names for revisions.
constexpr std::int64_t kContainer = 1234;
constexpr std::int64_t kRecord = 77;
// Holds CR LF and a NUL, so the posted body shows the file's bytes go out unchanged. Content drops
// only the literal's terminating NUL.
constexpr char kContent[] = "PK\x03\x04 report \r\n bytes\0 end";

// The part header of the file in the service's example form, ending in the blank line before the
// file bytes.
std::string FileHeader(const std::string& fileName) {
    return std::string(kExampleDelimiter) +
           "\r\nContent-Disposition: form-data; name=\"Files\"; filename=\"" + fileName +
           "\"\r\n\r\n";
}

std::string Content() {
    return std::string(kContent, sizeof kContent - 1);
}

using testsupport::Utf8;

// The sync-issue writes among the item's calls, in order.
std::vector<std::string> IssueWrites(const TestPropertyMap* item) {
    // Keeps the writes in order, so tests compare whole sequences of message and type writes.
    std::vector<std::string> writes;
    for (const std::string& call : item->Calls()) {
        if (call.starts_with("put_ItemStr Quellix.SyncIssue")) {
            writes.push_back(call);
        }
    }
    return writes;
}

class UploadTest : public HprmFilterTest {
protected:
    // Record 77 starts with the document old, so a revision that did not go through shows by that
    // document staying. The item names record type 2 and server id 77, and the file to send is
    // written as Report.docx.
    UploadTest() {
        auto model = service_.Model();
        sample_ = fakeservice::SeedSample(*model);
        model->AddRecord({.uri = kContainer,
                          .recordType = sample_.folderType,
                          .title = "Cases",
                          .isContainer = true});
        model->AddRecord({.uri = kRecord,
                          .recordType = sample_.documentType,
                          .title = "Report",
                          .container = kContainer,
                          .document = "old"});
        Filter()._folderUri = u"1234";
        item_->SetStr(u"KIVO.AddFolderRecordType", u"2");
        item_->SetStr(u"Quellix.FromServerFileId", u"77");
        path_ = CStdStr(platform::Utf8ToUtf16(folder_.Write("Report.docx", Content())));
    }

    HRESULT Upload(bool existsOnServer, const CStdStr& name = u"Report.docx") {
        // Cleared first so each call's identity is its own.
        identity_.clear();
        return Filter().CopyFileRemote(path_, name, item_, existsOnServer, identity_);
    }
    // The multipart posts so far.
    std::vector<FakeServiceRequest> Posts() const {
        std::vector<FakeServiceRequest> posts;
        for (const FakeServiceRequest& request : service_.Requests()) {
            if (request.method == "POST" &&
                request.Header("Content-Type").starts_with("multipart/form-data")) {
                posts.push_back(request);
            }
        }
        return posts;
    }
    std::string Target(const std::string& pathAndQuery) const {
        return "/HPRMServiceAPI/" + pathAndQuery;
    }
    // The expected head of a new record with the form fields `fields` (pieces).
    static std::string NewRecordHead(const std::string& container, const std::string& fields,
                                     const std::string& fileName = "Report.docx") {
        // The expected head of a new-record post: the fixed property list and Continue fields, the
        // container, the item's fields, then the file part's header.
        return FormField(
                   "properties",
                   "RecordIsElectronic,DateLastUpdated,RecordRevisionNumber,RecordContainer") +
               FormField("Continue", "Record?q=uri:{0}") + FormField("RecordContainer", container) +
               "\r\n" + fields + "\r\n" + FileHeader(fileName);
    }
    // The local DATE of the fake's upload time (or of another stamp), as the filter reads it.
    DATE UploadDate() { return DateOf(service_.Model()->uploadTime); }
    static DATE DateOf(const std::string& stamp) {
        Json::Value record(Json::objectValue);
        record["DateLastUpdated"] = fakeservice::JsonDate(stamp);
        return GetDateLastUpdated(record);
    }

    testsupport::TempDirectory folder_;
    fakeservice::FakeSample sample_;
    // The map is created with one reference. itemHolder_, declared after it, adopts that reference
    // and releases it when the test ends.
    TestPropertyMap* item_ = TestPropertyMap::Create();
    ILSPropertyMapPtr itemHolder_{item_, false};
    CStdStr path_;
    CStdStr identity_;
};

// A new record takes two requests: the database's rule on closed containers, then the multipart
// post to Record. FixedMultipartBoundary pins the boundary so the body can be compared byte for
// byte, and Content-Length must equal that body's size.
TEST_F(UploadTest, ANewRecordGoesUpAsTheServiceExampleShows) {
    FixedMultipartBoundary boundary;
    ASSERT_EQ(Upload(false), S_OK);

    const auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, Target("Database?q=all&properties=DatabaseClosedContainer,"
                                         "DatabaseFileIntoClosedContainers&format=json"));
    const FakeServiceRequest& post = requests[1];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.target, Target("Record"));
    EXPECT_EQ(post.Header("Accept"), "application/json");
    EXPECT_EQ(post.Header("Content-Type"),
              "multipart/form-data; boundary=----WebKitFormBoundaryPuwQeHmKmwYupPJ9");
    const std::string body = NewRecordHead("1234", FormField("RecordTitle", "Report") +
                                                       FormField("RecordRecordType", "2")) +
                             Content() + FormTail();
    EXPECT_EQ(post.body, body);
    EXPECT_EQ(post.Header("Content-Length"), std::to_string(body.size()));

    // identity_ holds the new record's uri as text; the uris the fake makes are above 2^32.
    const std::int64_t uri = std::stoll(Utf8(identity_));
    EXPECT_GT(uri, 4294967296LL);
    auto model = service_.Model();
    // The fake's record holds what the form named: the title, container 1234, type 2 and the exact
    // file bytes.
    const fakeservice::FakeRecord& record = model->records.at(uri);
    EXPECT_EQ(record.title, "Report");
    EXPECT_EQ(record.container, kContainer);
    EXPECT_EQ(record.recordType, 2);
    EXPECT_EQ(record.document, Content());
    EXPECT_TRUE(IssueWrites(item_).empty());
}

// A revision goes straight to its record in one post, naming Uri 77 with format json and an empty
// title, and no container.
TEST_F(UploadTest, ARevisionGoesUpAsTheServiceExampleShows) {
    FixedMultipartBoundary boundary;
    ASSERT_EQ(Upload(true), S_OK);
    EXPECT_EQ(identity_, u"77");

    const auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 1u) << "a revision needs no container";
    EXPECT_EQ(requests[0].target, Target("Record"));
    EXPECT_EQ(requests[0].body,
              FormField("properties",
                        "RecordIsElectronic,DateLastUpdated,RecordRevisionNumber,RecordContainer") +
                  FormField("format", "json") + FormField("Uri", "77") +
                  FormField("RecordTitle", "") + FileHeader("Report.docx") + Content() +
                  FormTail());
    EXPECT_EQ(item_->Date(u"RemoteFileLastModified"), UploadDate());
    // In step with the revision, as after its download: the next upload's conflict test
    // compares the server's copy with what went up.
    CStdStr sent;
    // The ETag stored is the hash of the local file just sent.
    ASSERT_EQ(Filter().GetHashForLocalFile(path_, sent), S_OK);
    EXPECT_EQ(item_->Str(u"Quellix.FromServerETag"), sent);
    auto model = service_.Model();
    EXPECT_EQ(model->records.at(kRecord).revisions, 1);
    EXPECT_EQ(model->records.at(kRecord).document, Content());
    // The revision it made, as a listing of the record tells it: the host's next pass finds the
    // item in step without reading it again.
    const int revision =
        model->records.at(kRecord).properties["RecordRevisionNumber"]["Value"].asInt();
    EXPECT_EQ(item_->Str(u"KIVO.ServerRevision"),
              platform::Utf8ToUtf16(std::to_string(revision) + ";" +
                                    model->uploadTime.substr(0, 19) + ".0000000"));
}

// Each post has a boundary of its own, so a document that holds another post's delimiter
// lines (the service's example boundary) arrives whole.
TEST_F(UploadTest, EachUploadDrawsItsOwnBoundaryAndTheDocumentArrivesWhole) {
    // A complete form part using the example delimiter, planted inside the document. A post that
    // used that delimiter as its boundary would end the file part there.
    const std::string planted = std::string("\r\n") + kExampleDelimiter + "\r\n" +
                                "Content-Disposition: form-data; name=\"Uri\"\r\n\r\n5\r\n" +
                                kExampleDelimiter + "--\r\n";
    const std::string document = "before" + planted + "after";
    path_ = CStdStr(platform::Utf8ToUtf16(folder_.Write("Report.docx", document)));
    ASSERT_EQ(Upload(false), S_OK);
    const CStdStr first = identity_;
    ASSERT_EQ(Upload(false), S_OK);

    const auto posts = Posts();
    ASSERT_EQ(posts.size(), 2u);
    // A drawn boundary is the fixed prefix followed by 16 letters or digits.
    const std::regex shape("multipart/form-data; boundary=(----WebKitFormBoundary[A-Za-z0-9]{16})");
    std::vector<std::string> boundaries;
    for (const FakeServiceRequest& post : posts) {
        std::smatch match;
        const std::string contentType = post.Header("Content-Type");
        ASSERT_TRUE(std::regex_match(contentType, match, shape)) << contentType;
        boundaries.push_back(match[1]);
        EXPECT_TRUE(post.body.starts_with("\r\n--" + boundaries.back() + "\r\n"));
        // The whole document, planted lines included, is the file part, followed only by the
        // closing delimiter.
        EXPECT_TRUE(post.body.ends_with(document + "\r\n--" + boundaries.back() + "--"));
    }
    // Two uploads in one run draw different boundaries.
    EXPECT_NE(boundaries[0], boundaries[1]);
    auto model = service_.Model();
    for (const CStdStr& uri : {first, identity_}) {
        EXPECT_EQ(model->records.at(std::stoll(Utf8(uri))).document, document);
    }
}

// For a new record named .msg or .eml, in any letter case, the three identity properties are
// written null before anything else. With AutoFinalizeEmails nonzero (1 and 2 alike),
// RecordFinalizeOnSave=true follows the fields, just before the file part. A .txt file or a
// revision gets neither.
TEST_F(UploadTest, EmailsClearTheirIdentityAndMayBeFinalized) {
    const struct {
        const char16_t* name;
        const char* autoFinalize;
        bool existsOnServer;
        bool cleared;   // the three properties are written with null values
        bool finalize;  // "RecordFinalizeOnSave" = "true" after the fields
    } cases[] = {
        {u"mail.MSG", "00000001", false, true, true},
        {u"mail.msg", "00000000", false, true, false},
        {u"mail.eml", "00000002", false, true, true},
        {u"mail.txt", "00000001", false, false, false},
        {u"mail.msg", "00000001", true, false, false},
    };
    FixedMultipartBoundary boundary;
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.name));
        // The settings are rewritten per case, so each case reads its own value.
        WriteSettings({std::string("\"HPRMSync.AutoFinalizeEmails\"=dword:") + c.autoFinalize});
        service_.ClearRequests();
        item_->ClearCalls();
        ASSERT_EQ(Upload(c.existsOnServer, c.name), S_OK);

        const std::vector<std::string> nullWrites = {"put_ItemStr Document ID Value=(null)",
                                                     "put_ItemStr HPRM-RecordLastPartRecord=(null)",
                                                     "put_ItemStr HPRM-RecordNumber=(null)"};
        const std::vector<std::string>& calls = item_->Calls();
        // Cleared means the first three calls are exactly these null writes, in this order.
        const bool cleared =
            calls.size() >= 3 &&
            std::vector<std::string>(calls.begin(), calls.begin() + 3) == nullWrites;
        EXPECT_EQ(cleared, c.cleared);
        const std::string body = Posts().at(0).body;
        const std::string fields =
            FormField("RecordTitle", "mail") + FormField("RecordRecordType", "2");
        EXPECT_EQ(body.find(fields + FormField("RecordFinalizeOnSave", "true") + "\r\n" +
                            FileHeader(Utf8(c.name))) != std::string::npos,
                  c.finalize);
        // Without finalizing, the field appears nowhere in the body.
        EXPECT_EQ(body.find("RecordFinalizeOnSave") != std::string::npos, c.finalize);
    }
}

// Calls BuildRecordFormFields directly. Item edits come first, then the title from the file name
// without its extension, then the type from KIVO.AddFolderRecordType. A udf: prefix is dropped
// from the field name only in lower case. An edited record type uri replaces the item's type,
// which is then not read, while an edited record type name is ignored. An emptied title drops the
// title. A missing or empty type logs No record type set. The migration location goes out as
// RecordNotes with its backslashes doubled. An assignee costs one location search and is sent as
// the person's uri.
TEST_F(UploadTest, FormFieldsComeFromTheItemsEdits) {
    // Assignee names are looked up through the LocationLogsInAs property.
    WriteSettings({R"("HPRMSync.LocationSearchProps"="LocationLogsInAs")"});
    const std::string person = std::to_string(sample_.person);
    const struct {
        const char* name;
        std::vector<Edit> edits;
        const char16_t* recordType;  // "KIVO.AddFolderRecordType"; null: absent
        const char16_t* notes;       // "KIVO.AddItemMigrationLocation"; null: absent
        const char16_t* fileName;
        FormFields expected;
        std::string assignee;
        bool typeRead;    // "KIVO.AddFolderRecordType" is read
        bool noTypeLine;  // "No record type set"
        size_t requests;  // location searches
    } cases[] = {
        {"no edits",
         {},
         u"2",
         nullptr,
         u"Report.docx",
         {{u"RecordTitle", u"Report"}, {u"RecordRecordType", u"2"}},
         "",
         true,
         false,
         0},
        {"user-defined field",
         {{u"HPRM-udf:Client----Code", u"udf:Client_Code", u"X1"}},
         u"2",
         nullptr,
         u"Report.docx",
         {{u"Client_Code", u"X1"}, {u"RecordTitle", u"Report"}, {u"RecordRecordType", u"2"}},
         "",
         true,
         false,
         0},
        {"prefix in another case",
         {{u"P", u"UDF:x", u"1"}},
         u"2",
         nullptr,
         u"a.b.txt",
         {{u"UDF:x", u"1"}, {u"RecordTitle", u"a.b"}, {u"RecordRecordType", u"2"}},
         "",
         true,
         false,
         0},
        {"edited record type uri",
         {{u"P", u"hprm-recordrecordtypekivouri", u"5"}},
         u"2",
         nullptr,
         u"Notes",
         {{u"RecordRecordType", u"5"}, {u"RecordTitle", u"Notes"}},
         "",
         false,
         false,
         0},
        {"record type name",
         {{u"HPRM-RecordRecordType", u"RecordRecordType", u"Document"}},
         u"2",
         nullptr,
         u"Report.docx",
         {{u"RecordTitle", u"Report"}, {u"RecordRecordType", u"2"}},
         "",
         true,
         false,
         0},
        {"typed title",
         {{u"P", u"RecordTypedTitle", u"Typed"}, {u"Q", u"RecordTitle", u"T"}},
         u"2",
         nullptr,
         u"Report.docx",
         {{u"RecordTypedTitle", u"Typed"}, {u"RecordTitle", u"T"}, {u"RecordRecordType", u"2"}},
         "",
         true,
         false,
         0},
        {"emptied title",
         {{u"P", u"recordtitle", u""}},
         u"2",
         nullptr,
         u"Report.docx",
         {{u"RecordRecordType", u"2"}},
         "",
         true,
         false,
         0},
        {"no record type",
         {},
         nullptr,
         nullptr,
         u"Report.docx",
         {{u"RecordTitle", u"Report"}},
         "",
         true,
         true,
         0},
        {"notes",
         {},
         u"",
         u"C:\\Old\\Docs\\",
         u"Report.docx",
         {{u"RecordTitle", u"Report"}, {u"RecordNotes", u"C:\\\\Old\\\\Docs\\\\"}},
         "",
         true,
         true,
         0},
        {"assignee",
         {{u"HPRM-RecordAssignee", u"RecordAssignee", u"corp\\ALICE"}},
         u"2",
         nullptr,
         u"Report.docx",
         {{u"RecordAssignee", CStdStr(person)},
          {u"RecordTitle", u"Report"},
          {u"RecordRecordType", u"2"}},
         person,
         true,
         false,
         1},
        {"empty assignee",
         {{u"HPRM-RecordAssignee", u"RecordAssignee", u""}},
         u"2",
         nullptr,
         u"Report.docx",
         {{u"RecordTitle", u"Report"}, {u"RecordRecordType", u"2"}},
         "",
         true,
         false,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh item per case, so one case's edits and properties do not carry into the next.
        TestPropertyMap* item = TestPropertyMap::Create();
        ILSPropertyMapPtr holder(item, false);
        SetEdits(item, c.edits);
        if (c.recordType != nullptr) {
            item->SetStr(u"KIVO.AddFolderRecordType", c.recordType);
        }
        if (c.notes != nullptr) {
            item->SetStr(u"KIVO.AddItemMigrationLocation", c.notes);
        }
        service_.ClearRequests();
        testsupport::LogCapture log;
        CStdStr assignee;
        // assignee receives the resolved person uri, and stays empty when no assignee is sent.
        EXPECT_EQ(testsupport::TestHprmFilter::BuildRecordFormFields(
                      item, RemoveExtension(c.fileName), assignee, CStdStr(service_.BaseUrl()),
                      informer_),
                  c.expected);
        EXPECT_EQ(Utf8(assignee), c.assignee);
        const auto& calls = item->Calls();
        EXPECT_EQ(std::find(calls.begin(), calls.end(), "get_ItemStr KIVO.AddFolderRecordType") !=
                      calls.end(),
                  c.typeRead);
        EXPECT_EQ(log.Contains("No record type set"), c.noTypeLine);
        EXPECT_EQ(service_.Requests().size(), c.requests);
    }
    // A null item is refused with a bare E_INVALIDARG.
    EXPECT_EQ(ThrownBareHResult([&] {
                  CStdStr assignee;
                  testsupport::TestHprmFilter::BuildRecordFormFields(
                      nullptr, u"a.txt", assignee, CStdStr(service_.BaseUrl()), informer_);
              }),
              E_INVALIDARG);
}

// After the record exists: its assignee is posted and the item gets the record's date.
TEST_F(UploadTest, TheReplyGivesTheIdentityAndTheDateThenTheAssigneeIsPosted) {
    // The four requests, in order: the assignee's location search, the database rule, the
    // multipart post carrying the person's uri as RecordAssignee, then a JSON post setting
    // RecordAssignee on the new uri.
    WriteSettings({R"("HPRMSync.LocationSearchProps"="LocationLogsInAs")"});
    SetEdits(item_, {{u"HPRM-RecordAssignee", u"RecordAssignee", u"CORP\\alice"}});
    ASSERT_EQ(Upload(false), S_OK);

    const auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].endpoint, "SearchLocations");
    EXPECT_EQ(requests[1].endpoint, "Database");
    EXPECT_EQ(requests[2].body.find("name=\"RecordAssignee\"\r\n\r\n" +
                                    std::to_string(sample_.person)) != std::string::npos,
              true);
    EXPECT_EQ(requests[3].Header("Content-Type"), "application/json");
    EXPECT_EQ(requests[3].body, "{\"RecordAssignee\" : \"" + std::to_string(sample_.person) +
                                    "\", \"Uri\" : \"" + Utf8(identity_) + "\"}");
    EXPECT_EQ(item_->Date(u"RemoteFileLastModified"), UploadDate());
    EXPECT_TRUE(IssueWrites(item_).empty());
}

// The assignee's post moves the record's update time on: the item's revision is the record's
// after it, as the next listing tells it, so that the host finds the record in step. A revision
// another user made in between is not taken for the upload's: the item keeps the upload's.
TEST_F(UploadTest, TheItemsRevisionIsTheRecordsAfterTheAssigneesPost) {
    WriteSettings({R"("HPRMSync.LocationSearchProps"="LocationLogsInAs")"});
    for (const bool revisedBetween : {false, true}) {
        SCOPED_TRACE(revisedBetween ? "revised in between" : "alone");
        SetEdits(item_, {{u"HPRM-RecordAssignee", u"RecordAssignee", u"CORP\\alice"}});
        // The hook stands in for another user when revisedBetween is set. It acts only on the
        // PostRecord body that parses as a JSON object, the assignee post, and sets the record to
        // revision 2 with other content just before that post.
        service_.SetRequestHook(
            {.before = [&](FakeServiceRequest& request,
                           fakeservice::FakeModel& model) -> std::optional<FakeFailure> {
                Json::Value body;
                if (revisedBetween && request.endpoint == "PostRecord" &&
                    Json::Reader().parse(request.body, body) && body.isObject()) {
                    fakeservice::FakeRecord& record =
                        model.records.at(std::stoll(body["Uri"].asString()));
                    record.properties["RecordRevisionNumber"] = fakeservice::JsonPropertyValue(2);
                    record.document = "theirs";
                }
                return std::nullopt;
            }});
        ASSERT_EQ(Upload(false), S_OK);
        // The hook is removed so the next run and the checks below see the plain fake.
        service_.SetRequestHook({});
        const std::int64_t uri = std::stoll(Utf8(identity_));
        // What a listing of the record names now.
        const CStdStr listed = ServerRevisionText(
            service_.Model()->Object("Record", uri, {"RecordRevisionNumber", "DateLastUpdated"}));
        // What the upload's reply named: revision 1 at the upload time, padded to seven fraction
        // digits.
        const CStdStr uploaded =
            FormatString(u"1;%s", CStdStr(platform::Utf8ToUtf16(
                                      service_.Model()->uploadTime.substr(0, 19) + ".0000000")));
        EXPECT_NE(listed, uploaded) << "the assignee's post moved the date on";
        // Alone, the item takes the listed revision after the assignee post; with a change in
        // between, it keeps the upload's.
        EXPECT_EQ(item_->Str(u"KIVO.ServerRevision"), revisedBetween ? uploaded : listed);
    }
}

// Each reply the upload can get, with its result, identity and sync-issue writes. A record found
// not electronic is marked ERRORSUCCESS with the not-electronic text and answers E_FAIL. An HPRM
// JSON error gives its text and the type ERROR. A failure without HPRM text gives a message with
// the status code and no type. Replies with no usable uri, and replies that do not parse, leave
// the item unmarked. An electronic record without a date still answers S_OK, but the failed
// follow-up is marked ERRORSUCCESS with Unspecified error.
TEST_F(UploadTest, RepliesThatTellOfFailureAreAnsweredAndMarked) {
    const std::string created = R"({"Results":[{"Uri":77,"RecordIsElectronic":{"Value":false},)"
                                R"("DateLastUpdated":{"DateTime":"2024-05-02T10:15:30.0000000Z",)"
                                R"("IsClear":false}}]})";
    const std::string undated = R"({"Results":[{"Uri":77,"RecordIsElectronic":{"Value":true}}]})";
    const std::string undatedPlain =
        R"({"Results":[{"Uri":77,"RecordIsElectronic":{"Value":false}}]})";
    const std::string notElectronicText =
        "Record is not electronic. The document content has not been added to the server.";
    const struct {
        const char* name;
        std::optional<FakeFailure> reply;  // unset: the fake's own
        bool keepDocuments;
        bool existsOnServer;
        HRESULT hr;
        const char16_t* identity;  // null: a new uri
        std::vector<std::string> marks;
        const char* logLine;
    } cases[] = {
        {"not electronic",
         std::nullopt,
         false,
         false,
         E_FAIL,
         nullptr,
         {"put_ItemStr Quellix.SyncIssueMessage=" + notElectronicText,
          "put_ItemStr Quellix.SyncIssueType=ERRORSUCCESS"},
         "Record is not electronic, it should be!"},
        {"revision not electronic",
         FakeFailure{.status = 200, .body = created},
         true,
         true,
         E_FAIL,
         u"77",
         {"put_ItemStr Quellix.SyncIssueMessage=" + notElectronicText,
          "put_ItemStr Quellix.SyncIssueType=ERRORSUCCESS"},
         "Record is not electronic, it should be!"},
        {"HPRM error",
         FakeFailure{.status = 400,
                     .body = R"({"ResponseStatus":{"ErrorCode":"E1","Message":"Bad"}})",
                     .contentType = "application/json"},
         true,
         false,
         E_FAIL,
         u"",
         {"put_ItemStr Quellix.SyncIssueMessage=E1: Bad",
          "put_ItemStr Quellix.SyncIssueType=ERROR"},
         ":Error : "},
        {"failure without HPRM text",
         FakeFailure{.status = 500, .body = "<html>down</html>", .contentType = "text/html"},
         true,
         false,
         E_FAIL,
         u"",
         {"put_ItemStr Quellix.SyncIssueMessage=The server reported an error. (500)"},
         ":Response : <html>down</html>"},
        {"no uri",
         FakeFailure{.status = 200, .body = R"({"Results":[{"RecordIsElectronic":{}}]})"},
         true,
         false,
         E_FAIL,
         u"",
         {},
         "Response, failed to find result:"},
        {"uri no number",
         FakeFailure{.status = 200, .body = R"({"Results":[{"Uri":"77"}]})"},
         true,
         false,
         E_FAIL,
         u"",
         {},
         "Response, failed to find result:"},
        {"no results",
         FakeFailure{.status = 200, .body = R"({"Results":[]})"},
         true,
         false,
         E_FAIL,
         u"",
         {},
         "Response, failed to find result:"},
        {"not JSON",
         FakeFailure{.status = 200, .body = "<html>"},
         true,
         false,
         E_FAIL,
         u"",
         {},
         "Reader error:"},
        {"no date (follow-up failed)",
         FakeFailure{.status = 200, .body = undated},
         true,
         false,
         S_OK,
         u"77",
         {"put_ItemStr Quellix.SyncIssueType=ERRORSUCCESS",
          "put_ItemStr Quellix.SyncIssueMessage=Unspecified error"},
         "KIVOHPRMSyncFilterImpl::CopyFileRemote: Caught HRESULT"},
        {"no date, not electronic",
         FakeFailure{.status = 200, .body = undatedPlain},
         true,
         false,
         E_FAIL,
         u"77",
         {"put_ItemStr Quellix.SyncIssueType=ERRORSUCCESS",
          "put_ItemStr Quellix.SyncIssueMessage=Unspecified error",
          "put_ItemStr Quellix.SyncIssueMessage=" + notElectronicText,
          "put_ItemStr Quellix.SyncIssueType=ERRORSUCCESS"},
         "Record is not electronic, it should be!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set per case, since the model lasts across the loop.
        service_.Model()->uploadsKeepDocuments = c.keepDocuments;
        // Cases without a reply take the fake's own answer.
        if (c.reply) {
            service_.Fail("PostRecord", *c.reply);
        }
        item_->ClearCalls();
        testsupport::LogCapture log;
        EXPECT_EQ(Upload(c.existsOnServer), c.hr);
        if (c.identity != nullptr) {
            EXPECT_EQ(identity_, c.identity);
        } else {
            // A new record's uri from the fake, above 2^32.
            EXPECT_GT(std::stoll(Utf8(identity_)), 4294967296LL);
        }
        EXPECT_EQ(IssueWrites(item_), c.marks);
        EXPECT_TRUE(log.Contains(c.logLine)) << c.logLine;
    }
}

// The record exists with its document: a failed assignee post shows on the item, which stays
// linked to the record.
TEST_F(UploadTest, AFailedAssigneePostKeepsTheUploadedRecord) {
    WriteSettings({R"("HPRMSync.LocationSearchProps"="LocationLogsInAs")"});
    SetEdits(item_, {{u"HPRM-RecordAssignee", u"RecordAssignee", u"corp\\ALICE"}});
    service_.Fail("PostRecord", FakeFailure{});  // the upload itself goes through
    // The second queued answer refuses the JSON assignee post. The upload still answers S_OK,
    // keeps its identity and marks the item ERRORSUCCESS with the service's text.
    service_.Fail("PostRecord",
                  FakeFailure{.status = 400,
                              .body = R"({"ResponseStatus":{"ErrorCode":"ApplicationException",)"
                                      R"("Message":"Unable to find location nobody"}})",
                              .contentType = "application/json"});
    EXPECT_EQ(Upload(false), S_OK);
    EXPECT_FALSE(identity_.empty());
    EXPECT_EQ(IssueWrites(item_),
              (std::vector<std::string>{
                  "put_ItemStr Quellix.SyncIssueType=ERRORSUCCESS",
                  "put_ItemStr Quellix.SyncIssueMessage=ApplicationException: Unable to find "
                  "location nobody"}));
    // The record keeps the document that went up before the assignee post failed.
    EXPECT_TRUE(service_.Model()->records.at(std::stoll(Utf8(identity_))).document.has_value());
}

TEST_F(UploadTest, WhatCannotBeSentFailsBeforeAnythingGoesOut) {
    // A file that cannot be opened: its errno value.
    path_ = CStdStr(platform::Utf8ToUtf16(folder_.File("missing.docx")));
    // A missing file throws its errno, ENOENT, as a plain int, and is logged as Error: 2.
    try {
        Upload(false);
        ADD_FAILURE() << "no throw";
    } catch (int error) {
        EXPECT_EQ(error, ENOENT);
    }
    EXPECT_TRUE(
        log_.Contains("Failed to open file: " + folder_.File("missing.docx") + " Error: 2"));

    // 4 GiB and more: the size does not fit the count the service takes.
    const std::string large = folder_.File("large.bin");
    // ftruncate makes a sparse file of 4LL << 30 = 4294967296 bytes, one more than a 32-bit count
    // holds, without writing them.
    const int descriptor = open(large.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(ftruncate(descriptor, 4LL << 30), 0);
    close(descriptor);
    path_ = CStdStr(platform::Utf8ToUtf16(large));
    // A file that large throws hresult_exception E_FAIL with a message.
    try {
        Upload(false);
        ADD_FAILURE() << "no throw";
    } catch (const hresult_exception& error) {
        EXPECT_EQ(error.hr(), E_FAIL);
        EXPECT_STRNE(error.what(), "");
    }

    // A revision of no record.
    path_ = CStdStr(platform::Utf8ToUtf16(folder_.File("Report.docx")));
    // An empty id, one without digits, and digits with a trailing space are each refused as
    // E_INVALIDARG.
    for (const char16_t* stored : {u"", u"abc", u"77 "}) {
        SCOPED_TRACE(Utf8(stored));
        item_->SetStr(u"Quellix.FromServerFileId", stored);
        try {
            Upload(true);
            ADD_FAILURE() << "no throw";
        } catch (const hresult_exception& error) {
            EXPECT_EQ(error.hr(), E_INVALIDARG);
            EXPECT_STRNE(error.what(), "");
        }
    }

    // A container that is no uri.
    for (const char16_t* container : {u"abc", u"", u" 1234"}) {
        SCOPED_TRACE(Utf8(container));
        // Letters, an empty string and a leading space: each container throws a bare E_INVALIDARG.
        Filter()._folderUri = container;
        EXPECT_EQ(ThrownBareHResult([&] { Upload(false); }), E_INVALIDARG);
    }
    // No case reached the service, not even the database read.
    EXPECT_TRUE(service_.Requests().empty());
    EXPECT_TRUE(IssueWrites(item_).empty());
}

// After a 503 with Retry-After 2, the revision is posted again with an identical body, file bytes
// and closing delimiter included, after a recorded sleep.
TEST_F(UploadTest, ABusyServerGetsTheWholeBodyAgain) {
    testsupport::FakeClock clock;
    FixedMultipartBoundary boundary;
    service_.Fail("PostRecord", FakeFailure{.status = 503, .retryAfterSeconds = 2});
    ASSERT_EQ(Upload(true), S_OK);
    const auto posts = Posts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].body, posts[1].body);
    EXPECT_TRUE(posts[1].body.ends_with(Content() + FormTail()));
    EXPECT_EQ(clock.Sleeps().empty(), false);
}

// A busy server's 503 may come after the service acted: the upload of a new document, which
// would make a second record, is not sent again in the run; a revision, safe to repeat, is.
TEST_F(UploadTest, OnlyARequestSafeToRepeatIsSentAgainAfterA503) {
    // A new record gets one post and E_FAIL; a revision is posted again and answers S_OK.
    const struct {
        bool existsOnServer;
        std::size_t posts;
        HRESULT hr;
    } cases[] = {
        {false, 1, E_FAIL},
        {true, 2, S_OK},
    };
    for (const auto& c : cases) {
        // A FakeClock per case, so the wait is recorded rather than slept.
        testsupport::FakeClock clock;
        service_.ClearRequests();
        service_.Fail("PostRecord", FakeFailure{.status = 503});
        EXPECT_EQ(Upload(c.existsOnServer), c.hr) << c.existsOnServer;
        EXPECT_EQ(Posts().size(), c.posts) << c.existsOnServer;
        // Removes any answer left queued, so the next case starts from the fake's own answers.
        service_.ClearFailures();
    }
}

// A new record the service refused: a read of the folder's own record tells a folder deleted on
// the server (no upload into it can go) from one still there (moved, say). Only a proof marks it.
struct FolderGoneCase {
    const char* name;
    // Removes container 1234 from the fake before the upload.
    bool containerGone;
    std::optional<FakeFailure> post;  // unset: the fake's own answer
    std::optional<FakeFailure> read;  // the answer to the read of the container
    bool existsOnServer;
    bool marked;
};

class RefusedUploadFolderTest : public UploadTest,
                                public testing::WithParamInterface<FolderGoneCase> {};

// FolderDeleted is the only proof: the container is gone and its read says so. Each of the other
// cases fails without the mark: a refusal with the folder still there, a folder read answered by a
// proxy page, a post answered by a proxy page, and a revision, which involves no container.
TEST_P(RefusedUploadFolderTest, MarksTheFolderGoneOnlyOnAProof) {
    const FolderGoneCase& c = GetParam();
    if (c.containerGone) {
        service_.Model()->Remove(kContainer);
    }
    if (c.post) {
        service_.Fail("PostRecord", *c.post);
    }
    if (c.read) {
        service_.Fail("ReadObject", *c.read);
    }
    // Any failing code passes; the mark is what differs.
    EXPECT_TRUE(FAILED(Upload(c.existsOnServer)));
    const auto& calls = item_->Calls();
    // Counted, so a mark written twice would also fail.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "put_ItemBool KIVO.FolderGone=1"),
              c.marked ? 1 : 0);
}

// A 400 carrying an HPRM JSON error, a refusal that came from the service itself.
const FakeFailure kServiceRefusal{
    .status = 400,
    .body = R"({"ResponseStatus":{"ErrorCode":"E1","Message":"Bad"}})",
    .contentType = "application/json"};

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedUploadFolderTest,
    testing::Values(
        FolderGoneCase{"FolderDeleted", true, std::nullopt, std::nullopt, false, true},
        FolderGoneCase{"FolderThere", false, kServiceRefusal, std::nullopt, false, false},
        FolderGoneCase{"FolderReadUnanswered", true, std::nullopt, fakeservice::ProxyPage(502),
                       false, false},
        FolderGoneCase{"ProxyPage", true, fakeservice::ProxyPage(502), std::nullopt, false, false},
        FolderGoneCase{"Revision", true, std::nullopt, std::nullopt, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The file shrinks after it was opened, before its bytes go out.
class ShrinkingFileFilter : public testsupport::TestHprmFilter {
public:
    // The file to cut to 3 bytes.
    std::string path;

    // Runs inside CopyFileRemote after the file is opened and before its bytes go out, so the
    // resize hits an upload already under way.
    HRESULT GetStoredRemoteFileId(CStdStr& name, ILSPropertyMap* item, CStdStr& identity) override {
        std::filesystem::resize_file(path, 3);
        return TestHprmFilter::GetStoredRemoteFileId(name, item, identity);
    }
};

// The body's size was announced from the open file: a shorter file fails the upload instead of
// sending a shorter document.
TEST_F(UploadTest, AFileThatShrinksBeforeItIsSentFailsTheUpload) {
    using Object = testsupport::HprmObjectOf<ShrinkingFileFilter>;
    // An object built around the overriding filter and set up as the fixture's filter is: a
    // shutdown informer and the service URL.
    Object* object = Object::Create();
    ILSSyncFilter2Ptr holder(object, false);
    object->put_pShutdownInformer(informer_);
    object->_serviceUrl = CStdStr(service_.BaseUrl());
    object->path = Utf8(path_);
    CStdStr identity;
    // Fails with no identity, and the log names 3 bytes of the announced size.
    EXPECT_EQ(object->CopyFileRemote(path_, u"Report.docx", item_, true, identity), E_FAIL);
    EXPECT_TRUE(identity.empty());
    EXPECT_TRUE(log_.Contains("ended after 3 of " + std::to_string(Content().size()) + " bytes"));
    auto model = service_.Model();
    // The post did not complete: no revision was made, and record 77 keeps its old document.
    EXPECT_EQ(model->records.at(kRecord).revisions, 0);
    EXPECT_EQ(model->records.at(kRecord).document, "old");
}

// Changes the file after it was opened for the upload, before its bytes go out.
class ChangingFileFilter : public testsupport::TestHprmFilter {
public:
    // Run by the override below, between the opening and the sending.
    std::function<void()> change;

    HRESULT GetStoredRemoteFileId(CStdStr& name, ILSPropertyMap* item, CStdStr& identity) override {
        change();
        return TestHprmFilter::GetStoredRemoteFileId(name, item, identity);
    }
};

// The body carries the size the file had when it was opened: a file that changed meanwhile
// went up cut short or mixed, so the upload fails and the item is marked, to be sent again.
TEST_F(UploadTest, AFileThatChangesWhileItIsSentFailsTheUpload) {
    const std::string path = Utf8(path_);
    // Grows means more bytes are written after opening. Same size means the bytes are replaced at
    // equal length and the modification time changes.
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"grows",
         [&] { testsupport::WriteFileBytes(path, Content() + " and more written meanwhile"); }},
        {"same size, written again",
         [&] {
             testsupport::WriteFileBytes(path, std::string(Content().size(), 'x'));
             // UTIME_OMIT leaves the access time alone; the modification time is set to
             // 1,000,000,000 seconds after the epoch.
             const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
             ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the original content.
        testsupport::WriteFileBytes(path, Content());
        using Object = testsupport::HprmObjectOf<ChangingFileFilter>;
        Object* object = Object::Create();
        ILSSyncFilter2Ptr holder(object, false);
        object->put_pShutdownInformer(informer_);
        object->_serviceUrl = CStdStr(service_.BaseUrl());
        object->change = c.change;
        item_->ClearCalls();
        CStdStr identity;
        // Unlike a shrunken file, this body went up at its announced size, so the revision exists.
        // Identity 77 comes back together with E_FAIL, and the item is marked to send again.
        EXPECT_EQ(object->CopyFileRemote(path_, u"Report.docx", item_, true, identity), E_FAIL);
        EXPECT_EQ(identity, u"77");
        EXPECT_EQ(IssueWrites(item_),
                  (std::vector<std::string>{"put_ItemStr Quellix.SyncIssueMessage=The file "
                                            "changed while it was uploaded. It is uploaded "
                                            "again at the next sync.",
                                            "put_ItemStr Quellix.SyncIssueType=ERRORSUCCESS"}));
        EXPECT_EQ(item_->Date(u"RemoteFileLastModified"),
                  DateOf(service_.Model()->records.at(kRecord).dateLastUpdated))
            << "the server's date of what went up";
        EXPECT_EQ(item_->Str(u"Quellix.FromServerETag"), u"")
            << "what went up is not known: no conflict with it holds the next upload back";
        // Only the announced count of bytes reached the record, however much the file grew.
        EXPECT_EQ(service_.Model()->records.at(kRecord).document->size(), Content().size());
    }
}

// A field name that would end its quotes or the part's head is refused before anything is sent.
TEST_F(UploadTest, AFieldNameThatWouldBreakTheFormIsRefused) {
    // (A line feed ends the entry of the changed-field list, so a name never holds one.)
    for (const char16_t* name : {u"Client\"; name=\"RecordTitle", u"Code\rX-Injected: 1"}) {
        // The cases are a quote that closes the name and opens another, and a CR that would start
        // a new header line. Each throws hresult_exception E_INVALIDARG with a message saying it
        // cannot be sent.
        SCOPED_TRACE(Utf8(name));
        SetEdits(item_, {{u"P", name, u"X1"}});
        try {
            Upload(false);
            ADD_FAILURE() << "no throw";
        } catch (const hresult_exception& error) {
            EXPECT_EQ(error.hr(), E_INVALIDARG);
            EXPECT_NE(std::string(error.what()).find("cannot be sent"), std::string::npos);
        }
    }
    // Neither name reached a post.
    EXPECT_TRUE(Posts().empty());
}

// ---- Where new records are filed: the database's rule on closed containers ----
// The rule is asked once per process, so each case runs as a test of its own.

struct DenyCase {
    const char* name;
    std::optional<std::string> closedContainer;  // "DatabaseClosedContainer"
    std::optional<bool> fileInto;                // "DatabaseFileIntoClosedContainers"
    // Whether new records go into the container's last part.
    bool deny;
};

// Lets gtest print a case by its name.
void PrintTo(const DenyCase& c, std::ostream* out) {
    *out << c.name;
}

class ClosedContainerTest : public UploadTest, public testing::WithParamInterface<DenyCase> {
protected:
    // Builds a container named Closed whose last part is a second container, Part 2, both with
    // uris the fake assigns, and points the filter at Closed. The database rule comes from the
    // case.
    ClosedContainerTest() {
        auto model = service_.Model();
        model->database.closedContainer = GetParam().closedContainer;
        model->database.fileIntoClosedContainers = GetParam().fileInto;
        lastPart_ =
            model
                ->AddRecord(
                    {.recordType = sample_.folderType, .title = "Part 2", .isContainer = true})
                .uri;
        container_ = model
                         ->AddRecord({.recordType = sample_.folderType,
                                      .title = "Closed",
                                      .isContainer = true,
                                      .lastPart = lastPart_})
                         .uri;
        Filter()._folderUri = CStdStr(std::to_string(container_));
    }

    // Counts the reads that ask for RecordLastPartRecord, the lookup of a container's last part.
    size_t LastPartReads() const {
        size_t reads = 0;
        for (const FakeServiceRequest& request : service_.Requests()) {
            reads += request.Query("properties") == "RecordLastPartRecord" ? 1 : 0;
        }
        return reads;
    }

    std::int64_t container_ = 0;
    std::int64_t lastPart_ = 0;
};

// Two uploads. On deny, both file into Part 2 and the last part is read once, kept in
// _lastPartRecordUris for the second upload. Otherwise both file into Closed with no such read.
// Either way, the database is the first request.
TEST_P(ClosedContainerTest, NewRecordsGoIntoTheLastPartWhenTheDatabaseSaysSo) {
    FixedMultipartBoundary boundary;
    ASSERT_EQ(Upload(false), S_OK);
    ASSERT_EQ(Upload(false), S_OK);
    const std::int64_t filedIn = GetParam().deny ? lastPart_ : container_;
    EXPECT_GT(filedIn, 4294967296LL);
    for (const FakeServiceRequest& post : Posts()) {
        EXPECT_NE(
            post.body.find(FormField("RecordContainer", std::to_string(filedIn)) + "\r\n\r\n"),
            std::string::npos);
    }
    EXPECT_EQ(service_.Model()->records.at(std::stoll(Utf8(identity_))).container, filedIn);
    // The item names where its record is when that is not the folder it was sent to.
    EXPECT_EQ(item_->Str(u"KIVO.FiledIn"),
              GetParam().deny ? std::optional<std::u16string>(u"Part 2") : std::nullopt);
    EXPECT_EQ(LastPartReads(), GetParam().deny ? 1u : 0u) << "once per container";
    EXPECT_EQ(service_.Requests().front().endpoint, "Database");
    EXPECT_EQ(Filter()._lastPartRecordUris.size(), GetParam().deny ? 1u : 0u);
}

// Prevent denies only in that exact case and wins over filing into closed containers. Without it,
// an explicit false for filing into closed containers denies, and no rule at all allows.
INSTANTIATE_TEST_SUITE_P(Rules, ClosedContainerTest,
                         testing::Values(DenyCase{"Prevent", "Prevent", std::nullopt, true},
                                         DenyCase{"PreventOverFileInto", "Prevent", true, true},
                                         DenyCase{"LowerCasePrevent", "prevent", false, false},
                                         DenyCase{"OtherRule", "Allow", false, false},
                                         DenyCase{"NoFilingIntoClosed", std::nullopt, false, true},
                                         DenyCase{"FilingIntoClosed", std::nullopt, true, false},
                                         DenyCase{"NoRule", std::nullopt, std::nullopt, false}),
                         [](const testing::TestParamInfo<DenyCase>& info) {
                             return info.param.name;
                         });

// Runs only with the Prevent rule.
class DenyingDatabaseTest : public ClosedContainerTest {};

// A last-part reply that does not describe one record files into the container itself and is
// not kept: the next upload asks again.
TEST_P(DenyingDatabaseTest, AnUnclearLastPartReplyFilesIntoTheContainer) {
    // Empty results and two results each file into the container and are not kept, costing two
    // reads. Then a container with no last part files into itself and is kept, so of the next two
    // calls only the first reads: three reads in all.
    const CStdStr container(std::to_string(container_));
    for (const char* reply : {R"({"Results":[]})", R"({"Results":[{"Uri":1},{"Uri":2}]})"}) {
        SCOPED_TRACE(reply);
        service_.Fail("ReadObject", FakeFailure{.status = 200, .body = reply});
        EXPECT_EQ(Filter().GetParentRecordUri(container), container_);
    }
    EXPECT_TRUE(Filter()._lastPartRecordUris.empty());
    service_.Model()->records.at(container_).lastPart = 0;
    EXPECT_EQ(Filter().GetParentRecordUri(container), container_);
    EXPECT_EQ(Filter().GetParentRecordUri(container), container_);
    EXPECT_EQ(LastPartReads(), 3u) << "a container without a last part is kept as its own";

    // A failed read throws a bare E_FAIL, logged with that code, 80004005.
    service_.Fail("ReadObject", FakeFailure{.status = 500});
    EXPECT_EQ(ThrownBareHResult([&] { Filter().GetParentRecordUri(u"42"); }), E_FAIL);
    EXPECT_TRUE(
        log_.Contains("KIVOHPRMSyncFilterImpl::GetParentRecordUriUnexpected return: 80004005"));
}

// A new record whose container's last part cannot be read sends nothing; only where the read of
// the folder's own record proves it deleted is the upload refused as into a deleted folder.
TEST_P(DenyingDatabaseTest, AContainerWhoseLastPartCannotBeReadIsMarkedGoneOnlyOnAProof) {
    // A failed last-part read and a deleted container both throw E_FAIL, with no post. Only when
    // the container is deleted does the folder's read prove it, and only then does the item get
    // FolderGone and UploadRefused.
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "read failed");
        if (deleted) {
            // The deleted pass starts with no queued answers.
            service_.ClearFailures();
            service_.Model()->Remove(container_);
        } else {
            service_.Fail("ReadObject", FakeFailure{.status = 500});
        }
        item_->ClearCalls();
        EXPECT_EQ(ThrownBareHResult([&] { Upload(false); }), E_FAIL);
        const auto& calls = item_->Calls();
        for (const char* mark :
             {"put_ItemBool KIVO.FolderGone=1", "put_ItemBool KIVO.UploadRefused=1"}) {
            EXPECT_EQ(std::count(calls.begin(), calls.end(), mark), deleted ? 1 : 0) << mark;
        }
    }
    EXPECT_TRUE(Posts().empty());
}

INSTANTIATE_TEST_SUITE_P(Prevent, DenyingDatabaseTest,
                         testing::Values(DenyCase{"Prevent", "Prevent", std::nullopt, true}),
                         [](const testing::TestParamInfo<DenyCase>& info) {
                             return info.param.name;
                         });

// The rule must come from exactly one database. No result and two results both log No results and
// throw E_FAIL; a failed read logs the unexpected return with code 80004005.
TEST_F(UploadTest, ADatabaseReplyWithoutOneDatabaseIsRefused) {
    const struct {
        const char* name;
        FakeFailure failure;
        const char* logLine;
    } cases[] = {
        {"none", FakeFailure{.status = 200, .body = R"({"Results":[]})"},
         "No results for GetDatabaseDenyClosedContainers "},
        {"two", FakeFailure{.status = 200, .body = R"({"Results":[{},{}]})"},
         "No results for GetDatabaseDenyClosedContainers "},
        {"failed", FakeFailure{.status = 500},
         "KIVOHPRMSyncFilterImpl::GetDatabaseDenyClosedContainersUnexpected return: 80004005"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service_.Fail("Database", c.failure);
        testsupport::LogCapture log;
        EXPECT_EQ(ThrownBareHResult([&] { Filter().GetDatabaseDenyClosedContainers(); }), E_FAIL);
        EXPECT_TRUE(log.Contains(c.logLine));
    }
}

}  // namespace
