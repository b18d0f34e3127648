/*
 * Tests how the HPRM sync filter turns record JSON into string properties: whole records through
 * SetPropsFromRecordJson, single user-defined fields by their `__type`, document message classes,
 * file names, and the sender, recipient and received-date choices with and without configured
 * field names. The HprmFilterTest fixture supplies the filter, the captured log `log_` and
 * WriteSettings. Settings written in a test change the results of later calls in that same test.
 * PropsOf and UdfOf narrow the wide property maps to UTF-8 so that failures print readably and
 * compare against plain `std::map` literals.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "CorvaneCommon/TextHelpers.h"
#include "KIVOHPRMSync/filter/RecordProperties.h"
#include "tests/support/HprmFilterTest.h"
#include "tests/support/JsonText.h"
#include "tests/support/ThrownBareHResult.h"

namespace {

using testsupport::ParseJson;

using testsupport::TestHprmFilter;
using Properties = LSBaseFileSyncFilter::PropertyValues;

// A record property map as UTF-8 pairs, for readable failures.
std::map<std::string, std::string> Narrow(const Properties& properties) {
    // Collecting into a `std::map` sorts by name, so the comparisons in the tests do not depend on
    // the order in which the filter added properties.
    std::map<std::string, std::string> narrow;
    for (const auto& [name, value] : properties) {
        narrow[WideToAnsi(name)] = WideToAnsi(value);
    }
    return narrow;
}

// A set date, shared by several tests; the filter's output drops the seven-digit fraction, so this
// becomes "2024-04-10T13:05:09Z".
constexpr const char* kDate = R"({"DateTime": "2024-04-10T13:05:09.0000000Z", "IsClear": false})";

class RecordJsonTest : public testsupport::HprmFilterTest {
protected:
    // Each call starts from an empty property set, so the returned map holds exactly what one
    // record produced.
    std::map<std::string, std::string> PropsOf(const std::string& json) {
        Properties properties;
        Filter().SetPropsFromRecordJson(ParseJson(json), properties);
        return Narrow(properties);
    }
    // The value is spliced in as raw JSON text, so a string must arrive already quoted (for
    // example `"\"12.5\""`). The field name Client_Code comes out as "HPRM-udf:Client-Code": the
    // prefix, then "udf:", then the name with '_' turned into '-'.
    std::string UdfOf(const std::string& type, const std::string& value) {
        Properties properties;
        TestHprmFilter::GetUdfFieldValue(
            properties, u"HPRM-", u"Client_Code",
            ParseJson(R"({"__type": ")" + type + R"(", "Value": )" + value + "}"));
        // Exactly one property is expected per field, so the lookup that follows reads the only
        // entry.
        EXPECT_EQ(properties.size(), 1u);
        return WideToAnsi(properties[u"HPRM-udf:Client-Code"]);
    }
};

// Each case lists the full expected map, so an extra or missing property fails just as a wrong
// value does. The cases show the rules: every kept member becomes "HPRM-" plus its name, TrimType
// and EnabledCommandIds yield nothing, true and false become "1" and "0", and numbers above 2^32
// keep all their digits.
TEST_F(RecordJsonTest, RecordMembersBecomeProperties) {
    using Map = std::map<std::string, std::string>;
    // From the cases: a reference gives its name plus a "KIVOUri" property with its uri, and a
    // reference with only a uri uses the uri as its name. A cleared date, a null value and any
    // member that is no object with a known shape all give "". A container with a non-empty
    // RecordTitle shows that title and gets no KIVOUri property; with an empty title it falls back
    // to NameString and keeps the uri. In names '_' becomes '-' and '-' becomes "----", so "A-B"
    // gives "HPRM-A----B".
    const struct {
        const char* name;
        std::string json;
        Map expected;
    } cases[] = {
        {"skipped members and the uri",
         R"({"TrimType": "Record", "Uri": 42, "RecordRevisionNumber": {"Value": 3},
             "EnabledCommandIds": ["Remove"]})",
         {{"HPRM-Uri", "42"}, {"HPRM-RecordRevisionNumber", "3"}}},
        {"record type reference",
         R"({"RecordRecordType": {"RecordTypeName": {"Value": "Document"}, "Uri": 2}})",
         {{"HPRM-RecordRecordType", "Document"}, {"HPRM-RecordRecordTypeKIVOUri", "2"}}},
        {"person reference",
         R"({"LastUpdatedBy": {"NameString": "Ann Archer", "Uri": 7}})",
         {{"HPRM-LastUpdatedBy", "Ann Archer"}, {"HPRM-LastUpdatedByKIVOUri", "7"}}},
        {"a reference with only its uri",
         R"({"LastUpdatedBy": {"Uri": 7}})",
         {{"HPRM-LastUpdatedBy", "7"}, {"HPRM-LastUpdatedByKIVOUri", "7"}}},
        {"dates",
         std::string(R"({"RecordDateCreated": )") + kDate +
             R"(, "RecordDateDue": {"DateTime": "0001-01-01T00:00:00.0000000Z",
                                              "IsClear": true}})",
         {{"HPRM-RecordDateCreated", "2024-04-10T13:05:09Z"}, {"HPRM-RecordDateDue", ""}}},
        {"values",
         R"({"A": {"Value": true}, "B": {"Value": false}, "C": {"Value": "text"},
                       "D": {"Value": 2.5}, "E": {"Value": -5}, "F": {"Value": 3000000000},
                       "G": {"Value": 8589934593}, "H": {"Value": null}})",
         {{"HPRM-A", "1"},
          {"HPRM-B", "0"},
          {"HPRM-C", "text"},
          {"HPRM-D", "2.5"},
          {"HPRM-E", "-5"},
          {"HPRM-F", "3000000000"},
          {"HPRM-G", "8589934593"},
          {"HPRM-H", ""}}},
        {"members that are no objects",
         R"({"S": "plain", "N": 5, "T": true, "L": [1], "Z": null, "O": {"Other": 1}})",
         {{"HPRM-S", ""},
          {"HPRM-N", ""},
          {"HPRM-T", ""},
          {"HPRM-L", ""},
          {"HPRM-Z", ""},
          {"HPRM-O", ""}}},
        {"uris above 2^32",
         R"({"Uri": 8589934593, "RecordContainer": {"Uri": 4294967297,
             "RecordTitle": {"Value": ""}, "NameString": "F-1"}})",
         {{"HPRM-Uri", "8589934593"},
          {"HPRM-RecordContainer", "F-1"},
          {"HPRM-RecordContainerKIVOUri", "4294967297"}}},
        {"a container with its title",
         R"({"RecordContainer": {"Uri": 9, "RecordTitle": {"Value": "Projects"},
             "NameString": "F-1"}})",
         {{"HPRM-RecordContainer", "Projects"}}},
        {"encoded names",
         R"({"A_B": {"Value": 1}, "A-B": {"Value": 2}})",
         {{"HPRM-A-B", "1"}, {"HPRM-A----B", "2"}}},
        {"user-defined fields",
         R"({"Fields": {"Client_Code": {"__type":
             "HP.HPTRIM.ServiceModel.TrimStringProperty, HP.HPTRIM.ServiceAPI.Model",
             "Value": "C-7"}}})",
         {{"HPRM-udf:Client-Code", "C-7"}}},
    };
    // The record-level cases share one fixture, so each runs on the same filter settings.
    for (const auto& c : cases) {
        // Names the case in any failure message from the loop.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PropsOf(c.json), c.expected);
    }
}

// Reader failures are not turned into empty properties. An unparsable date escapes as a bare
// E_FAIL HRESULT, and a NameString that is an object raises jsoncpp's Json::LogicError when it is
// read as a string.
TEST_F(RecordJsonTest, ReaderFailuresPassThrough) {
    EXPECT_EQ(ThrownBareHResult([&] {
                  PropsOf(R"({"RecordDateCreated": {"DateTime": "not a date", "IsClear": false}})");
              }),
              E_FAIL);
    EXPECT_THROW(PropsOf(R"({"R": {"NameString": {"nested": 1}}})"), Json::LogicError);
}

// The Decimal cases show six-decimal fixed formatting: 12.5 gives "12.500000", null gives
// "0.000000" and true gives "1.000000", while a JSON string makes the conversion throw. Type names
// match regardless of case, a date field gives the trimmed date, and a location reference gives
// its Uri, not its NameString.
TEST_F(RecordJsonTest, UserDefinedFieldsByType) {
    // Suffix shared by every type name in the cases below.
    const std::string kModel = ", HP.HPTRIM.ServiceAPI.Model";
    // Prefix of the generic property types; a case appends the system type name, such as "Boolean,
    // mscorlib]]", before kModel.
    const std::string kProperty = "HP.HPTRIM.ServiceModel.TrimProperty`1[[System.";
    const struct {
        std::string type;
        std::string value;
        std::string expected;
    } cases[] = {
        {kProperty + "Boolean, mscorlib]]" + kModel, "true", "1"},
        {kProperty + "Boolean, mscorlib]]" + kModel, "false", "0"},
        {kProperty + "Decimal, mscorlib]]" + kModel, "12.5", "12.500000"},
        // In double precision: the amount as entered, not 12345.669922.
        {kProperty + "Decimal, mscorlib]]" + kModel, "12345.67", "12345.670000"},
        {kProperty + "Decimal, mscorlib]]" + kModel, "null", "0.000000"},
        {kProperty + "Decimal, mscorlib]]" + kModel, "true", "1.000000"},
        {kProperty + "Int64, mscorlib]]" + kModel, "8589934593", "8589934593"},
        {kProperty + "Int32, mscorlib]]" + kModel, "-7", "-7"},
        {"hp.hptrim.servicemodel.trimstringproperty" + kModel, "\"any case\"", "any case"},
        {"HP.HPTRIM.ServiceModel.TrimDateTime" + kModel, "0", "2024-04-10T13:05:09Z"},
        {"HP.HPTRIM.ServiceModel.LocationRef" + kModel, "0", "8589934593"},
        {"HP.HPTRIM.ServiceModel.TrimProperty`1[[System.Guid, mscorlib]]" + kModel, "\"x\"", ""},
    };
    // Each case starts from a fresh property set, so the expected map of one entry also checks
    // that nothing else was written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + " " + c.value);
        Properties properties;
        // The `__type` is set after parsing so that type names holding quotes or brackets never
        // pass through the JSON text.
        Json::Value field = ParseJson(R"({"Value": )" + c.value + "}");
        field["__type"] = c.type;
        // Dates and location references need whole objects, so for them the parsed "0" value is
        // thrown away and replaced. `__type` has to be set again because the replacement field
        // lacks it.
        if (c.type.find("TrimDateTime") != std::string::npos) {
            field = ParseJson(kDate);
            field["__type"] = c.type;
        } else if (c.type.find("LocationRef") != std::string::npos) {
            field = ParseJson(R"({"Uri": 8589934593, "NameString": "Ann Archer"})");
            field["__type"] = c.type;
        }
        // Even the unsupported Guid type leaves one property, with an empty value, as its expected
        // map shows.
        TestHprmFilter::GetUdfFieldValue(properties, u"HPRM-", u"Client_Code", field);
        EXPECT_EQ(Narrow(properties),
                  (std::map<std::string, std::string>{{"HPRM-udf:Client-Code", c.expected}}));
    }
    // The skipped Guid field is logged with its field name and type.
    EXPECT_TRUE(
        log_.Contains("Skipping udf field: Client_Code as unexpected type: " + kProperty + "Guid"));
    // A Decimal sent as the JSON string "12.5" is not parsed as a number; the jsoncpp conversion
    // throws instead.
    EXPECT_THROW(UdfOf(kProperty + "Decimal, mscorlib]]" + kModel, "\"12.5\""), Json::LogicError);
}

// The cases show the class built as "IPM.Post.KIVO.Doc.SharePoint." + extension + "." + record
// type. A record type of -1 becomes "doc", 0 stays "0", an empty extension leaves two dots, and
// 8589934593 keeps all its digits.
TEST_F(RecordJsonTest, MessageClassOfADocument) {
    const struct {
        LONGLONG recordType;
        const char16_t* extension;
        const char16_t* expected;
    } cases[] = {
        {2, u"docx", u"IPM.Post.KIVO.Doc.SharePoint.docx.2"},
        {-1, u"pdf", u"IPM.Post.KIVO.Doc.SharePoint.pdf.doc"},
        {0, u"pdf", u"IPM.Post.KIVO.Doc.SharePoint.pdf.0"},
        {5, u"", u"IPM.Post.KIVO.Doc.SharePoint..5"},
        {8589934593LL, u"msg", u"IPM.Post.KIVO.Doc.SharePoint.msg.8589934593"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetDocumentMessageClass(c.recordType, c.extension), c.expected);
    }
}

// The extension is lowercased ("DOCX" becomes "docx") and joined to the title with a dot. A record
// without RecordExtension gives just its title.
TEST_F(RecordJsonTest, FileNameAndExtension) {
    const Json::Value record =
        ParseJson(R"({"RecordTitle": {"Value": "Budget"}, "RecordExtension": {"Value": "DOCX"}})");
    EXPECT_EQ(GetRecordExtension(record), u"docx");
    EXPECT_EQ(GetRecordFileName(record), u"Budget.docx");
    EXPECT_EQ(GetRecordFileName(ParseJson(R"({"RecordTitle": {"Value": "Notes"}})")), u"Notes");
}

// With no field names configured, a message takes RecordAuthor and then RecordCreator, skipping
// RecordCheckedInBy. A document takes RecordCheckedInBy and then RecordCreator, never
// RecordAuthor. A null member is passed over, but an empty NameString is kept as "".
TEST_F(RecordJsonTest, SenderRecipientAndReceivedDateWithoutFieldSettings) {
    const std::string author = R"("RecordAuthor": {"NameString": "Author"})";
    const std::string checkedIn = R"("RecordCheckedInBy": {"NameString": "Checker"})";
    const std::string creator = R"("RecordCreator": {"NameString": "Creator"})";
    const std::string fields = R"("Fields": {"Sender": {"Value": "Field"}})";
    const struct {
        const char* name;
        bool isMessage;
        std::string members;
        const char16_t* expected;
    } cases[] = {
        {"message author", true, author + "," + checkedIn + "," + creator, u"Author"},
        {"message creator", true, checkedIn + "," + creator, u"Creator"},
        {"document checked in by", false, author + "," + checkedIn + "," + creator, u"Checker"},
        {"document never the author", false, author + "," + creator, u"Creator"},
        {"null preferred member", false, R"("RecordCheckedInBy": null,)" + creator, u"Creator"},
        {"empty name kept", true, R"("RecordAuthor": {"NameString": ""},)" + creator, u""},
        {"fields not consulted", true, fields + "," + author, u"Author"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TestHprmFilter::GetFromUserValue(c.isMessage, ParseJson("{" + c.members + "}")),
                  c.expected);
    }
    // A document with neither preferred member fails with a bare E_FAIL rather than falling back
    // to its author, and logs the missing RecordCreator.
    EXPECT_EQ(ThrownBareHResult(
                  [&] { TestHprmFilter::GetFromUserValue(false, ParseJson("{" + author + "}")); }),
              E_FAIL);
    EXPECT_TRUE(log_.Contains("RecordCreator not in result"));
    // With no recipient field configured, no Fields member is read, so even a field with an empty
    // name gives "".
    EXPECT_EQ(TestHprmFilter::GetToUserValue(ParseJson(R"({"Fields": {"": {"Value": "x"}}})")),
              u"");

    // Unconfigured received dates: a message uses RecordDateCreated and a document uses
    // RecordDateModified. A missing member gives "" with no fallback to the other one, while a
    // null RecordDateCreated throws E_FAIL.
    const std::string created = std::string(R"("RecordDateCreated": )") + kDate;
    const std::string modified = R"("RecordDateModified": {"DateTime": "2024-05-01T08:00:00Z",
                                                           "IsClear": false})";
    EXPECT_EQ(
        TestHprmFilter::GetReceivedDateValue(true, ParseJson("{" + created + "," + modified + "}")),
        u"2024-04-10T13:05:09Z");
    EXPECT_EQ(TestHprmFilter::GetReceivedDateValue(false,
                                                   ParseJson("{" + created + "," + modified + "}")),
              u"2024-05-01T08:00:00Z");
    EXPECT_EQ(TestHprmFilter::GetReceivedDateValue(true, ParseJson("{" + modified + "}")), u"");
    EXPECT_EQ(TestHprmFilter::GetReceivedDateValue(false, ParseJson("{" + created + "}")), u"");
    EXPECT_EQ(ThrownBareHResult([&] {
                  TestHprmFilter::GetReceivedDateValue(true,
                                                       ParseJson(R"({"RecordDateCreated": null})"));
              }),
              E_FAIL);
}

// The settings name user-defined fields to read first. A non-empty Sender wins, and an empty, null
// or missing one falls back to the message's author. Recipients comes from its field or is "".
TEST_F(RecordJsonTest, SenderRecipientAndReceivedDateFromTheConfiguredFields) {
    WriteSettings({"\"HPRMSync.FromUserFieldName\"=\"Sender\"",
                   "\"HPRMSync.ToUserFieldName\"=\"Recipients\"",
                   "\"HPRMSync.ReceivedDateUserFieldName\"=\"Received\""});
    const std::string author = R"("RecordAuthor": {"NameString": "Author"})";
    const struct {
        const char* name;
        std::string fields;
        const char16_t* from;
        const char16_t* to;
    } cases[] = {
        {"fields set", R"({"Sender": {"Value": "Field"}, "Recipients": {"Value": "Bo; Cy"}})",
         u"Field", u"Bo; Cy"},
        {"empty sender", R"({"Sender": {"Value": ""}, "Recipients": {"Value": ""}})", u"Author",
         u""},
        {"null fields", R"({"Sender": null, "Recipients": null})", u"Author", u""},
        {"no fields", R"({})", u"Author", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json::Value record = ParseJson("{" + author + R"(, "Fields": )" + c.fields + "}");
        EXPECT_EQ(TestHprmFilter::GetFromUserValue(true, record), c.from);
        EXPECT_EQ(TestHprmFilter::GetToUserValue(record), c.to);
    }

    const std::string created = std::string(R"("RecordDateCreated": )") + kDate;
    const std::string modified = R"("RecordDateModified": {"DateTime": "2024-05-01T08:00:00Z",
                                                           "IsClear": false})";
    const std::string received =
        R"("Fields": {"Received": {"DateTime": "2024-06-01T10:00:00.0000000Z", "IsClear": false}})";
    const std::string cleared =
        R"("Fields": {"Received": {"DateTime": "2024-06-01T10:00:00Z", "IsClear": true}})";
    // Builds a record from member texts and asks for its received date.
    const auto date = [](bool isMessage, const std::string& members) {
        return TestHprmFilter::GetReceivedDateValue(isMessage, ParseJson("{" + members + "}"));
    };
    // A message uses the Received field when it is set and its created date when the field is
    // cleared. A document ignores the field and uses its modification date.
    EXPECT_EQ(date(true, received + "," + created), u"2024-06-01T10:00:00Z");
    EXPECT_EQ(date(true, cleared + "," + created), u"2024-04-10T13:05:09Z");
    EXPECT_EQ(date(false, received + "," + modified), u"2024-05-01T08:00:00Z")
        << "a document's received date is its modification date";
}

// With StreamSearch on, a container shows its ToolTip and gets no KIVOUri property. Without a
// ToolTip, the title is not used: the uri stands as the name and the KIVOUri property is added,
// unlike the title case of RecordMembersBecomeProperties.
TEST_F(RecordJsonTest, WithStreamSearchAContainerShowsItsToolTip) {
    WriteSettings({"\"HPRMSync.StreamSearch\"=dword:00000001"});
    EXPECT_EQ(PropsOf(R"({"RecordContainer": {"Uri": 9, "ToolTip": "F-1: Projects",
                          "RecordTitle": {"Value": "Projects"}}})"),
              (std::map<std::string, std::string>{{"HPRM-RecordContainer", "F-1: Projects"}}));
    EXPECT_EQ(PropsOf(R"({"RecordContainer": {"Uri": 9, "RecordTitle": {"Value": "Projects"}}})"),
              (std::map<std::string, std::string>{{"HPRM-RecordContainer", "9"},
                                                  {"HPRM-RecordContainerKIVOUri", "9"}}));
}

}  // namespace
