/*
 * Tests multipart record uploads to the fake service, covering new records, revisions and document
 * downloads, along with a few record and database properties. The fixture seeds the sample model
 * and adds a "Finance" classification. Post sends a raw body over a memory stream under a given
 * content type. It returns either the status carried by a thrown LSHttpError or the reply's
 * status, and on success it leaves the parsed body in reply_. Piece and FilePiece build the
 * multipart body; FilePiece closes the form, so it must come last. Each test checks both the reply
 * and the record the model stored.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KIVOCommon/http/CLSBaseWS.h"
#include "KIVOCommon/http/LSHttpError.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "fakeservice/FakeServiceRoutes.h"
#include "platform/com/MemoryStream.h"
#include "tests/support/HprmFilterTest.h"

namespace {

using fakeservice::FakeServiceRequest;
using testsupport::HprmFilterTest;

// The boundary shared by Piece, FilePiece and PostForm. A body sent under any other declared
// boundary is refused, as the first refused case shows.
constexpr const char* kBoundary = "xYz";

// Each part begins with a CRLF and the boundary line, so it attaches to whatever comes before it.
// For example, Piece("Uri", "5") gives CRLF, --xYz, CRLF, the Content-Disposition line naming Uri,
// a blank line, then 5.
std::string Piece(const std::string& name, const std::string& value) {
    return std::string("\r\n--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" +
           name + "\"\r\n\r\n" + value;
}

// Opens with the boundary but no leading CRLF, and ends the form with --xYz--. The tests place it
// straight after a value or after an extra CRLF, and the 200 replies show that both are taken. The
// a.txt file name is what makes the record's extension txt.
std::string FilePiece(const std::string& content) {
    return std::string("--") + kBoundary +
           "\r\nContent-Disposition: form-data; name=\"Files\"; filename=\"a.txt\"\r\n\r\n" +
           content + "\r\n--" + kBoundary + "--";
}

class FakeServiceDocumentsTest : public HprmFilterTest {
protected:
    FakeServiceDocumentsTest() {
        auto model = service_.Model();
        sample_ = fakeservice::SeedSample(*model);
        classification_ = model->AddClassification({.name = "Finance"}).uri;
    }

    // Posts `body` as a multipart form with `boundary`; the reply's status and parsed body.
    LONG Post(const std::string& body, const std::string& contentType) {
        // SHCreateMemStream copies the bytes into a new stream. Passing false attaches the
        // returned reference without an extra AddRef, so the pointer owns it. The UINT cast limits
        // a body to under 4 GiB.
        const IStreamPtr stream(SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()),
                                                  static_cast<UINT>(body.size())),
                                false);
        std::unique_ptr<ILSHttpRequest> request = CLSBaseWS::CreateHttpRequest();
        request->open(u"POST", CStdStr(service_.Url("Record")).c_str(), _variant_t(false),
                      _variant_t(u""), _variant_t(u""));
        request->setRequestHeader(u"Content-Type", CStdStr(contentType).c_str());
        request->setRequestHeader(u"Accept", u"application/json");
        try {
            // A refused request raises LSHttpError here. On that path reply_ is not cleared, so it
            // still holds the previous reply.
            request->PerformAsyncVariantSend(u"", _variant_t(static_cast<IUnknown*>(stream)),
                                             informer_, false, false);
        } catch (const LSHttpError& error) {
            return error.status;
        }
        reply_.clear();
        Json::Reader reader;
        // A reply that fails to parse fails the test, but its status is still returned so the
        // caller's check runs too.
        EXPECT_TRUE(reader.parse(std::string(_bstr_t(request->responseText())), reply_));
        return request->status();
    }
    LONG PostForm(const std::string& body) {
        std::string contentType = "multipart/form-data; boundary=";
        contentType += kBoundary;
        return Post(body, contentType);
    }
    // The uri of the record the last reply answers.
    std::int64_t RepliedUri() const { return reply_["Results"][0]["Uri"].asInt64(); }

    fakeservice::FakeSample sample_;
    std::int64_t classification_ = 0;
    Json::Value reply_;
};

TEST_F(FakeServiceDocumentsTest, AFormMakesARecordWithItsFieldsAndDocument) {
    // The current user is set so the new record gets a creator to check below.
    service_.Model()->currentUser = sample_.person;
    // The file part is not searched for the boundary.
    const std::string content =
        "line\r\n--xYz\r\nContent-Disposition: form-data; name=\"Uri\"\r\n\r\n5\r\n--xYz--\r\n" +
        std::string(1, '\0') + "end";
    // The properties and Continue parts shape the reply and are not stored. The assignee, given as
    // a login name, resolves to the sample person. The notes keep their doubled backslash. The
    // unknown Client_Code goes under Fields, while RecordFinalizeOnSave does not.
    const std::string body = Piece("properties", "RecordIsElectronic,DateLastUpdated,RecordTitle") +
                             Piece("Continue", "Record?q=uri:{0}") +
                             Piece("RecordContainer", std::to_string(sample_.folder)) + "\r\n" +
                             Piece("RecordTitle", "Minutes") +
                             Piece("RecordRecordType", std::to_string(sample_.documentType)) +
                             Piece("RecordAssignee", "corp\\ALICE") +
                             Piece("RecordNotes", "C:\\\\Old") + Piece("Client_Code", "X1") +
                             Piece("RecordFinalizeOnSave", "true") + "\r\n" + FilePiece(content);
    ASSERT_EQ(PostForm(body), 200);
    const std::int64_t uri = RepliedUri();
    // New records get uris above 2^32.
    EXPECT_GT(uri, 4294967296LL);
    const Json::Value& replied = reply_["Results"][0];
    EXPECT_TRUE(replied["RecordIsElectronic"]["Value"].asBool());
    EXPECT_EQ(replied["DateLastUpdated"]["DateTime"], "2024-05-02T10:15:30.0000000Z");
    EXPECT_EQ(replied["RecordTitle"]["Value"], "Minutes");

    auto model = service_.Model();
    const fakeservice::FakeRecord& record = model->records.at(uri);
    EXPECT_EQ(record.container, sample_.folder);
    EXPECT_EQ(record.recordType, sample_.documentType);
    // The file part is stored byte for byte, including the boundary-like lines inside it and the
    // NUL byte. The NUL survives because it is appended as a std::string of length one.
    EXPECT_EQ(record.document, content);
    EXPECT_EQ(record.properties.at("RecordAssignee")["Uri"].asInt64(), sample_.person);
    EXPECT_EQ(record.properties.at("RecordNotes")["Value"], "C:\\\\Old");
    EXPECT_EQ(record.properties.at("Fields")["Client_Code"]["Value"], "X1");
    EXPECT_FALSE(record.properties.at("Fields").isMember("RecordFinalizeOnSave"));
    // Made by the user, named after its file: a listing can show it.
    EXPECT_EQ(record.properties.at("RecordCreator")["Uri"].asInt64(), sample_.person);
    EXPECT_EQ(record.properties.at("RecordExtension")["Value"], "txt");
    // A record made by an upload starts at revision 1.
    EXPECT_EQ(record.properties.at("RecordRevisionNumber")["Value"], 1);
}

TEST_F(FakeServiceDocumentsTest, AFormWithAUriMakesARevisionAndTheDocumentReadsBack) {
    // A Uri part turns the upload into a new revision of that record; the empty RecordTitle is
    // taken without a refusal.
    const std::string body = Piece("properties", "RecordIsElectronic,DateLastUpdated") +
                             Piece("format", "json") +
                             Piece("Uri", std::to_string(sample_.document)) +
                             Piece("RecordTitle", "") + FilePiece("new text");
    ASSERT_EQ(PostForm(body), 200);
    EXPECT_EQ(RepliedUri(), sample_.document);
    {
        auto model = service_.Model();
        // One earlier document is kept, so revisions is 1 and the revision number goes from an
        // implied 1 to 2.
        EXPECT_EQ(model->records.at(sample_.document).revisions, 1);
        // A record without a revision number was at its first.
        EXPECT_EQ(
            model->records.at(sample_.document).properties.at("RecordRevisionNumber")["Value"], 2);
        // The revised record is stamped with the model's uploadTime.
        EXPECT_EQ(model->records.at(sample_.document).dateLastUpdated, model->uploadTime);
    }
    std::unique_ptr<ILSHttpRequest> request;
    ASSERT_EQ(
        KIVOHPRMSyncFilterImpl::CallServiceApi(
            request, u"GET",
            CStdStr(service_.Url("Record/" + std::to_string(sample_.document) + "/file/document")),
            _variant_t(u""), ServiceApiContentMode::Json, informer_),
        S_OK);
    EXPECT_EQ(std::string(_bstr_t(request->responseText())), "new text");
    // The document comes back as raw bytes with no Content-Encoding.
    EXPECT_EQ(std::string(_bstr_t(request->getResponseHeader(u"Content-Type"))),
              "application/octet-stream");
    EXPECT_EQ(std::string(_bstr_t(request->getResponseHeader(u"Content-Encoding"))), "");

    // A record without a document has none to read.
    EXPECT_EQ(
        KIVOHPRMSyncFilterImpl::CallServiceApi(
            request, u"GET",
            CStdStr(service_.Url("Record/" + std::to_string(sample_.folder) + "/file/document")),
            _variant_t(u""), ServiceApiContentMode::Json, informer_),
        E_FAIL);
    EXPECT_EQ(request->status(), 404);
}

// Each revision keeps the document before it: the revision search lists those holding one,
// oldest first, and each downloads its own bytes.
TEST_F(FakeServiceDocumentsTest, EachRevisionKeepsItsDocument) {
    // Sets the document directly so revision 1 has known bytes; the two uploads then make
    // revisions 2 and 3.
    service_.Model()->records.at(sample_.document).document = "first";
    for (const char* text : {"second", "third"}) {
        ASSERT_EQ(PostForm(Piece("Uri", std::to_string(sample_.document)) + FilePiece(text)), 200);
    }
    const std::string record = std::to_string(sample_.document);
    std::unique_ptr<ILSHttpRequest> request;
    const auto get = [&](const std::string& path) {
        return KIVOHPRMSyncFilterImpl::CallServiceApi(request, u"GET", CStdStr(service_.Url(path)),
                                                      _variant_t(u""), ServiceApiContentMode::Json,
                                                      informer_);
    };
    // A record: term lists that record's revisions, oldest first, and an and number: term narrows
    // them. A record without a document lists none. A non-numeric record, an or, and a creator:
    // term are each refused.
    const struct {
        std::string query;
        std::vector<int> numbers;  // listed, in order; empty with `status` 400: refused
        LONG status;
    } searches[] = {
        {"record:" + record, {1, 2, 3}, 200},
        {"record:" + record + " and number:1", {1}, 200},
        {"record:" + record + " and number:4", {}, 200},
        {"record:" + std::to_string(sample_.folder), {}, 200},  // no document
        {"record:x", {}, 400},
        {"record:" + record + " or 1", {}, 400},
        {"creator:" + record, {}, 400},
    };
    for (const auto& c : searches) {
        SCOPED_TRACE(c.query);
        get("RecordRevision?q=" + c.query + "&properties=Uri,RevisionNumber&pageSize=10");
        ASSERT_EQ(request->status(), c.status);
        if (c.status != 200) {
            continue;
        }
        Json::Value reply;
        Json::Reader reader;
        ASSERT_TRUE(reader.parse(std::string(_bstr_t(request->responseText())), reply));
        std::vector<int> numbers;
        for (const Json::Value& revision : reply["Results"]) {
            numbers.push_back(revision["RevisionNumber"]["Value"].asInt());
            // Each listed revision's uri must equal RevisionUri of the record and its number,
            // which is also how the reads below address them.
            EXPECT_EQ(revision["Uri"].asInt64(),
                      fakeservice::RevisionUri(sample_.document, numbers.back()));
        }
        EXPECT_EQ(numbers, c.numbers);
    }
    const struct {
        int number;
        const char* document;  // null: none (404)
    } reads[] = {{1, "first"}, {2, "second"}, {3, "third"}, {4, nullptr}};
    for (const auto& c : reads) {
        SCOPED_TRACE(c.number);
        const std::string uri =
            std::to_string(fakeservice::RevisionUri(sample_.document, c.number));
        const HRESULT hr = get("RecordRevision/" + uri + "/File/document");
        if (c.document == nullptr) {
            EXPECT_EQ(hr, E_FAIL);
            EXPECT_EQ(request->status(), 404);
        } else {
            ASSERT_EQ(hr, S_OK);
            EXPECT_EQ(std::string(_bstr_t(request->responseText())), c.document);
        }
    }
}

TEST_F(FakeServiceDocumentsTest, RecordsMayGoWithoutTheirDocumentsOrIntoClassifications) {
    // With uploadsKeepDocuments off, the upload still makes a record but stores no document, and
    // the reply shows it as not electronic.
    service_.Model()->uploadsKeepDocuments = false;
    // The record is filed under a classification instead of a container, and RecordTypedTitle
    // becomes its title.
    ASSERT_EQ(PostForm(Piece("RecordClassification", std::to_string(classification_)) +
                       Piece("RecordTypedTitle", "Top") +
                       Piece("RecordRecordType", std::to_string(sample_.documentType)) + "\r\n" +
                       FilePiece("x")),
              200);
    EXPECT_FALSE(reply_["Results"][0]["RecordIsElectronic"]["Value"].asBool());
    auto model = service_.Model();
    const fakeservice::FakeRecord& record = model->records.at(RepliedUri());
    EXPECT_EQ(record.classification, classification_);
    EXPECT_EQ(record.title, "Top");
    EXPECT_FALSE(record.document);
}

TEST_F(FakeServiceDocumentsTest, FormsThatCannotBeTakenAreRefused) {
    const std::string folder = std::to_string(sample_.folder);
    // Cover, in order: another boundary, no file part, unknown container or record (404), a
    // missing record type, an unknown assignee, and a content type that is neither JSON nor a form
    // (415).
    const struct {
        const char* name;
        std::string body;
        std::string contentType;
        LONG status;
    } cases[] = {
        {"another boundary", Piece("RecordContainer", folder) + FilePiece("x"),
         "multipart/form-data; boundary=other", 400},
        {"no file", Piece("RecordContainer", folder) + "\r\n--xYz--",
         "multipart/form-data; boundary=xYz", 400},
        {"unknown container", Piece("RecordContainer", "5") + FilePiece("x"),
         "multipart/form-data; boundary=xYz", 404},
        {"unknown record", Piece("Uri", "5") + FilePiece("x"), "multipart/form-data; boundary=xYz",
         404},
        {"no record type", Piece("RecordContainer", folder) + "\r\n" + FilePiece("x"),
         "multipart/form-data; boundary=xYz", 400},
        {"unknown assignee",
         Piece("RecordContainer", folder) + Piece("RecordAssignee", "nobody") + FilePiece("x"),
         "multipart/form-data; boundary=xYz", 400},
        {"neither JSON nor a form", "a=b", "text/plain", 415},
    };
    // The count taken before the posts shows that no refused form adds a record.
    const size_t records = service_.Model()->records.size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Post(c.body, c.contentType), c.status);
    }
    EXPECT_EQ(service_.Model()->records.size(), records);
}

TEST_F(FakeServiceDocumentsTest, TheLastPartAndTheClosedContainerRuleAreAnswered) {
    std::int64_t container = 0;
    {
        auto model = service_.Model();
        // The new record names the sample folder as its last part.
        container = model->AddRecord({.title = "Closed", .lastPart = sample_.folder}).uri;
        model->database.closedContainer = "Prevent";
        model->database.fileIntoClosedContainers = false;
    }
    Json::Value reply;
    Json::Reader reader;
    // This overload parses the reply into reply using reader.
    ASSERT_EQ(KIVOHPRMSyncFilterImpl::CallServiceApi(
                  CStdStr(service_.Url("Record/" + std::to_string(container) +
                                       "?properties=RecordLastPartRecord&format=json")),
                  reply, reader, informer_),
              S_OK);
    EXPECT_EQ(reply["Results"][0]["RecordLastPartRecord"]["Uri"].asInt64(), sample_.folder);
    // The database settings are read through a search for all, and the answer is its first result.
    ASSERT_EQ(KIVOHPRMSyncFilterImpl::CallServiceApi(
                  CStdStr(service_.Url("Database?q=all&properties=DatabaseClosedContainer,"
                                       "DatabaseFileIntoClosedContainers&format=json")),
                  reply, reader, informer_),
              S_OK);
    EXPECT_EQ(reply["Results"][0]["DatabaseClosedContainer"]["Value"], "Prevent");
    EXPECT_EQ(reply["Results"][0]["DatabaseFileIntoClosedContainers"]["Value"], false);
}

}  // namespace
