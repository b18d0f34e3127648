/*
 * Tests how an LSFieldInfo subclass keeps the changed-field list of an item, and the static
 * helpers that remove records from that list and map type names to indices. SampleField supplies a
 * property name, a "name" attribute and a "type" attribute, and counts how often its type is asked
 * for. Each test marks fields on a HostMap item, then reads the text under Quellix.ChangedFields
 * or the parsed records. A record has the form newline, property, tab, name, tab, type index,
 * newline. The fixture turns error logging on and checks for leaks.
 */
#include "KIVOCommon/filter/LSFieldInfo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CorvaneCommon/LSDiag.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScriptedFilterTest.h"
#include "tests/support/ThrownBareHResult.h"

namespace {

using testing::ElementsAre;
using testsupport::HostMap;
using testsupport::MapOp;

// These are the content-type property names the subclass reports. Marking the record-type property
// also appends a record for the URI property, as the record-type test shows.
constexpr const char16_t* kUriProperty = u"HPRM-RecordRecordTypeKIVOUri";
constexpr const char16_t* kRecordTypeProperty = u"HPRM-RecordRecordType";

// A field of a repository: property name and attributes as given, type index from the
// "type" attribute.
class SampleField : public LSFieldInfo {
public:
    // The "name" attribute is stored only when it is non-empty, so a nameless field has no "name"
    // entry at all, which the nameless-field test relies on.
    SampleField(std::u16string propertyName, std::u16string name, std::u16string type)
        : propertyName_(std::move(propertyName)) {
        if (!name.empty()) {
            _fieldInfoNameValueMap[u"name"] = name;
        }
        _fieldInfoNameValueMap[u"type"] = type;
    }

    CStdStr GetContentTypeUriPropertyName() override { return kUriProperty; }
    CStdStr GetContentTypePropertyName() override { return kRecordTypeProperty; }
    CStdStr GetPropertyName() override { return propertyName_; }
    // The counter lets a test prove that the type is never asked for when the field has no name.
    LONG GetFieldType() override {
        ++typeQuestions;
        return GetFieldTypeIndex(_fieldInfoNameValueMap[u"type"]);
    }

    int typeQuestions = 0;

private:
    CStdStr propertyName_;
};

class FieldInfo : public testing::Test {
protected:
    FieldInfo() { LSDiag::ErrorLoggingEnabled = true; }

    std::u16string List() const {
        // "(absent)" separates a missing list from an empty one in the expectations.
        return item_->Str(NamedProperties::QuellixChangedFields).value_or(u"(absent)");
    }

    testsupport::LeakCheck leakCheck_;
    HostMap item_;
};

TEST_F(FieldInfo, FirstMarkStartsTheListWithANewlineAndASecondMarkWritesNothing) {
    SampleField title(u"HPRM-RecordTitle", u"RecordTitle", u"String");
    // The second mark reads the list, finds the property's record and writes nothing, so the host
    // sees one get and one put, then only a get.
    title.markFieldAsChanged(item_);
    title.markFieldAsChanged(item_);
    EXPECT_EQ(List(), u"\nHPRM-RecordTitle\tRecordTitle\t1\n");
    EXPECT_THAT(
        item_->Calls(),
        ElementsAre("get_ItemStr Quellix.ChangedFields",
                    "put_ItemStr Quellix.ChangedFields=\nHPRM-RecordTitle\tRecordTitle\t1\n",
                    "get_ItemStr Quellix.ChangedFields"));
}

TEST_F(FieldInfo, RecordsKeepTheOrderOfFirstEditAndReadBackAsChangedFields) {
    SampleField title(u"HPRM-RecordTitle", u"RecordTitle", u"String");
    SampleField due(u"HPRM-DueDate", u"DueDate", u"datetime");
    item_->SetStr(u"HPRM-RecordTitle", u"Budget");
    title.markFieldAsChanged(item_);
    due.markFieldAsChanged(item_);
    title.markFieldAsChanged(item_);
    // Records stay in the order of the first edit. "String" maps to index 1 and "datetime" to 8.
    EXPECT_EQ(List(), u"\nHPRM-RecordTitle\tRecordTitle\t1\n\nHPRM-DueDate\tDueDate\t8\n");
    // Each parsed record carries the item's present value of its property: "Budget" for the title,
    // and empty text for the due date, which was never set.
    const auto records = LSPropertyHelpers::getChangedFields(item_);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (ChangedFieldRecord{u"HPRM-RecordTitle", u"RecordTitle", 1, u"Budget"}));
    EXPECT_EQ(records[1], (ChangedFieldRecord{u"HPRM-DueDate", u"DueDate", 8, u""}));
}

