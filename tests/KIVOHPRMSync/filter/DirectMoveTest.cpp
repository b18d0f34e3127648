/*
 * Tests the filter's direct move of a document between two container records of the fake service.
 * It covers the host's question whether a copy or move may be made directly, the tab-separated
 * text that describes an allowed move, and the move itself, which posts the new container and
 * rewrites the item map. The fixture seeds two containers and a document filed in the first. It
 * sets the folder location on the source and destination maps and the file id on the item map.
 * Each test then asks or moves through the filter and checks the requests sent to the fake, the
 * fake's model, the item's writes and the log. A refused case must send nothing and leave the
 * document in "From".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/CodePage.h"
#include "tests/support/HostCallHelpers.h"
#include "tests/support/HprmFilterTest.h"

namespace {

using fakeservice::FakeRecord;
using testsupport::BstrOut;
using testsupport::HostMap;
using testsupport::MapOp;
using testsupport::TestHprmFilter;

// Converts the UTF-8 text of the fake and the cases to the UTF-16 strings that the host maps and
// the filter take.
std::u16string U16(const std::string& text) {
    return platform::Utf8ToUtf16(text);
}

// Two container records of the fake, a document in the first, and the folder and item maps of
// the host for them.
class DirectMoveTest : public testsupport::HprmFilterTest {
protected:
    // Uris are kept as decimal text, since locations, file ids and request bodies carry them as
    // text; the document's container is the "From" uri parsed back with stoll.
    DirectMoveTest() {
        auto model = service_.Model();
        from_ = std::to_string(model->AddRecord({.title = "From", .isContainer = true}).uri);
        to_ = std::to_string(model->AddRecord({.title = "To", .isContainer = true}).uri);
        const FakeRecord& document =
            model->AddRecord({.title = "Minutes", .container = std::stoll(from_)});
        document_ = std::to_string(document.uri);
        source_->SetStr(u"Quellix.FolderLocation", Location(from_));
        destination_->SetStr(u"Quellix.FolderLocation", Location(to_));
        item_->SetStr(u"Quellix.FromServerFileId", U16(document_));
    }

    // A folder location is the service's base URL, ";" and the target; a container uri "5" gives
    // base + ";5".
    std::u16string Location(const std::string& target) const {
        return U16(service_.BaseUrl() + ";" + target);
    }

    // Asks with the fixture's maps; `text` comes back as the answer's last field, as the six-field
    // test shows with "label".
    HRESULT Ask(VARIANT_BOOL isMove, BstrOut& answer, const char16_t* text = u"label") {
        return Filter().raw_GetSourceForCopyOrMoveMessageIfAllowed(
            isMove, source_, destination_, 0, 0, item_, _bstr_t(text), &answer.value);
    }

    // `action` is the source action id, the text that an allowed question's answer carries as its
    // third field.
    HRESULT Move(const std::u16string& action) {
        return Filter().raw_DoMessageMove(item_, destination_, _bstr_t(action.c_str()), 0);
    }

    // Exactly two lines, the source location and the document's uri; a third line or a missing one
    // is refused, as MovesThatCannotBeMadeSendNothing shows.
    std::u16string Action() const { return Location(from_) + u"\n" + U16(document_); }

    // Read from the fake's model, so it shows whether the server side of a move took place.
    std::int64_t ContainerOfDocument() {
        return service_.Model()->records.at(std::stoll(document_)).container;
    }

    std::string from_;
    std::string to_;
    std::string document_;
    HostMap source_;
    HostMap destination_;
    HostMap item_;
};

// The fields are two fixed list placeholders, the action id, the hash of the uri, the uri again
// and the caller's text; giving this answer sends no request.
TEST_F(DirectMoveTest, AMoveBetweenContainersIsDescribedInSixFields) {
    BstrOut answer;
    EXPECT_EQ(Ask(VARIANT_TRUE, answer), S_OK);
    const std::u16string uri = U16(document_);
    EXPECT_EQ(answer.Text(), u"DummySPListId\tSPListName\t" + Location(from_) + u"\n" + uri +
                                 u"\t" + TestHprmFilter::GetStringHash(uri) + u"\t" + uri +
                                 u"\tlabel");
    EXPECT_TRUE(service_.Requests().empty());
}

// Each case changes one thing from the allowed move. Only a move between containers of the same
// service passes, with the URL compared regardless of letter case. Any other case still answers
// S_OK, but with the prevent text.
TEST_F(DirectMoveTest, WhatIsMovedDirectly) {
    const std::string base = service_.BaseUrl();
    std::string upper = base;
    // The same URL with its first four characters as "HTTP", so this case differs from the base
    // only in letter case.
    upper.replace(0, 4, "HTTP");
    const struct {
        const char* name;
        VARIANT_BOOL isMove;
        std::string source;  // empty: the container "From"
        std::string destination;
        std::u16string fileId;
        bool allowed;
    } cases[] = {
        {"move between containers", VARIANT_TRUE, "", "", u"", true},
        {"copy", VARIANT_FALSE, "", "", u"", false},
        {"service URL in other letter case", VARIANT_TRUE, "", upper + ";5", u"", true},
        {"another service", VARIANT_TRUE, "", "http://other.example/svc;5", u"", false},
        {"out of a classification", VARIANT_TRUE, base + ";classification=7", "", u"", false},
        {"into a classification", VARIANT_TRUE, "", base + ";classification=7", u"", false},
        {"out of the record favourites", VARIANT_TRUE, base + ";RecordFavorites", "", u"", false},
        {"into the classification favourites", VARIANT_TRUE, "",
         base + ";classification=ClassificationFavorites", u"", false},
        {"no service URL", VARIANT_TRUE, ";5", ";6", u"", false},
        {"no file id", VARIANT_TRUE, "", "", u"-", false},
        {"a file id that is not a uri", VARIANT_TRUE, "", "", u"12 or 1=1", false},
    };
    // Fresh maps for each case, so that a location or file id from one case cannot reach the next.
    for (const auto& c : cases) {
        HostMap source;
        HostMap destination;
        HostMap item;
        source->SetStr(u"Quellix.FolderLocation",
                       c.source.empty() ? Location(from_) : U16(c.source));
        destination->SetStr(u"Quellix.FolderLocation",
                            c.destination.empty() ? Location(to_) : U16(c.destination));
        // "-" marks a case with no file id at all; an empty fileId stands for the document's uri.
        if (c.fileId != u"-") {
            item->SetStr(u"Quellix.FromServerFileId", c.fileId.empty() ? U16(document_) : c.fileId);
        }
        BstrOut answer;
        // A null text is passed here, so the sixth field of every allowed answer is empty.
        EXPECT_EQ(Filter().raw_GetSourceForCopyOrMoveMessageIfAllowed(
                      c.isMove, source, destination, 0, 0, item, nullptr, &answer.value),
                  S_OK)
            << c.name;
        const std::u16string text = answer.Text().value_or(u"");
        if (c.allowed) {
            EXPECT_TRUE(text.starts_with(u"DummySPListId\t")) << c.name;
            EXPECT_TRUE(text.ends_with(u"\t")) << c.name << ": a null text leaves field 6 empty";
        } else {
            EXPECT_EQ(text, u"CORVANE_PREVENT_MOVE_COPY") << c.name;
        }
    }
}

// Unlike the refusals above, a missing location fails the call itself, and no answer text is
// returned.
TEST_F(DirectMoveTest, AFolderWithoutLocationFailsTheQuestion) {
    destination_->Remove(u"Quellix.FolderLocation");
    BstrOut answer;
    EXPECT_EQ(Ask(VARIANT_TRUE, answer), E_INVALIDARG);
    EXPECT_EQ(answer.value, nullptr);
}

TEST_F(DirectMoveTest, TheMoveSetsTheContainerAndRewritesTheItem) {
    // Drops the calls the fixture made when it set the file id, so Writes sees only the move's own
    // writes.
    item_->ClearCalls();
    EXPECT_EQ(Move(Action()), S_OK);

    const auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/HPRMServiceAPI/Record?format=json");
    // The body names only the new container and the record's uri, both as decimal text.
    EXPECT_EQ(requests[0].body,
              "{\"RecordContainer\" : \"" + to_ + "\", \"Uri\" : \"" + document_ + "\"}");
    EXPECT_NE(requests[0].Header("Content-Type").find("application/json"), std::string::npos);
    EXPECT_EQ(ContainerOfDocument(), std::stoll(to_));

    const std::string hash = platform::Utf16ToUtf8(TestHprmFilter::GetStringHash(U16(document_)));
    // The writes come in this order: the sync issue type and message are cleared, the UniqueId
    // becomes the hash of the uri, and the server version is reset to 0.
    EXPECT_EQ(testsupport::Writes(item_),
              (std::vector<std::string>{"put_ItemStr Quellix.SyncIssueType=(null)",
                                        "put_ItemStr Quellix.SyncIssueMessage=(null)",
                                        "put_ItemStr UniqueId=" + hash,
                                        "put_ItemStr Quellix.FromServerVersion=0"}));
}

// A container uri the fake does not know is refused by the service. The refusal's text reaches the
// log, the document stays in "From", and the item gets no UniqueId.
TEST_F(DirectMoveTest, AServerRefusalReachesTheHostWithItsText) {
    destination_->SetStr(u"Quellix.FolderLocation", Location("99999999999"));
    EXPECT_EQ(Move(Action()), E_FAIL);
    EXPECT_TRUE(log_.Contains(document_ + " Response:"));
    EXPECT_TRUE(
        log_.Contains("Caught hresult_exception at interface - 80004005 - ApplicationException: "
                      "Unable to find container record"));
    EXPECT_EQ(ContainerOfDocument(), std::stoll(from_));
    EXPECT_FALSE(item_->Has(u"UniqueId"));
}

// Each bad action or destination is refused before any request. The uri checks answer
// E_INVALIDARG, the rest E_FAIL, and each case logs its own line.
TEST_F(DirectMoveTest, MovesThatCannotBeMadeSendNothing) {
    const std::string base = service_.BaseUrl();
    const struct {
        const char* name;
        std::u16string action;
        std::string destination;  // "-": none; empty: the container "To"
        HRESULT expected;
        const char* line;
    } cases[] = {
        {"two line feeds", Action() + u"\n", "", E_FAIL, "Unexpected format for sourceActionId: "},
        {"one line", U16(document_), "", E_FAIL, "Unexpected format for sourceActionId: "},
        {"a uri that is not a decimal", Location(from_) + u"\n5 or 1=1", "", E_INVALIDARG,
         "Invalid uri text"},
        {"no destination", Action(), "-", E_FAIL,
         "RepositoryFolderLocationPropName of folder is empty"},
        {"a classification", Action(), base + ";classification=" + to_, E_FAIL,
         "is not a container of this repository"},
        {"the favourites", Action(), base + ";RecordFavorites", E_FAIL,
         "is not a container of this repository"},
        {"another service", Action(), "http://other.example/svc;" + to_, E_FAIL,
         "is not a container of this repository"},
        {"a destination that is not a uri", Action(), base + ";" + to_ + "&x=1", E_INVALIDARG,
         "Invalid uri text"},
        // The source, as the text names it, is held to the same rule.
        {"a source classification", U16(base + ";classification=" + from_ + "\n" + document_), "",
         E_FAIL, "the source is not a container of this repository"},
        {"a source favourites list", U16(base + ";RecordFavorites\n" + document_), "", E_FAIL,
         "the source is not a container of this repository"},
        {"a source of another service", U16("http://other.example/svc;" + from_ + "\n" + document_),
         "", E_FAIL, "the source is not a container of this repository"},
    };
    for (const auto& c : cases) {
        HostMap destination;
        if (c.destination != "-") {
            destination->SetStr(u"Quellix.FolderLocation",
                                c.destination.empty() ? Location(to_) : U16(c.destination));
        }
        EXPECT_EQ(Filter().raw_DoMessageMove(item_, destination, _bstr_t(c.action.c_str()), 0),
                  c.expected)
            << c.name;
        EXPECT_TRUE(log_.Contains(c.line)) << c.name;
    }
    // Checked once after all cases, so no case sent any request and the document was never moved.
    EXPECT_TRUE(service_.Requests().empty());
    EXPECT_EQ(ContainerOfDocument(), std::stoll(from_));
}

// The sync issue is cleared before the request is sent: that write's failure is answered as it
// stands and nothing reaches the service.
TEST_F(DirectMoveTest, AFailedClearingOfTheSyncIssueEndsTheMove) {
    item_->Fail(MapOp::PutItemStr, u"Quellix.SyncIssueType", E_ACCESSDENIED);
    EXPECT_EQ(Move(Action()), E_ACCESSDENIED);
    EXPECT_TRUE(log_.Contains("KIVOHPRMSyncFilterImpl::raw_DoMessageMoveUnexpected return: "));
    EXPECT_TRUE(service_.Requests().empty());
}

TEST_F(DirectMoveTest, TheDisplayTextIsEmpty) {
    BstrOut text;
    // The display text is asked with zero arguments and is empty but present.
    EXPECT_EQ(Filter().raw_GetMoveDisplayText(0, 0, &text.value), S_OK);
    EXPECT_EQ(text.Text(), u"");
}

// With direct moves switched off in the settings, both questions answer S_OK with an empty text.
// The trace is written once, not once per question.
TEST_F(DirectMoveTest, DirectMovesCanBeSwitchedOff) {
    WriteSettings({"\"HPRMSync.DoDirectCopyMove\"=dword:00000000"});
    BstrOut first;
    BstrOut second;
    EXPECT_EQ(Ask(VARIANT_TRUE, first), S_OK);
    EXPECT_EQ(Ask(VARIANT_TRUE, second), S_OK);
    EXPECT_EQ(first.Text(), u"");
    EXPECT_EQ(second.Text(), u"");
    int traces = 0;
    for (const auto& line : log_.Lines()) {
        traces += line.text.find("HPRM DirectcopyMove is not supported.") != std::string::npos;
    }
    EXPECT_EQ(traces, 1);
}

}  // namespace
