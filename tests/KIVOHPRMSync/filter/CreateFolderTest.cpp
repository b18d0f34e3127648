/*
 * Tests how the filter creates a folder remotely on the fake service. CreateFolderRemote posts a
 * multipart form that makes a container record under a parent record or classification, then
 * writes the new location "<base url>;<uri>" into location_. The fixture seeds a parent container
 * with an ACL and a classification with a default ACL, and sets the folder map's record type. With
 * HPRMSync.RecordTypeFoldersInheritACL on, the new record takes its parent's ACL. Other tests
 * cover parents refused before sending, failed or empty replies, deferral of a folder map, and the
 * messages raw_CreateFolder writes onto the folder.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "fakeservice/FakeServiceReplies.h"
#include "platform/text/CodePage.h"
#include "tests/support/ExampleFormText.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FixedMultipartBoundary.h"
#include "tests/support/HprmFilterTest.h"
#include "tests/support/TestPropertyMap.h"
#include "tests/support/ThrownBareHResult.h"
#include "tests/support/ThrownFailure.h"
#include "tests/support/Utf8Text.h"

namespace {

using fakeservice::FakeFailure;
using fakeservice::FakeServiceRequest;
using testsupport::FixedMultipartBoundary;
using testsupport::FormField;
using testsupport::FormTail;
using testsupport::HprmFilterTest;
using testsupport::TestPropertyMap;
using testsupport::ThrownFailure;
using testsupport::ThrownFailureOf;

// The service's own error reply. The tests expect its text as code, colon and message: "E1: Bad".
constexpr const char* kErrorBody = R"({"ResponseStatus":{"ErrorCode":"E1","Message":"Bad"}})";

using testsupport::Utf8;

// An ACL in the shape the fake stores and compares: an object whose FormattedString holds the
// text.
Json::Value Acl(const std::string& text) {
    Json::Value acl(Json::objectValue);
    acl["FormattedString"] = text;
    return acl;
}

class CreateFolderTest : public HprmFilterTest {
protected:
    CreateFolderTest() {
        auto model = service_.Model();
        sample_ = fakeservice::SeedSample(*model);
        // The parent is a container record whose ACL the new folder takes only when the inherit
        // setting is on.
        parent_ = model
                      ->AddRecord({.recordType = sample_.folderType,
                                   .title = "Cases",
                                   .isContainer = true,
                                   .properties = {{"AccessControlList", Acl("case readers")}}})
                      .uri;
        // A classification with a default ACL, for the tests that create a folder inside it.
        classification_ =
            model
                ->AddClassification(
                    {.name = "Finance",
                     .properties = {{"DefaultAccessControlList", Acl("finance readers")}}})
                .uri;
        // The record type is stored as decimal text, and it is sent as the form's
        // RecordRecordType.
        folder_->SetStr(u"KIVO.AddFolderRecordType",
                        platform::Utf8ToUtf16(std::to_string(sample_.folderType)));
    }

    // The parent location of `target`, its service URL with a trailing "/".
    CStdStr Parent(const std::string& target) const {
        // The target follows "/;". Example: target "17" gives "<base>/;17", and "classification=5"
        // gives "<base>/;classification=5".
        return CStdStr(platform::Utf8ToUtf16(service_.BaseUrl() + "/;" + target));
    }
    HRESULT Create(const std::string& target, const CStdStr& name = u"Minutes") {
        // Index 0 and the fixture's folder map and location_ out string are used in every call.
        return Filter().CreateFolderRemote(0, Parent(target), name, folder_, location_);
    }
    std::string Target(const std::string& pathAndQuery) const {
        return "/HPRMServiceAPI/" + pathAndQuery;
    }
    // The uri of the new location's record.
    std::int64_t NewUri() const {
        // Parses the digits after the first ';'. Example: "<base>;73" gives 73. Call it only after
        // a successful creation, since std::stoll throws on text that does not start with a
        // number.
        const std::string location = Utf8(location_);
        return std::stoll(location.substr(location.find(';') + 1));
    }

    fakeservice::FakeSample sample_;
    std::int64_t parent_ = 0;
    std::int64_t classification_ = 0;
    TestPropertyMap* folder_ = TestPropertyMap::Create();
    // Takes over the reference that Create gave folder_, so the map is released with the fixture.
    ILSPropertyMapPtr folderHolder_{folder_, false};
    // Stays empty unless a creation succeeds.
    CStdStr location_;
};

TEST_F(CreateFolderTest, AFolderInAContainerIsANewContainerRecord) {
    // Fixes the multipart boundary, so the Content-Type header and the body can be compared byte
    // for byte.
    FixedMultipartBoundary boundary;
    ASSERT_EQ(Create(std::to_string(parent_)), S_OK);

    const auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const FakeServiceRequest& post = requests[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.target, Target("Record"));
    EXPECT_EQ(post.Header("Content-Type"),
              "multipart/form-data; boundary=----WebKitFormBoundaryPuwQeHmKmwYupPJ9");
    // Field order as posted: Continue, RecordContainer, an extra CRLF, RecordTitle, then
    // RecordRecordType. The extra "\r\n" after the container field is part of the expected bytes.
    EXPECT_EQ(post.body, FormField("Continue", "Record?q=uri:{0}") +
                             FormField("RecordContainer", std::to_string(parent_)) + "\r\n" +
                             FormField("RecordTitle", "Minutes") +
                             FormField("RecordRecordType", std::to_string(sample_.folderType)) +
                             FormTail());

    // The location joins the base URL and the uri with ';' alone, without the "/" that Parent puts
    // before it.
    EXPECT_EQ(Utf8(location_), service_.BaseUrl() + ";" + std::to_string(NewUri()));
    EXPECT_GT(NewUri(), 4294967296LL);
    auto model = service_.Model();
    const fakeservice::FakeRecord& record = model->records.at(NewUri());
    EXPECT_EQ(record.title, "Minutes");
    EXPECT_EQ(record.container, parent_);
    EXPECT_TRUE(record.isContainer);
    // With the inherit setting off, no ACL is copied onto the new record.
    EXPECT_FALSE(record.properties.contains("AccessControlList")) << "the setting is off";
}

// Folders have no extensions: a dotted name is the title whole.
TEST_F(CreateFolderTest, ADottedFolderNameIsTheTitleWhole) {
    // The dot is not split off as an extension.
    ASSERT_EQ(Create(std::to_string(parent_), u"Q1.2024"), S_OK);
    auto model = service_.Model();
    EXPECT_EQ(model->records.at(NewUri()).title, "Q1.2024");
}

TEST_F(CreateFolderTest, AFolderInAClassificationTakesItsDefaultAclWithTheSettingOn) {
    // Turns on ACL inheritance for this test's settings.
    WriteSettings({"\"HPRMSync.RecordTypeFoldersInheritACL\"=dword:00000001"});
    ASSERT_EQ(Create("classification=" + std::to_string(classification_)), S_OK);

    const auto requests = service_.Requests();
    // Three requests: a read of the classification's default ACL, then the post that creates the
    // record, then a further post to Record?format=json.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, Target("Classification/" + std::to_string(classification_) +
                                         "?properties=DefaultAccessControlList&format=json"));
    // The creation post files the record under the classification through its RecordClassification
    // field.
    EXPECT_NE(requests[1].body.find("name=\"RecordClassification\"\r\n\r\n" +
                                    std::to_string(classification_) + "\r\n"),
              std::string::npos);
    EXPECT_EQ(requests[2].target, Target("Record?format=json"));
    auto model = service_.Model();
    const fakeservice::FakeRecord& record = model->records.at(NewUri());
    EXPECT_EQ(record.classification, classification_);
    // The new record's ACL equals the classification's default ACL.
    EXPECT_EQ(record.properties.at("AccessControlList"), Acl("finance readers"));
}

TEST_F(CreateFolderTest, AFolderInAContainerTakesTheContainersAclWithTheSettingOn) {
    WriteSettings({"\"HPRMSync.RecordTypeFoldersInheritACL\"=dword:00000001"});
    ASSERT_EQ(Create(std::to_string(parent_)), S_OK);
    auto model = service_.Model();
    // Under a container, the ACL comes from the container record itself.
    EXPECT_EQ(model->records.at(NewUri()).properties.at("AccessControlList"), Acl("case readers"));
}

TEST_F(CreateFolderTest, AParentThatIsNoRecordOrClassificationUriIsRefusedUnsent) {
    WriteSettings({"\"HPRMSync.RecordTypeFoldersInheritACL\"=dword:00000001"});
    // Each target is refused: an empty classification, non-numeric names, a negative uri, and a
    // 20-digit number too large for a 64-bit uri.
    for (const char* target :
         {"classification=", "top", "RecordFavorites", "abc", "classification=top",
          "classification=ClassificationFavorites", "-5", "99999999999999999999"}) {
        SCOPED_TRACE(target);
        // The refusal is a thrown bare HRESULT, raised before any request.
        EXPECT_EQ(ThrownBareHResult([&] { Create(target); }), E_INVALIDARG);
    }
    EXPECT_TRUE(service_.Requests().empty());
    EXPECT_TRUE(log_.Contains("Invalid uri text"));
}

// A new folder's record is not sent again after a busy server's 503, which may come after the
// service made it.
TEST_F(CreateFolderTest, A503IsNotFollowedByASecondPost) {
    // The fake clock covers any waits after the busy reply.
    testsupport::FakeClock clock;
    service_.Fail("PostRecord", FakeFailure{.status = 503});
    EXPECT_EQ(ThrownFailureOf([&] { Create(std::to_string(parent_)); }).hr, E_FAIL);
    // Counts posts among all requests: exactly one record creation is sent.
    std::size_t posts = 0;
    for (const auto& request : service_.Requests()) {
        posts += request.method == "POST" ? 1 : 0;
    }
    EXPECT_EQ(posts, 1u);
    // The failed creation writes no location.
    EXPECT_TRUE(location_.empty());
}

TEST_F(CreateFolderTest, AReplyWithoutARecordFailsTheCreation) {
    // A 200 reply with an empty Results array holds no new record.
    service_.Fail(
        "PostRecord",
        FakeFailure{.status = 200, .body = R"({"Results":[]})", .contentType = "application/json"});
    EXPECT_EQ(ThrownBareHResult([&] { Create(std::to_string(parent_)); }), E_FAIL);
    EXPECT_TRUE(log_.Contains("Response, failed to find result:"));
    EXPECT_TRUE(location_.empty());
}

TEST_F(CreateFolderTest, ARefusedPostThrowsTheHprmErrorAndDefersAFolderMap) {
    // Rows pair a reply with whether the folder map is marked KIVO.IsFolderPropMap. The service's
    // JSON error gives the thrown text "E1: Bad" and defers a folder map. A plain-text error
    // throws a bare HRESULT and defers nothing, even for a folder map.
    const struct {
        const char* name;
        FakeFailure failure;
        bool isFolderPropMap;
        const char* text;  // null: a bare HRESULT
        bool deferred;
    } cases[] = {
        {"HPRM error, folder map",
         FakeFailure{.status = 400, .body = kErrorBody, .contentType = "application/json"}, true,
         "E1: Bad", true},
        {"HPRM error, no folder map",
         FakeFailure{.status = 400, .body = kErrorBody, .contentType = "application/json"}, false,
         "E1: Bad", false},
        {"plain error, folder map",
         FakeFailure{.status = 500, .body = "nope", .contentType = "text/plain"}, true, nullptr,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the deferral mark so an earlier row cannot satisfy a later row's check.
        folder_->Remove(u"KIVO.FolderDeferCreationUntilParentSync");
        folder_->SetBool(u"KIVO.IsFolderPropMap", c.isFolderPropMap ? 1 : 0);
        service_.Fail("PostRecord", c.failure);
        const ThrownFailure thrown = ThrownFailureOf([&] { Create(std::to_string(parent_)); });
        EXPECT_EQ(thrown.hr, E_FAIL);
        EXPECT_EQ(thrown.message, c.text ? std::optional<std::string>(c.text) : std::nullopt);
        // A deferred folder map carries the process id as its deferral value.
        EXPECT_EQ(folder_->Num(u"KIVO.FolderDeferCreationUntilParentSync"),
                  c.deferred ? std::optional<LONG>(getpid()) : std::nullopt);
    }
    // The plain-text row's body is logged after the creation failure.
    EXPECT_TRUE(log_.Contains("Failed to CreateRecord, response: nope"));
}

// Through the host's call: the failure's text lands on the new folder.
TEST_F(CreateFolderTest, TheHprmErrorOfARefusedPostIsTheFoldersMessage) {
    TestPropertyMap* parentMap = TestPropertyMap::Create();
    ILSPropertyMapPtr parentHolder(parentMap, false);
    // raw_CreateFolder finds the parent through its map's Quellix.FolderLocation, in the same
    // "<base>/;<uri>" form.
    parentMap->SetStr(u"Quellix.FolderLocation", Parent(std::to_string(parent_)));
    // The new folder's name comes from its DisplayName.
    folder_->SetStr(u"DisplayName", u"Minutes");
    service_.Fail(
        "PostRecord",
        FakeFailure{.status = 400, .body = kErrorBody, .contentType = "application/json"});
    EXPECT_EQ(Filter().raw_CreateFolder(0, parentMap, folder_, 0), E_FAIL);
    // The thrown failure's text lands on the folder map as Quellix.SyncIssueFolderMessage.
    EXPECT_EQ(folder_->Str(u"Quellix.SyncIssueFolderMessage"), u"E1: Bad");
}

TEST_F(CreateFolderTest, AFailedAclUpdateLeavesTheFolderCreatedWithItsMessage) {
    WriteSettings({"\"HPRMSync.RecordTypeFoldersInheritACL\"=dword:00000001"});
    // An ACL that the server refuses.
    service_.Model()->classifications.at(classification_).properties["DefaultAccessControlList"] =
        "not an acl";
    // The parent is the classification, whose ACL the update then carries.
    TestPropertyMap* parentMap = TestPropertyMap::Create();
    ILSPropertyMapPtr parentHolder(parentMap, false);
    parentMap->SetStr(u"Quellix.FolderLocation",
                      Parent("classification=" + std::to_string(classification_)));
    folder_->SetStr(u"DisplayName", u"Minutes");

    // The creation still succeeds though the later ACL update fails.
    EXPECT_EQ(Filter().raw_CreateFolder(0, parentMap, folder_, 0), S_OK);
    const std::optional<std::u16string> location = folder_->Str(u"Quellix.FolderLocation");
    ASSERT_TRUE(location.has_value());
    // Copies the location that raw_CreateFolder wrote on the map, so NewUri can parse it.
    location_ = CStdStr(*location);
    EXPECT_TRUE(service_.Model()->records.contains(NewUri()));
    // The ACL failure's text is kept as the folder's sync message.
    EXPECT_NE(folder_->Str(u"Quellix.SyncIssueFolderMessage").value_or(u"").find(u"not valid"),
              std::u16string::npos);
    EXPECT_TRUE(log_.Contains("KIVOHPRMSyncFilterImpl::CreateRecord: Caught"));
}

}  // namespace
