/*
 * Tests LSPropertyHelpers against a TestPropertyMap host. The helpers read strings, booleans and
 * numbers with defaults, write them, and log and rethrow failed writes. They also parse the
 * Quellix.ChangedFields text into ChangedFieldRecord values and add alternative names to an email
 * property tag table. The fixture holds the only reference to the map and checks at teardown that
 * the helpers left its count at one. Scripted failures on the host drive the error paths.
 */
#include "KIVOCommon/filter/LSPropertyHelpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CorvaneCommon/LSDiag.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "platform/text/CodePage.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestPropertyMap.h"

namespace {

using testing::ElementsAre;
using testsupport::MapOp;
using testsupport::TestPropertyMap;

// The bare HRESULT that `action` throws, or S_OK.
HRESULT ThrownBareHResult(const std::function<void()>& action) {
    // Only a thrown bare HRESULT is caught. Any other exception escapes and fails the test.
    try {
        action();
    } catch (HRESULT hr) {
        return hr;
    }
    return S_OK;
}

// A property map of the test host, which the helpers must neither keep nor release.
class PropertyHelpers : public testing::Test {
protected:
    PropertyHelpers() { LSDiag::ErrorLoggingEnabled = true; }
    ~PropertyHelpers() override { EXPECT_EQ(host_->Refs(), 1u); }