TEST_F(FieldInfo, RecordTypeChangeLeavesOneIdentifierRecordAtTheEnd) {
    // The identifier's earlier record is spelt in another case: it is removed all the same.
    item_->SetStr(NamedProperties::QuellixChangedFields,
                  u"\nhprm-recordrecordtypekivouri\tHPRM-RecordRecordTypeKIVOUri\t1\n"
                  u"\nHPRM-RecordTitle\tRecordTitle\t1\n");
    // "Lookup" maps to index 14. The earlier URI record is removed even though its case differs,
    // and a new URI record goes after the record-type record, with the property as its name and
    // type 1.
    SampleField recordType(kRecordTypeProperty, u"RecordRecordType", u"Lookup");
    recordType.markFieldAsChanged(item_);
    EXPECT_EQ(List(),
              u"\nHPRM-RecordTitle\tRecordTitle\t1\n"
              u"\nHPRM-RecordRecordType\tRecordRecordType\t14\n"
              u"\nHPRM-RecordRecordTypeKIVOUri\tHPRM-RecordRecordTypeKIVOUri\t1\n");
}

TEST_F(FieldInfo, NamelessFieldIsRecordedAsTextWithoutAskingItsType) {
    struct Case {
        std::u16string property;
        std::u16string expected;
    };
    // Every case must give type 1 with no type question. The two "ows-" spellings both record the
    // name "BaseName", whatever the property's case, while "HPRM-Other" records an empty name.
    const std::vector<Case> cases = {
        {u"ows-BaseName", u"\nows-BaseName\tBaseName\t1\n"},
        {u"OWS-BASENAME", u"\nOWS-BASENAME\tBaseName\t1\n"},
        {u"HPRM-Other", u"\nHPRM-Other\t\t1\n"},
    };
    for (const Case& c : cases) {
        SampleField field(c.property, u"", u"Number");
        EXPECT_EQ(field.GetChangedFieldRecord(), c.expected);
        EXPECT_EQ(field.typeQuestions, 0);
    }
}

TEST_F(FieldInfo, FailedWriteIsLoggedAndThrownAndTheListStays) {
    item_->SetStr(NamedProperties::QuellixChangedFields, u"\nA\tA\t1\n");
    // Only the put of the list fails, with E_ACCESSDENIED. The mark logs the code as 80070005,
    // throws it as a bare HRESULT and leaves the stored list as it was.
    item_->Fail(MapOp::PutItemStr, u"Quellix.ChangedFields", E_ACCESSDENIED);
    testsupport::LogCapture capture;
    SampleField title(u"HPRM-RecordTitle", u"RecordTitle", u"String");
    EXPECT_EQ(ThrownBareHResult([&] { title.markFieldAsChanged(item_); }), E_ACCESSDENIED);
    EXPECT_TRUE(capture.Contains("LSFieldInfo::markFieldAsChangedUnexpected return: 80070005"));
    EXPECT_EQ(List(), u"\nA\tA\t1\n");
    // A null item is refused with E_INVALIDARG before any read.
    EXPECT_EQ(ThrownBareHResult([&] { title.markFieldAsChanged(nullptr); }), E_INVALIDARG);
}

TEST(FieldInfoRecords, RemoveTakesEveryRecordOfTheNameAndKeepsOtherText) {
    // The name field is matched whole and without regard to case. "X" removes both "X" and "x" but
    // keeps "XY", and the surrogate pair and accented letter in the kept record survive. An
    // unknown name returns the text unchanged.
    const CStdStr text = u"\nX\tx\t1\n\nY\ty \U0001F600 \u00e9\t2\n\nx\tagain\t3\n\nXY\txy\t1\n";
    EXPECT_EQ(LSFieldInfo::RemoveChangedFieldRecord(u"X", text),
              u"\nY\ty \U0001F600 \u00e9\t2\n\nXY\txy\t1\n");
    EXPECT_EQ(LSFieldInfo::RemoveChangedFieldRecord(u"Z", text), text);
}

TEST(FieldInfoRecords, TypeIndexFollowsTheTypeTableInAnyCase) {
    // The lookup ignores case. An empty type gives 16, the same index as "Currency".
    const std::vector<std::pair<std::u16string, LONG>> cases = {
        {u"Unknown", 0},   {u"string", 1},     {u"Datetime", 8},
        {u"URL", 10},      {u"usermulti", 13}, {u"TaxonomyFieldTypeMulti", 15},
        {u"Currency", 16}, {u"", 16},
    };
    for (const auto& [type, index] : cases) {
        EXPECT_EQ(LSFieldInfo::GetFieldTypeIndex(type), index);
    }
}

}  // namespace
