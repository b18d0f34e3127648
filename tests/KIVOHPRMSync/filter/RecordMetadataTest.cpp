/*
 * Tests the static KIVOHPRMSyncFilterImpl calls that read and write record metadata through a fake
 * HPRM ServiceAPI. These are single object reads, ACL lookup with its classification fallback,
 * record-type reads, and assignee and ACL posts. The fixture seeds a sample model, a
 * classification with a default ACL, one without, a top container record filed in the first
 * classification, and an ACL on the sample document. Tests check both the returned values and the
 * request targets and bodies the fake recorded, and `service_.Fail` sets the reply of a named fake
 * operation.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CorvaneCommon/hresult_exception.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "platform/text/CodePage.h"
#include "tests/support/HprmFilterTest.h"
#include "tests/support/ThrownBareHResult.h"

namespace {

using fakeservice::FakeFailure;
using fakeservice::FakeServiceRequest;
using testsupport::HprmFilterTest;

// An ACL as the ServiceAPI writes it; its members in the order a compact writer puts them.
Json::Value Acl(const std::string& text) {
    // FormattedString is set before `__type`; this is the order the comment above gives for a
    // compact writer.
    Json::Value acl(Json::objectValue);
    acl["FormattedString"] = text;
    acl["__type"] = "HP.HPTRIM.ServiceModel.TrimAccessControlList";
    return acl;
}

// The text of the classification's ACL in a compact JSON writer's form, which escapes what is
// not ASCII.
constexpr const char* kFinanceText = R"(Finance: Zo\u00eb)";

// The exact text GetRecordACLJson is expected to return, without spaces, so the comparisons check
// the serialized form and not just its content.
std::string CompactAcl(const std::string& text) {
    return R"({"FormattedString":")" + text +
           R"(","__type":"HP.HPTRIM.ServiceModel.TrimAccessControlList"})";
}

class RecordMetadataTest : public HprmFilterTest {
protected:
    // Every test gets this same seeded model.
    RecordMetadataTest() {
        auto model = service_.Model();
        sample_ = fakeservice::SeedSample(*model);
        classification_ =
            model
                ->AddClassification(
                    {.name = "Finance",
                     .properties = {{"DefaultAccessControlList", Acl("Finance: Zoë")}}})
                .uri;
        // A classification with no DefaultAccessControlList, for the case where the fallback finds
        // nothing.
        bareClassification_ = model->AddClassification({.name = "Open"}).uri;
        // A container filed in the Finance classification with an ACL of its own.
        // ARecordInAClassificationGivesTheClassificationsDefaultAcl shows that the
        // classification's default ACL is returned for it instead.
        topRecord_ = model
                         ->AddRecord({.recordType = sample_.folderType,
                                      .title = "Ledgers",
                                      .classification = classification_,
                                      .isContainer = true,
                                      .properties = {{"AccessControlList", Acl("own")}}})
                         .uri;
        // The sample document's own ACL, which is returned after a single read.
        model->records[sample_.document].properties["AccessControlList"] = Acl("Budget readers");
    }

    CStdStr Url() const { return CStdStr(service_.BaseUrl()); }
    // Writes a uri in plain decimal, the only form the calls accept.
    static CStdStr Text(std::int64_t uri) { return CStdStr(std::to_string(uri)); }
    // Lists the paths of all requests the fake received, in the order they were sent.
    std::vector<std::string> Targets() const {
        std::vector<std::string> targets;
        for (const auto& request : service_.Requests()) {
            targets.push_back(request.target);
        }
        return targets;
    }
    std::string Target(const std::string& path) const { return "/HPRMServiceAPI/" + path; }

    fakeservice::FakeSample sample_;
    std::int64_t classification_ = 0;
    std::int64_t bareClassification_ = 0;
    std::int64_t topRecord_ = 0;
};

// A single-object read asks only for the named properties and returns the one element of Results.
TEST_F(RecordMetadataTest, AnObjectReadAnswersTheSingleResult) {
    const Json::Value record = KIVOHPRMSyncFilterImpl::GetTrimObjectJson(
        Url(), u"Record", Text(sample_.document), u"RecordTitle,RecordNumber", informer_);
    EXPECT_EQ(GetJsonInt(record, "Uri", 0), sample_.document);
    EXPECT_EQ(GetJsonWString(JsonMember(record, "RecordNumber"), "Value"), u"D-1");
    EXPECT_EQ(Targets(),
              std::vector<std::string>{Target("Record/" + std::to_string(sample_.document) +
                                              "?properties=RecordTitle,RecordNumber&format=json")});
}

// A 200 reply is accepted only with exactly one result in a Results array. Two results, none, an
// object in place of the array, no Results member or a top-level array all give a null value
// rather than an error.
TEST_F(RecordMetadataTest, AnObjectReadWithoutExactlyOneResultAnswersNull) {
    for (const char* reply : {R"({"Results":[{"Uri":1},{"Uri":2}]})", R"({"Results":[]})",
                              R"({"Results":{"Uri":1}})", R"({"HasMoreItems":false})", "[]"}) {
        SCOPED_TRACE(reply);
        service_.Fail("ReadObject", FakeFailure{.status = 200, .body = reply});
        EXPECT_TRUE(KIVOHPRMSyncFilterImpl::GetTrimObjectJson(Url(), u"Record", u"5",
                                                              u"RecordTitle", informer_)
                        .isNull());
    }
}

// A uri the fake does not know makes the read fail; the failure surfaces as a bare E_FAIL after a
// single request, with no retry.
TEST_F(RecordMetadataTest, AFailedObjectReadThrowsItsHresult) {
    EXPECT_EQ(ThrownBareHResult([&] {
                  KIVOHPRMSyncFilterImpl::GetTrimObjectJson(Url(), u"Record", u"4294967295",
                                                            u"RecordTitle", informer_);
              }),
              E_FAIL);
    EXPECT_EQ(service_.Requests().size(), 1u);
}

// Uri texts go into URLs and bodies only as plain decimals.
TEST_F(RecordMetadataTest, AUriThatIsNoPlainDecimalIsRefusedBeforeSending) {
    // The assignee text is plain digits, so only the record uri can be refused.
    const auto post = [&](const CStdStr& uri) {
        KIVOHPRMSyncFilterImpl::UpdateRecordAssignee(u"4294967297", uri, Url(), informer_);
    };
    // An empty text, a sign, leading space, query text, quote-and-member text and 2^64 (one past
    // the largest unsigned 64-bit value) are each refused. Every call throws E_INVALIDARG and
    // logs, and no request reaches the fake.
    for (const char16_t* uri : {u"", u"-5", u" 5", u"5?properties=x", u"5\", \"RecordTitle\" : \"x",
                                u"18446744073709551616"}) {
        SCOPED_TRACE(platform::Utf16ToUtf8(uri));
        testsupport::LogCapture log;
        EXPECT_EQ(ThrownBareHResult([&] {
                      KIVOHPRMSyncFilterImpl::GetTrimObjectJson(Url(), u"Record", uri,
                                                                u"RecordTitle", informer_);
                  }),
                  E_INVALIDARG);
        EXPECT_EQ(ThrownBareHResult(
                      [&] { KIVOHPRMSyncFilterImpl::GetRecordType(uri, Url(), informer_, false); }),
                  E_INVALIDARG);
        EXPECT_EQ(ThrownBareHResult([&] { post(uri); }), E_INVALIDARG);
        EXPECT_EQ(ThrownBareHResult([&] {
                      KIVOHPRMSyncFilterImpl::UpdateRecordACL(u"{}", uri, Url(), informer_);
                  }),
                  E_INVALIDARG);
        EXPECT_TRUE(log.Contains("Invalid uri text"));
    }
    EXPECT_TRUE(service_.Requests().empty());
}

// A record with its own ACL needs one read, which asks for both the ACL and the classification.
TEST_F(RecordMetadataTest, ARecordInAContainerGivesItsOwnAcl) {
    EXPECT_EQ(KIVOHPRMSyncFilterImpl::GetRecordACLJson(Text(sample_.document), Url(), informer_),
              CStdStr(CompactAcl("Budget readers")));
    EXPECT_EQ(Targets(), std::vector<std::string>{Target(
                             "Record/" + std::to_string(sample_.document) +
                             "?properties=AccessControlList,RecordClassification&format=json")});
}

// A top record leads to a second read of its classification's DefaultAccessControlList, and the
// switch is logged.
TEST_F(RecordMetadataTest, ARecordInAClassificationGivesTheClassificationsDefaultAcl) {
    EXPECT_EQ(KIVOHPRMSyncFilterImpl::GetRecordACLJson(Text(topRecord_), Url(), informer_),
              CStdStr(CompactAcl(kFinanceText)));
    EXPECT_EQ(Targets(),
              (std::vector<std::string>{
                  Target("Record/" + std::to_string(topRecord_) +
                         "?properties=AccessControlList,RecordClassification&format=json"),
                  Target("Classification/" + std::to_string(classification_) +
                         "?properties=DefaultAccessControlList&format=json")}));
    EXPECT_TRUE(log_.Contains("Using acl from classification for top record"));
}

// Every case returns "" and logs the same line instead of throwing.
TEST_F(RecordMetadataTest, WithoutAReadableObjectOrAnAclThereIsNone) {
    const struct {
        const char* name;
        std::int64_t record;
        std::vector<FakeFailure> failures;  // of the object reads, in turn
        std::int64_t classification;        // the top record is filed in
    } cases[] = {
        {"unreadable record",
         sample_.document,
         {FakeFailure{.status = 200, .body = R"({"Results":[]})"}},
         classification_},
        {"unreadable classification",
         topRecord_,
         {FakeFailure{}, FakeFailure{.status = 200, .body = R"({"Results":[{},{}]})"}},
         classification_},
        {"record without ACL", sample_.folder, {}, classification_},
        {"classification without default ACL", topRecord_, {}, bareClassification_},
        {"classification without a uri",
         topRecord_,
         {FakeFailure{
             .status = 200,
             .body = R"({"Results":[{"RecordClassification":{"NameString":"Finance"}}]})"}},
         classification_},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the top record's classification is reset for each case.
        service_.Model()->records[topRecord_].classification = c.classification;
        // The replies are set up in the order of the object reads they answer.
        for (const FakeFailure& failure : c.failures) {
            service_.Fail("ReadObject", failure);
        }
        testsupport::LogCapture log;
        EXPECT_EQ(KIVOHPRMSyncFilterImpl::GetRecordACLJson(Text(c.record), Url(), informer_), u"");
        EXPECT_TRUE(log.Contains("Unable to determine results GetRecordACLJson"));
    }
}

// With the name flag set the call gives the record type's name, otherwise its uri as text. The uri
// is checked to be above 2^32, so a value cut to 32 bits would fail the comparison.
TEST_F(RecordMetadataTest, ARecordTypeByNameOrByUri) {
    EXPECT_EQ(KIVOHPRMSyncFilterImpl::GetRecordType(Text(sample_.folder), Url(), informer_, true),
              u"Folder");
    EXPECT_GT(sample_.folderType, 4294967296LL);
    EXPECT_EQ(KIVOHPRMSyncFilterImpl::GetRecordType(Text(sample_.folder), Url(), informer_, false),
              Text(sample_.folderType));
    EXPECT_EQ(service_.Requests().back().target,
              Target("Record/" + std::to_string(sample_.folder) +
                     "?properties=RecordRecordType&format=json"));
}

// Unlike GetTrimObjectJson, which returns null for a reply without exactly one result, the
// record-type read refuses it with E_INVALIDARG.
TEST_F(RecordMetadataTest, ARecordTypeReplyWithoutOneRecordIsRefused) {
    service_.Fail("ReadObject", FakeFailure{.status = 200, .body = R"({"Results":[]})"});
    EXPECT_EQ(ThrownBareHResult([&] {
                  KIVOHPRMSyncFilterImpl::GetRecordType(Text(sample_.folder), Url(), informer_,
                                                        true);
              }),
              E_INVALIDARG);
    EXPECT_TRUE(log_.Contains("Unable to determine results of GetRecordType query "));
}

TEST_F(RecordMetadataTest, TheAssigneeGoesOutAsAnEscapedJsonString) {
    const std::int64_t boss =
        service_.Model()->AddLocation({.name = "Ann \"The Boss\" O\\Brien\t\x01"}).uri;
    KIVOHPRMSyncFilterImpl::UpdateRecordAssignee(u"Ann \"The Boss\" O\\Brien\t\x01",
                                                 Text(sample_.document), Url(), informer_);
    ASSERT_EQ(service_.Requests().size(), 1u);
    const FakeServiceRequest sent = service_.Requests()[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/HPRMServiceAPI/Record?format=json");
    EXPECT_EQ(sent.Header("Content-Type"), "application/json");
    EXPECT_EQ(sent.body, R"({"RecordAssignee" : "Ann \"The Boss\" O\\Brien\t\u0001", "Uri" : ")" +
                             std::to_string(sample_.document) + R"("})");
    EXPECT_EQ(GetJsonInt(service_.Model()->records[sample_.document].properties["RecordAssignee"],
                         "Uri", 0),
              boss);

    // A location uri goes out as a JSON string of digits.
    const std::int64_t person = service_.Model()->AddLocation({.name = "Pat"}).uri;
    // A location uri passed as the assignee is sent as a quoted string of digits, not as a JSON
    // number.
    KIVOHPRMSyncFilterImpl::UpdateRecordAssignee(Text(person), Text(sample_.document), Url(),
                                                 informer_);
    EXPECT_EQ(service_.Requests().back().body, R"({"RecordAssignee" : ")" + std::to_string(person) +
                                                   R"(", "Uri" : ")" +
                                                   std::to_string(sample_.document) + R"("})");
}

TEST_F(RecordMetadataTest, TheAclGoesOutAsItWasRead) {
    const CStdStr acl =
        KIVOHPRMSyncFilterImpl::GetRecordACLJson(Text(topRecord_), Url(), informer_);
    KIVOHPRMSyncFilterImpl::UpdateRecordACL(acl, Text(sample_.folder), Url(), informer_);
    EXPECT_EQ(service_.Requests().back().body, R"({"AccessControlList" : )" +
                                                   CompactAcl(kFinanceText) + R"(, "Uri" : ")" +
                                                   std::to_string(sample_.folder) + R"("})");
    EXPECT_EQ(service_.Model()->records[sample_.folder].properties["AccessControlList"],
              Acl("Finance: Zoë"));
}

// An empty assignee or ACL returns before the uri is checked, so "not a uri" neither throws nor
// sends anything.
TEST_F(RecordMetadataTest, NothingIsSentForAnEmptyAssigneeOrAcl) {
    KIVOHPRMSyncFilterImpl::UpdateRecordAssignee(u"", u"not a uri", Url(), informer_);
    KIVOHPRMSyncFilterImpl::UpdateRecordACL(u"", u"not a uri", Url(), informer_);
    EXPECT_TRUE(service_.Requests().empty());
}

// A failed post throws an hresult_exception E_FAIL with "ErrorCode: Message" when the reply is a
// JSON ResponseStatus, and otherwise a bare E_FAIL HRESULT. Either way the log line names the
// record and the reply body.
TEST_F(RecordMetadataTest, AFailedPostThrowsTheHprmErrorOrTheBareHresult) {
    const std::string uri = std::to_string(sample_.document);
    const auto assignee = [&] {
        KIVOHPRMSyncFilterImpl::UpdateRecordAssignee(u"Pat", CStdStr(uri), Url(), informer_);
    };
    const auto acl = [&] {
        KIVOHPRMSyncFilterImpl::UpdateRecordACL(u"{}", CStdStr(uri), Url(), informer_);
    };
    const std::string kErrorBody = R"({"ResponseStatus":{"ErrorCode":"E1","Message":"Bad"}})";
    const struct {
        const char* name;
        std::function<void()> post;
        std::string line;
        FakeFailure failure;
        const char* text;  // null: a bare HRESULT
    } cases[] = {
        {"assignee, HPRM error", assignee, "Failed to update record assignee for record: ",
         FakeFailure{.status = 400, .body = kErrorBody, .contentType = "application/json"},
         "E1: Bad"},
        {"acl, HPRM error", acl, "Failed to update record acl for record: ",
         FakeFailure{.status = 500, .body = kErrorBody, .contentType = "application/json"},
         "E1: Bad"},
        {"assignee, plain error", assignee, "Failed to update record assignee for record: ",
         FakeFailure{.status = 500, .body = "nope", .contentType = "text/plain"}, nullptr},
        {"acl, plain error", acl, "Failed to update record acl for record: ",
         FakeFailure{.status = 500, .body = "nope", .contentType = "text/plain"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture log;
        service_.Fail("PostRecord", c.failure);
        try {
            c.post();
            // Reached only when the post did not throw.
            ADD_FAILURE() << "no exception";
        } catch (const hresult_exception& error) {
            EXPECT_NE(c.text, nullptr);
            EXPECT_EQ(error.hr(), E_FAIL);
            // The guard keeps EXPECT_STREQ from reading a null text after the check above has
            // already failed.
            EXPECT_STREQ(error.what(), c.text ? c.text : "");
        } catch (HRESULT hr) {
            EXPECT_EQ(c.text, nullptr);
            EXPECT_EQ(hr, E_FAIL);
        }
        // The log line joins the fixed message, the record uri, " Response:" and the reply body.
        EXPECT_TRUE(log.Contains(c.line + uri + " Response:" + c.failure.body));
    }
}

}  // namespace