    testsupport::LeakCheck leakCheck_;
    // Passing false attaches the new object without another AddRef, so map_ owns the single
    // creation reference and host_ is a non-owning view of the same object.
    ILSPropertyMapPtr map_{TestPropertyMap::Create(), false};
    TestPropertyMap* host_ = static_cast<TestPropertyMap*>(map_.GetInterfacePtr());
};

TEST_F(PropertyHelpers, StrPropGivesTheStoredTextOrTheDefaultOnAnyFailedRead) {
    host_->SetStr(u"present", u"value");
    host_->SetStr(u"empty", u"");
    host_->SetNum(u"number", 3);
    host_->SetStr(u"locked", u"secret");
    host_->Fail(MapOp::GetItemStr, u"locked", E_ACCESSDENIED);
    // Every unsuccessful read falls back to the default: a missing name, a number under the name,
    // or a host error. A stored empty string is returned as empty text, not as the default.
    const std::vector<std::pair<const char16_t*, std::u16string>> cases = {
        {u"present", u"value"},  {u"empty", u""},         {u"absent", u"default"},
        {u"number", u"default"}, {u"locked", u"default"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(LSPropertyHelpers::getStrProp(map_, name, u"default"), expected)
            << platform::Utf16ToUtf8(name);
    }
}

TEST_F(PropertyHelpers, NullMapIsRefusedWithInvalidArg) {
    testsupport::LogCapture capture;
    // Both helpers check the map before any call on it and log the same message.
    EXPECT_EQ(ThrownBareHResult([] { LSPropertyHelpers::getStrProp(nullptr, u"x", u"d"); }),
              E_INVALIDARG);
    EXPECT_EQ(ThrownBareHResult([] { LSPropertyHelpers::getChangedFields(nullptr); }),
              E_INVALIDARG);
    EXPECT_TRUE(capture.Contains("pPropMap cannot be NULL"));
}

TEST_F(PropertyHelpers, SetStrPropWritesAnEmptyTextAsNull) {
    LSPropertyHelpers::setStrProp(map_, NamedProperties::QuellixSyncIssueType, u"CONFLICT");
    // An empty value is put as a null string, yet reading it back gives empty text rather than the
    // default.
    LSPropertyHelpers::setStrProp(map_, NamedProperties::QuellixSyncIssueType, u"");
    EXPECT_THAT(host_->Calls(), ElementsAre("put_ItemStr Quellix.SyncIssueType=CONFLICT",
                                            "put_ItemStr Quellix.SyncIssueType=(null)"));
    EXPECT_EQ(LSPropertyHelpers::getStrProp(map_, NamedProperties::QuellixSyncIssueType, u"d"),
              u"");
}

TEST_F(PropertyHelpers, FailedWritesAreLoggedAndThrownAsTheHostsHResult) {
    host_->FailAll(MapOp::PutItemStr, E_ACCESSDENIED);
    // Each failed write is rethrown with the host's HRESULT unchanged. The log line joins the
    // function name to "Unexpected return:" and the code in hex with no space between them.
    host_->FailAll(MapOp::PutItemBool, LS_HRESULT(0x80040109));
    testsupport::LogCapture capture;
    EXPECT_EQ(ThrownBareHResult([&] { LSPropertyHelpers::setStrProp(map_, u"name", u"v"); }),
              E_ACCESSDENIED);
    EXPECT_EQ(ThrownBareHResult([&] { LSPropertyHelpers::setBoolProp(map_, true, u"name"); }),
              LS_HRESULT(0x80040109));
    EXPECT_TRUE(capture.Contains("LSPropertyHelpers::setStrPropUnexpected return: 80070005"));
    EXPECT_TRUE(capture.Contains("LSPropertyHelpers::setBoolPropUnexpected return: 80040109"));
}

TEST_F(PropertyHelpers, BoolPropReadsAnyNonZeroByteAsTrueAndWritesFFOrZero) {
    host_->SetBool(u"one", 1);
    host_->SetBool(u"ff", 0xFF);
    host_->SetBool(u"zero", 0);
    host_->SetBool(u"locked", 1);
    host_->Fail(MapOp::GetItemBool, u"locked", E_FAIL);
    struct Case {
        const char16_t* name;
        bool defaultValue;
        bool expected;
    };
    // A read treats any non-zero byte as true. Missing or failing reads give the caller's default,
    // so the locked case with default false gives false.
    for (const Case& c : {Case{u"one", false, true}, Case{u"ff", false, true},
                          Case{u"zero", true, false}, Case{u"absent", true, true},
                          Case{u"absent", false, false}, Case{u"locked", false, false}}) {
        EXPECT_EQ(LSPropertyHelpers::getBoolProp(map_, c.defaultValue, c.name), c.expected)
            << platform::Utf16ToUtf8(c.name) << " default " << c.defaultValue;
    }
    LSPropertyHelpers::setBoolProp(map_, true, u"set");
    // Writing true stores 0xFF, not 1.
    EXPECT_EQ(host_->Bool(u"set"), 0xFF);
    LSPropertyHelpers::setBoolProp(map_, false, u"set");
    EXPECT_EQ(host_->Bool(u"set"), 0);
}

TEST_F(PropertyHelpers, HasNumPropTellsAStoredZeroFromAMissingNumber) {
    host_->SetNum(u"zero", 0);
    host_->SetNum(u"answer", 42);
    bool found = false;
    // The flag is the only way to tell a stored 0 from a missing number, because both return 0.
    EXPECT_EQ(LSPropertyHelpers::hasNumProp(map_, u"zero", found), 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(LSPropertyHelpers::hasNumProp(map_, u"answer", found), 42);
    EXPECT_TRUE(found);
    EXPECT_EQ(LSPropertyHelpers::hasNumProp(map_, u"absent", found), 0);
    EXPECT_FALSE(found);
}

TEST_F(PropertyHelpers, ChangedFieldsListEditedFieldsWithTheItemsPresentValues) {
    host_->SetStr(u"HPRM-Title", u"New title");
    // Lines without two tabs are skipped, and blank lines are ignored. A type that does not start
    // with digits, such as "abc", reads as 0. In " 5x" the leading space and trailing letter are
    // ignored, giving 5. A property listed twice gives two records, and each takes the item's
    // present value, or empty text when the property is missing.
    host_->SetStr(NamedProperties::QuellixChangedFields,
                  u"\nHPRM-Title\tRecordTitle\t2\n"
                  u"no tabs here\n"
                  u"HPRM-Absent\tAbsent\tabc\n"
                  u"only\tone tab\n"
                  u"HPRM-Title\tAgain\t 5x\n");
    EXPECT_THAT(LSPropertyHelpers::getChangedFields(map_),
                ElementsAre(ChangedFieldRecord{u"HPRM-Title", u"RecordTitle", 2, u"New title"},
                            ChangedFieldRecord{u"HPRM-Absent", u"Absent", 0, u""},
                            ChangedFieldRecord{u"HPRM-Title", u"Again", 5, u"New title"}));
}

TEST_F(PropertyHelpers, ChangedFieldsOfAnEmptyListAreNone) {
    // A missing list and an empty list both give no records.
    EXPECT_TRUE(LSPropertyHelpers::getChangedFields(map_).empty());
    host_->SetStr(NamedProperties::QuellixChangedFields, u"");
    EXPECT_TRUE(LSPropertyHelpers::getChangedFields(map_).empty());
}

TEST_F(PropertyHelpers, ChangedFieldWithoutATypeFailsTheWholeList) {
    // A record whose type is empty or only spaces makes the whole call throw E_INVALIDARG, even
    // after a good record.
    for (const char16_t* list : {u"a\tA\t2\nb\tB\t\n", u"b\tB\t  \n"}) {
        host_->SetStr(NamedProperties::QuellixChangedFields, list);
        EXPECT_EQ(ThrownBareHResult([&] { LSPropertyHelpers::getChangedFields(map_); }),
                  E_INVALIDARG)
            << platform::Utf16ToUtf8(list);
    }
}

TEST(RenameEmailProperties, AddsEachValidAlternativeWithTheExistingTag) {
    LSDiag::ErrorLoggingEnabled = LSDiag::DiagLoggingEnabled = true;
    FLAGS_v = 1;
    testsupport::LogCapture capture;
    // Each comma-separated item "alias=existing" gives the alias the existing name's tag: Subject
    // is added with RecordTitle's tag, and udf:To is overwritten with it. Empty items are skipped
    // silently. Items with no '=' or two '=' are logged as errors. An unknown existing name, as in
    // Ghost=Missing, is skipped without a "providing alternative" line.
    EmailPropertyTagMap table{{u"RecordTitle", 0x0037001F}, {u"udf:To", 0x0E04001F}};
    LSPropertyHelpers::RenameEmailProperties(
        table, u"Subject=RecordTitle,,NoEquals,Ghost=Missing,udf:To=RecordTitle,a=b=c");
    EXPECT_EQ(table, (EmailPropertyTagMap{{u"RecordTitle", 0x0037001F},
                                          {u"Subject", 0x0037001F},
                                          {u"udf:To", 0x0037001F}}));
    EXPECT_TRUE(
        capture.Contains("Renaming email properties"
                         "Subject=RecordTitle,,NoEquals,Ghost=Missing"));
    EXPECT_TRUE(capture.Contains("providing alternative:Subject for RecordTitle"));
    EXPECT_TRUE(capture.Contains("Error: NoEquals"));
    EXPECT_TRUE(capture.Contains("Error: a=b=c"));
    EXPECT_FALSE(capture.Contains("Missing for"));
}

TEST(RenameEmailProperties, EmptyTextDoesNothing) {
    LSDiag::DiagLoggingEnabled = true;
    FLAGS_v = 1;
    testsupport::LogCapture capture;
    EmailPropertyTagMap table{{u"RecordTitle", 0x0037001F}};
    // Empty text returns before logging, so not even the "Renaming" line appears.
    LSPropertyHelpers::RenameEmailProperties(table, u"");
    EXPECT_EQ(table.size(), 1u);
    EXPECT_TRUE(capture.Lines().empty());
}

}  // namespace
