/*
 * Tests the refresh of a single item from its record. The fixture adds a document record
 * "Minutes", sets its checked-out location to a person named Alice Archer, and stores the record's
 * uri on a test property map under Quellix.FromServerFileId. Each test then runs the refresh,
 * either through the host entry point or with an explicit uri. Assertions read the map's recorded
 * calls and values and the fake service's requests. They cover the order of writes, the one uri
 * search sent, inherited permission masks, message records, and which failures stop the refresh
 * and which are passed over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KIVOCommon/filter/LSSyncHelper.h"
#include "platform/text/CodePage.h"
#include "tests/support/HprmListingTest.h"
#include "tests/support/PermissionMasks.h"

namespace {

using testsupport::kFullMask;
using testsupport::kReadOnlyMask;

using fakeservice::FakeFailure;
using fakeservice::FakeServiceRequest;
using testsupport::MapOp;
using testsupport::TestPropertyMap;
using Line = TestPropertyMap::Line;

class RefreshTest : public testsupport::HprmListingTest {
protected:
    RefreshTest() {
        document_ = AddDocument(container_, "Minutes", "2024-04-05T10:00:00Z");
        {
            // Scoped so the model handle ends before the item is written.
            auto model = service_.Model();
            model->records.at(document_).properties["RecordCheckedOutTo"] =
                fakeservice::JsonReference("Location", sample_.person, "Alice Archer");
        }
        item_->SetStr(u"Quellix.FromServerFileId", Uri(document_));
    }
    // item_ comes from TestPropertyMap::Create and is released once here.
    ~RefreshTest() override { item_->Release(); }

    // The refresh as the host asks for it: the framework finds the item's stored id.
    HRESULT Refresh() { return Filter().raw_RetrieveIndividualItemToPathProperties(item_); }

    // The item's calls without their values, a run of "HPRM-" writes shown as one.
    std::vector<std::string> CallNames() const {
        std::vector<std::string> names;
        for (const std::string& call : item_->Calls()) {
            // Cuts each call at its first '=', so a write is named without its value; a read has
            // no '=' and stays whole.
            std::string name = call.substr(0, call.find('='));
            // Consecutive HPRM- writes become one entry, so the expected list holds however many
            // record properties the fake returns; HPRM- writes split by another call stay separate
            // entries.
            if (name.starts_with("put_ItemStr HPRM-")) {
                name = "put_ItemStr HPRM-*";
                if (!names.empty() && names.back() == name) {
                    continue;
                }
            }
            names.push_back(name);
        }
        return names;
    }
    std::u16string Str(const char16_t* name) const { return item_->Str(name).value_or(u"(none)"); }
    static DATE LocalDate(const char16_t* utc) {
        _variant_t date;
        EXPECT_TRUE(LSSyncHelper::UtcTextToLocalVariant(true, date, utc));
        return date.date;
    }

    std::int64_t document_ = 0;
    TestPropertyMap* item_ = TestPropertyMap::Create();
};

TEST_F(RefreshTest, TheRecordIsWrittenOntoTheItemThenItsFullPropertySet) {
    EXPECT_EQ(Refresh(), S_OK);

    // The id is read twice: first by the framework to find the record, then again before the full
    // property set, whose first write repeats the modified date.
    const std::vector<std::string> expected = {
        // The framework finds the stored id.
        "get_ItemStr Quellix.FromServerFileName",
        "get_ItemExists Quellix.FromServerFileId",
        "get_ItemStr Quellix.FromServerFileId",
        "put_ItemStr Quellix.FromServerFileUrl",
        "put_ItemStr ows-PermMask",
        "put_ItemDate RemoteFileLastModified",
        "put_ItemStr ows-CheckoutUser",
        "put_ItemStr Extension",
        "put_ItemStr Quellix.FormRegionClass",
        "put_ItemStr HPRM-*",
        "get_ItemStr Quellix.FromServerFileId",
        // The full property set.
        "put_ItemDate RemoteFileLastModified",
        "put_ItemStr Quellix.FromServerFileId",
        "put_ItemDate 0x0e060040",
        "put_ItemStrArray",
    };
    EXPECT_EQ(CallNames(), expected);
    const std::u16string url = u"https://records.example/" + Uri(document_);
    EXPECT_EQ(Str(u"Quellix.FromServerFileUrl"), url);
    EXPECT_EQ(Str(u"ows-PermMask"), kFullMask);
    EXPECT_EQ(Str(u"ows-CheckoutUser"), u"Alice Archer");
    EXPECT_EQ(Str(u"Extension"), u"docx");
    EXPECT_EQ(Str(u"Quellix.FormRegionClass"),
              u"IPM.Post.KIVO.Doc.SharePoint.docx." + Uri(sample_.documentType));
    EXPECT_EQ(Str(u"HPRM-RecordTitle"), u"Minutes");
    EXPECT_EQ(Str(u"HPRM-RecordCheckedOutTo"), u"Alice Archer");
    EXPECT_EQ(item_->Date(u"RemoteFileLastModified"), LocalDate(u"2024-04-05T10:00:00Z"));
    EXPECT_EQ(item_->Date(u"0x0e060040"), LocalDate(u"2024-04-05T10:00:00Z"));

    // The checked-out user is shown as the sender; no recipients, no content hash.
    const std::vector<Line>& lines = item_->StrArrayLines();
    // Takes up to the first five lines; min keeps a shorter array from running past its end, so
    // the comparison fails instead.
    const std::vector<Line> head(lines.begin(), lines.begin() + std::min<size_t>(lines.size(), 5));
    EXPECT_EQ(head, (std::vector<Line>{{u"Quellix.FromServerFileName", u"Minutes.docx"},
                                       {u"Quellix.FromServerFileUrl", url},
                                       {u"0x0c1a001f", u"Alice Archer"},
                                       {u"0x0042001f", u"Alice Archer"},
                                       {u"ows-PermMask", kFullMask}}));
    // The record number may sit anywhere in the array.
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), Line{u"HPRM-RecordNumber", u"D-Minutes"}) !=
                lines.end());
    for (const Line& line : lines) {
        EXPECT_TRUE(line.first != u"0x0e04001f" && line.first != u"Quellix.FromServerETag" &&
                    line.first != u"fromUser" && line.first != u"Document ID Value")
            << platform::Utf16ToUtf8(line.first);
    }
}

// Even with inherited permissions and stream search on, exactly one SearchRecords request goes
// out, asking for the command ids and carrying no paging parameters.
TEST_F(RefreshTest, TheSearchAlwaysAsksTheRecordEndpointForTheRecordsOwnCommandIds) {
    WriteSettings({"\"HPRMSync.InheritDocPermFromFolder\"=dword:00000001",
                   "\"HPRMSync.StreamSearch\"=dword:00000001"});
    EXPECT_EQ(Refresh(), S_OK);
    const std::vector<FakeServiceRequest> requests = service_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const FakeServiceRequest& sent = requests[0];
    EXPECT_EQ(sent.endpoint, "SearchRecords");
    // The equals sign reaches the server escaped once.
    const std::string uri = std::to_string(document_);
    // The raw target holds uri%3D and Query decodes it back to uri=<n>; a second escape would show
    // as %253D.
    EXPECT_TRUE(sent.target.starts_with("/HPRMServiceAPI/Record?q=uri%3D" + uri + "&"))
        << sent.target;
    EXPECT_EQ(sent.Query("q"), "uri=" + uri);
    EXPECT_EQ(sent.Query("cid_SelectedIds"), "RecCheckOut,RecCheckIn,Remove,DropFile");
    EXPECT_FALSE(sent.HasQuery("start"));
    EXPECT_FALSE(sent.HasQuery("pageSize"));
}

// With inherited permissions a record without command ids takes those of the folder listed
// last; the refresh asked for the record's own, so none means read-only.
TEST_F(RefreshTest, ARecordWithoutCommandIdsIsReadOnlyWhateverFolderWasListed) {
    WriteSettings({"\"HPRMSync.InheritDocPermFromFolder\"=dword:00000001"});
    {
        auto model = service_.Model();
        // Clearing the granted commands leaves the record with none of its own.
        model->records.at(document_).grantedCommands.clear();
    }
    List();
    EXPECT_EQ(Filter()._listing.childPermMasks.at(Uri(document_)),
              kFullMask);  // the listing inherits

    EXPECT_EQ(Refresh(), S_OK);
    EXPECT_EQ(Str(u"ows-PermMask"), kReadOnlyMask);
}

TEST_F(RefreshTest, AMessageRecordKeepsItsOwnHeadersAndANoteClass) {
    // The "MSG" extension gives the lower-case name Mail.msg and the .msg part of the class.
    const std::int64_t mail = AddDocument(container_, "Mail", "2024-04-04T10:00:00Z", "MSG");
    item_->SetStr(u"Quellix.FromServerFileId", Uri(mail));
    // The stored class IPM.Note replaces IPM.Post as the class prefix, and no 0x0e060040 date is
    // written for this record.
    item_->SetStr(u"0x001a001f", u"IPM.Note");
    EXPECT_EQ(Refresh(), S_OK);
    EXPECT_EQ(Str(u"Quellix.FormRegionClass"),
              u"IPM.Note.KIVO.Doc.SharePoint.msg." + Uri(sample_.documentType));
    EXPECT_EQ(Str(u"ows-PermMask"), kFullMask);
    EXPECT_FALSE(item_->Has(u"0x0e060040"));
    EXPECT_EQ(item_->StrArrayLines().front(), (Line{u"Quellix.FromServerFileName", u"Mail.msg"}));
}

TEST_F(RefreshTest, ASearchWithoutExactlyOneRecordChangesNothing) {
    // Three replies: no results, two results, and a body with no Results member. Each is expected
    // to leave the item with reads only while the refresh still answers S_OK.
    for (const char* body : {R"({"Results":[]})", R"({"Results":[{"Uri":1},{"Uri":2}]})",
                             R"({"HasMoreItems":false})"}) {
        SCOPED_TRACE(body);
        // Otherwise calls from the previous body would be checked again.
        item_->ClearCalls();
        service_.Fail("SearchRecords", FakeFailure{.status = 200, .body = body});
        EXPECT_EQ(Refresh(), S_OK);
        for (const std::string& call : item_->Calls()) {
            EXPECT_TRUE(call.starts_with("get_")) << call;
        }
    }
}

TEST_F(RefreshTest, AnUnreadableStoredIdFailsAfterTheRecordsProperties) {
    item_->Fail(MapOp::GetItemStr, u"Quellix.FromServerFileId", E_ACCESSDENIED);
    // Called with the uri directly, so the failing read is the one after the record properties.
    // Those are already on the item, the call answers E_FAIL, and the string array is never
    // written.
    EXPECT_EQ(Filter().RetrieveIndividualItemToPathProperties(Uri(document_), item_), E_FAIL);
    EXPECT_TRUE(log_.Contains("Error getting stored remote file id"));
    EXPECT_EQ(Str(u"HPRM-RecordTitle"), u"Minutes");
    EXPECT_EQ(Str(u"ows-PermMask"), kFullMask);
    EXPECT_EQ(item_->StrArrayCalls(), 0);
}

TEST_F(RefreshTest, FailedWritesOfTheDateExtensionAndClassArePassedOver) {
    // Failing writes of the url, mask, check-out user or an HPRM- property end the refresh with
    // E_ACCESSDENIED before the string array. Failing date, extension or class writes are logged,
    // and the refresh goes on to one string-array write and S_OK.
    const struct {
        const char* name;
        MapOp op;
        const char16_t* property;
        HRESULT expected;
    } cases[] = {
        {"url", MapOp::PutItemStr, u"Quellix.FromServerFileUrl", E_ACCESSDENIED},
        {"mask", MapOp::PutItemStr, u"ows-PermMask", E_ACCESSDENIED},
        {"check-out user", MapOp::PutItemStr, u"ows-CheckoutUser", E_ACCESSDENIED},
        {"a record property", MapOp::PutItemStr, u"HPRM-RecordTitle", E_ACCESSDENIED},
        {"date", MapOp::PutItemDate, u"RemoteFileLastModified", S_OK},
        {"extension", MapOp::PutItemStr, u"Extension", S_OK},
        {"class", MapOp::PutItemStr, u"Quellix.FormRegionClass", S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh map per case, so one case's injected failure and calls do not reach the next.
        TestPropertyMap* item = TestPropertyMap::Create();
        item->SetStr(u"Quellix.FromServerFileId", Uri(document_));
        item->Fail(c.op, c.property, E_ACCESSDENIED);
        EXPECT_EQ(Filter().raw_RetrieveIndividualItemToPathProperties(item), c.expected);
        EXPECT_EQ(item->StrArrayCalls(), c.expected == S_OK ? 1 : 0);
        item->Release();
    }
    EXPECT_TRUE(log_.Contains("Failed to set property on property map"));
}

TEST_F(RefreshTest, AFailedSearchOrAnIdThatIsNoUriFails) {
    service_.Fail("SearchRecords", FakeFailure{.status = 500, .body = "down"});
    EXPECT_EQ(Refresh(), E_FAIL);
    // A query term of its own would change the search.
    item_->SetStr(u"Quellix.FromServerFileId", u"5 or favorite");
    // The refused id is caught before any request: the count stays at the one failed search, and
    // neither refresh writes the string array.
    EXPECT_EQ(Refresh(), E_INVALIDARG);
    EXPECT_TRUE(log_.Contains("Invalid uri text: \"5 or favorite\""));
    EXPECT_EQ(service_.Requests().size(), 1u);
    EXPECT_EQ(item_->StrArrayCalls(), 0);
}

}  // namespace
