/*
 * Checks the link file text that the filter builds from a repository map and an item map, along
 * with the document id, the document version and the extensions pointer it reads back. The fixture
 * stores database info as "45-Records" and the item's uri, URL, title and revision. `Expected`
 * then rebuilds the whole text. The tests cover missing values, names made from titles and cut to
 * 255 UTF-8 bytes, line breaks in values, a uri that is not a decimal, and the references held on
 * the extensions pointer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/text/CodePage.h"
#include "tests/support/HostCallHelpers.h"
#include "tests/support/HprmFilterTest.h"

namespace {

using testsupport::BstrOut;
using testsupport::HostMap;
using testsupport::TestPropertyMap;

// The uri in the URL needs more than 32 bits.
constexpr const char16_t* kUrl = u"http://records.example/record/4294967297";

class SendLinkTest : public testsupport::HprmFilterTest {
protected:
    SendLinkTest() {
        repository_->SetStr(u"HPRMDatabaseInfo", u"45-Records");
        item_->SetStr(u"HPRM-Uri", u"4294967297");
        item_->SetStr(u"HPRM-Url", kUrl);
        item_->SetStr(u"HPRM-RecordTitle", u"Budget 2024");
        item_->SetStr(u"HPRM-RecordRevisionNumber", u"3");
    }

    HRESULT CreateLink() {
        return Filter().raw_CreateSendLinkFiletext(repository_, 0, item_, &text_.value,
                                                   &name_.value);
    }

    // DB is the text before the first dash and DBName everything after it. The URL appears both in
    // the header and in the item's section, and lines are joined with `\n` only.
    static std::u16string Expected(const std::u16string& dbName) {
        const std::u16string url = kUrl;
        return u"[TRIM Context Reference]\nDB=45\nDBName=" + dbName +
               u"\nType=6\nTypeName=Record\nItems=1\nURL=" + url +
               u"\n[Item1]\nURI=4294967297\nURL=" + url;
    }

    HostMap repository_;
    HostMap item_;
    BstrOut text_;
    BstrOut name_;
};

// The name is the title plus ".tr5", and building the link sends no service request.
TEST_F(SendLinkTest, TheLinkFileOfAListedRecord) {
    EXPECT_EQ(CreateLink(), S_OK);
    EXPECT_EQ(text_.Text(), Expected(u"Records"));
    EXPECT_EQ(name_.Text(), u"Budget 2024.tr5");
    EXPECT_TRUE(service_.Requests().empty());
}

// Only the first dash splits the value, so later dashes stay in the name.
TEST_F(SendLinkTest, ADatabaseNameMayHoldADash) {
    repository_->SetStr(u"HPRMDatabaseInfo", u"45-Records-Main");
    EXPECT_EQ(CreateLink(), S_OK);
    EXPECT_EQ(text_.Text(), Expected(u"Records-Main"));
}

TEST_F(SendLinkTest, EachMissingValueFailsTheLinkAndWritesNothing) {
    const struct {
        const char16_t* name;
        bool onRepository;
        const char* line;
    } cases[] = {
        {u"HPRMDatabaseInfo", true, "could not get dbinfo"},
        {u"HPRM-Uri", false, "could not find item info"},
        {u"HPRM-Url", false, "could not find item info"},
        {u"HPRM-RecordTitle", false, "could not find item info"},
    };
    // Fresh maps per case, each missing one value. The call gives E_FAIL, leaves both out strings
    // null, and logs its own line.
    for (const auto& c : cases) {
        HostMap repository;
        HostMap item;
        repository->SetStr(u"HPRMDatabaseInfo", u"45-Records");
        item->SetStr(u"HPRM-Uri", u"4294967297");
        item->SetStr(u"HPRM-Url", kUrl);
        item->SetStr(u"HPRM-RecordTitle", u"Budget 2024");
        (c.onRepository ? repository : item)->Remove(c.name);
        BstrOut text;
        BstrOut name;
        EXPECT_EQ(
            Filter().raw_CreateSendLinkFiletext(repository, 0, item, &text.value, &name.value),
            E_FAIL)
            << platform::Utf16ToUtf8(c.name);
        EXPECT_EQ(text.value, nullptr);
        EXPECT_EQ(name.value, nullptr);
        EXPECT_TRUE(log_.Contains(c.line)) << c.line;
    }
}

// For "../x" the slash becomes a space and "Untitled" is put in front. Colons, angle brackets, the
// question mark and each of CR and LF become spaces, and none is left at the end.
TEST_F(SendLinkTest, TheFileNameIsAValidNameOfTheTitle) {
    const struct {
        const char16_t* title;
        const char16_t* name;
    } cases[] = {
        {u"a/b", u"a b.tr5"},
        {u"../x", u"Untitled.. x.tr5"},
        {u"Minutes: 3 <draft>?", u"Minutes  3  draft.tr5"},
        {u"two\r\nlines", u"two  lines.tr5"},
    };
    for (const auto& c : cases) {
        item_->SetStr(u"HPRM-RecordTitle", c.title);
        BstrOut text;
        BstrOut name;
        EXPECT_EQ(
            Filter().raw_CreateSendLinkFiletext(repository_, 0, item_, &text.value, &name.value),
            S_OK);
        EXPECT_EQ(name.Text(), c.name) << platform::Utf16ToUtf8(c.title);
    }
}

// A file name takes at most 255 bytes of UTF-8: a longer title is cut, in whole characters.
TEST_F(SendLinkTest, ALongTitleIsCutToAFileNameThatFits) {
    const std::u16string e = u"\u00e9";          // 2 bytes
    const std::u16string smile = u"\U0001F600";  // 4 bytes, two units
    const auto times = [](const std::u16string& text, int count) {
        std::u16string repeated;
        for (int i = 0; i < count; ++i) {
            repeated += text;
        }
        return repeated;
    };
    // The name plus ".tr5" must fit 255 bytes, so the title keeps at most 251. 250 "a" and "é"
    // make 252, so the "é" goes. 126 "é" make 252, leaving 125. 63 smiles make 252, leaving 62
    // (248 bytes). 249 "a" and a smile make 253, so the smile goes.
    const struct {
        std::u16string title;
        std::u16string kept;
    } cases[] = {
        {times(u"a", 251), times(u"a", 251)},     {times(u"a", 300), times(u"a", 251)},
        {times(u"a", 250) + e, times(u"a", 250)}, {times(e, 126), times(e, 125)},
        {times(smile, 63), times(smile, 62)},     {times(u"a", 249) + smile, times(u"a", 249)},
    };
    for (const auto& c : cases) {
        item_->SetStr(u"HPRM-RecordTitle", c.title.c_str());
        BstrOut text;
        BstrOut name;
        ASSERT_EQ(
            Filter().raw_CreateSendLinkFiletext(repository_, 0, item_, &text.value, &name.value),
            S_OK);
        EXPECT_EQ(name.Text(), c.kept + u".tr5") << c.title.size();
        EXPECT_LE(platform::Utf16ToUtf8(*name.Text()).size(), 255u);
    }
}

// The nine `\n` are the header's own lines. The break in "Rec\nords" is removed, not replaced, and
// the URL's injected text stays on its one URL line.
TEST_F(SendLinkTest, LineBreaksCannotAddLinesToTheFile) {
    repository_->SetStr(u"HPRMDatabaseInfo", u"45-Rec\nords");
    item_->SetStr(u"HPRM-Url", u"http://records.example/x\r\n[Item1]\r\nURI=1");
    EXPECT_EQ(CreateLink(), S_OK);
    const std::u16string text = text_.Text().value_or(u"");
    EXPECT_EQ(std::count(text.begin(), text.end(), u'\n'), 9);
    EXPECT_EQ(std::count(text.begin(), text.end(), u'\r'), 0);
    EXPECT_NE(text.find(u"DBName=Records\n"), std::u16string::npos);
    EXPECT_NE(text.find(u"\nURL=http://records.example/x[Item1]URI=1\n[Item1]\n"),
              std::u16string::npos);
}

// A uri with a line break is refused before any text is written.
TEST_F(SendLinkTest, AUriThatIsNotADecimalIsRefused) {
    item_->SetStr(u"HPRM-Uri", u"12\n[Item2]");
    EXPECT_EQ(CreateLink(), E_INVALIDARG);
    EXPECT_EQ(text_.value, nullptr);
    EXPECT_TRUE(log_.Contains("Invalid uri text"));
}

// The id comes from HPRM-Uri and the version from the revision number. A map never listed still
// gives S_OK, with an empty or null text.
TEST_F(SendLinkTest, DocumentIdAndVersionComeFromTheItem) {
    BstrOut id;
    BstrOut version;
    EXPECT_EQ(Filter().raw_GetDocumentId(item_, &id.value), S_OK);
    EXPECT_EQ(Filter().raw_GetDocumentVersion(item_, &version.value), S_OK);
    EXPECT_EQ(id.Text().value_or(u"?"), u"4294967297");
    EXPECT_EQ(version.Text().value_or(u"?"), u"3");

    HostMap neverListed;
    BstrOut noId;
    BstrOut noVersion;
    EXPECT_EQ(Filter().raw_GetDocumentId(neverListed, &noId.value), S_OK);
    EXPECT_EQ(Filter().raw_GetDocumentVersion(neverListed, &noVersion.value), S_OK);
    EXPECT_EQ(noId.Text().value_or(u""), u"");
    EXPECT_EQ(noVersion.Text().value_or(u""), u"");
}

// Putting the same pointer twice keeps a single reference. Each get adds one for the caller, a
// null out pointer is accepted, and putting null releases the filter's reference so that a later
// get hands back null.
TEST_F(SendLinkTest, TheExtensionsPointerIsKeptOnceAndHandedBack) {
    TestPropertyMap* pointer = TestPropertyMap::Create();
    IUnknown* unknown = static_cast<ILSPropertyMap*>(pointer);
    EXPECT_EQ(Filter().put_pExtensionsCalls(unknown), S_OK);
    EXPECT_EQ(Filter().put_pExtensionsCalls(unknown), S_OK);
    EXPECT_EQ(pointer->Refs(), 2u) << "the creator's and the filter's";

    IUnknown* handed = nullptr;
    EXPECT_EQ(Filter().get_pExtensionsCalls(&handed), S_OK);
    EXPECT_EQ(handed, unknown);
    EXPECT_EQ(pointer->Refs(), 3u);
    handed->Release();
    EXPECT_EQ(Filter().get_pExtensionsCalls(nullptr), S_OK);

    EXPECT_EQ(Filter().put_pExtensionsCalls(nullptr), S_OK);
    EXPECT_EQ(pointer->Refs(), 1u);
    handed = unknown;
    EXPECT_EQ(Filter().get_pExtensionsCalls(&handed), S_OK);
    EXPECT_EQ(handed, nullptr);
    pointer->Release();
}

}  // namespace
