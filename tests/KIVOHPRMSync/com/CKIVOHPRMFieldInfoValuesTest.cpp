/*
 * Checks how a CKIVOHPRMFieldInfo reads its value from an item's property map through
 * get_FieldValueFromMap and writes a change back through raw_applyFieldChange. Items are
 * TestPropertyMap objects from the fixture's NewItem: they take properties by tag or by name, can
 * be told to fail an operation or an interface query, and record their calls in order. Field
 * re-initialises a fresh field over a base of text-field attributes, and ExpectValues runs
 * ValueCase rows, each arranging a new item and comparing the text read. Settings written at the
 * start of a test switch behaviours such as address expansion and the default creation date.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "CorvaneCommon/TextHelpers.h"
#include "platform/text/OleDate.h"
#include "tests/support/FieldSetTest.h"

namespace {

using testsupport::MapOp;
using testsupport::TestPropertyMap;

// Item properties by MAPI tag, as the item map names them.
constexpr char16_t kMessageClass[] = u"0x001a001f";
constexpr char16_t kSubject[] = u"0x0037001f";
constexpr char16_t kDeliveryTime[] = u"0x0e060040";
constexpr char16_t kDisplayTo[] = u"0x0e04001f";
constexpr char16_t kHasAttach[] = u"0x0e1b000b";
constexpr char16_t kConversationId[] = u"0x30130102";
constexpr char16_t kConversationIndex[] = u"0x00710102";
// The numeric form of kDisplayTo's tag, as SetExpandedAddresses takes it; recorded ExpandAddresses
// calls print it in lower-case hex.
constexpr ULONG kDisplayToTag = 0x0E04001F;
// The named property the field asks the item to resolve; the tests map it, or another id, to
// kResolvedSmartNoAttach.
constexpr ULONG kSmartNoAttach = 0x8514;
// Where the test host resolves the hidden-attachments flag, and that flag as a Boolean.
constexpr ULONG kResolvedSmartNoAttach = 0x80AB0003;
constexpr char16_t kHiddenAttachments[] = u"0x80ab000b";

DATE LocalDate(int year, int month, int day, int hour, int minute, int second) {
    // Milliseconds and weekday stay 0 from the value initialisation; the DATE carries no zone, and
    // the field writes these clock values out with a Z.
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    DATE date = 0;
    SystemTimeToVariantTime(&time, &date);
    return date;
}

using Attributes = std::initializer_list<std::pair<const char16_t*, const char16_t*>>;

// One reading of a field's value from an item.
struct ValueCase {
    const char* name;
    std::vector<std::pair<const char16_t*, const char16_t*>> attributes;
    std::function<void(TestPropertyMap&)> arrange;
    std::u16string expected;
    // Passed as the second argument of get_FieldValueFromMap; false keeps the defaultValue
    // attribute from standing in for a missing value.
    bool useDefault = true;
    // Builds the field for folders, which take some values from folder properties instead of the
    // item's own.
    bool isFolder = false;
};

class FieldValueTest : public testsupport::FieldSetTest {
protected:
    // A field of `attributes` over a text field, with the record types Document (1) and Memo
    // (2) on offer.
    static ILSKIVOFieldInfoPtr Field(
        const std::vector<std::pair<const char16_t*, const char16_t*>>& attributes,
        bool isFolder = false) {
        // Built bare, then initialised once with the merged map; Memo's uri 2 is the one
        // ARecordTypeNameBringsItsUri expects.
        const ILSKIVOFieldInfoPtr field = NewField(
            {}, isFolder, {{.name = u"Document", .uri = u"1"}, {.name = u"Memo", .uri = u"2"}});
        auto& info = static_cast<CKIVOHPRMFieldInfo&>(*field);
        // The base makes a writable String field with no length cut and an empty default; each
        // given attribute replaces or adds one key, so a row names only what it changes.
        FieldAttributeMap map = {{u"name", u"X"},         {u"displayName", u"X"},
                                 {u"type", u"String"},    {u"length", u"0"},
                                 {u"readOnly", u"false"}, {u"defaultValue", u""}};
        for (const auto& [key, value] : attributes) {
            map[key] = value;
        }
        info.Initialise(map, isFolder);
        return field;
    }

    // Each case's field reads its value from a new item.
    void ExpectValues(const std::vector<ValueCase>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // A new item per row keeps properties, injected failures and recorded calls from
            // reaching the next row.
            TestPropertyMap* item = NewItem();
            c.arrange(*item);
            const ILSKIVOFieldInfoPtr field = Field(c.attributes, c.isFolder);
            EXPECT_EQ(CStdStr(field->get_FieldValueFromMap(
                          item, c.useDefault ? VARIANT_TRUE : VARIANT_FALSE)),
                      c.expected);
        }
    }

    static void Document(TestPropertyMap& item) {
        // The message class tells a document from an e-mail, and several rows below read
        // differently by it.
        item.SetStr(kMessageClass, u"IPM.Document.Word");
    }
    static void Email(TestPropertyMap& item) { item.SetStr(kMessageClass, u"IPM.Note"); }
};

TEST_F(FieldValueTest, WhereAValueComesFrom) {
    // Written as it stands, without a zone conversion.
    const DATE attachmentCreated = LocalDate(2024, 7, 1, 10, 0, 0);
    // A document's default loses only its last extension, so "Plan.v2.docx" gives "Plan.v2"; with
    // useDefault false the same field gives empty text.
    ExpectValues({
        {"the item's own value, as stored",
         {{u"name", u"RecordTitle"}, {u"defaultValue", u"Plan.docx"}},
         [](TestPropertyMap& item) {
             // The item's own HPRM- property wins over both the default and the subject.
             Document(item);
             item.SetStr(u"HPRM-RecordTitle", u"Report.docx");
             item.SetStr(kSubject, u"Subject");
         },
         u"Report.docx"},
        {"a document's default loses its extension",
         {{u"name", u"RecordTitle"}, {u"defaultValue", u"Plan.v2.docx"}},
         Document,
         u"Plan.v2"},
        {"no default unless asked",
         {{u"name", u"RecordTitle"}, {u"defaultValue", u"Plan.docx"}},
         Document,
         u"",
         false},
        {"a new e-mail's subject, kept whole",
         {{u"name", u"RecordTypedTitle"}},
         [](TestPropertyMap& item) {
             // An e-mail's subject is taken whole, dots and all; a document's, in the next row,
             // loses its extension, "Budget.xlsx" giving "Budget".
             Email(item);
             item.SetStr(kSubject, u"Re: v1.2 notes");
         },
         u"Re: v1.2 notes"},
        {"a document's subject loses its extension",
         {{u"name", u"RecordTitle"}},
         [](TestPropertyMap& item) {
             Document(item);
             item.SetStr(kSubject, u"Budget.xlsx");
         },
         u"Budget"},
        {"a new folder's record type",
         {{u"name", u"RecordRecordTypeKIVOUri"}},
         [](TestPropertyMap& item) { item.SetStr(u"KIVO.AddFolderRecordType", u"12"); },
         u"12"},
        {"the record type from the content type",
         {{u"name", u"RecordRecordType"}},
         [](TestPropertyMap& item) { item.SetStr(u"ows-ContentType", u"Memo"); },
         u"Memo"},
        {"a folder's title is its folder's name",
         {{u"name", u"RecordTitle"}},
         [](TestPropertyMap& item) {
             // For a folder the folder's name wins even over the item's own title property.
             item.SetStr(u"HPRM-RecordTitle", u"Other");
             item.SetStr(u"KIVO.AssociatedFolderName", u"Projects");
         },
         u"Projects",
         true,
         true},
        {"a folder without a folder name takes the default",
         {{u"name", u"RecordTypedTitle"}, {u"defaultValue", u"Box"}},
         [](TestPropertyMap& item) {
             // Without a folder name a folder field takes its default, and the item's own property
             // is still passed over.
             Email(item);
             item.SetStr(u"HPRM-RecordTypedTitle", u"Other");
         },
         u"Box",
         true,
         true},
        {"a document's attachment date",
         {{u"name", u"RecordDateCreated"}, {u"type", u"Datetime"}},
         [=](TestPropertyMap& item) {
             // A document takes the attachment's creation date as its own.
             Document(item);
             item.SetDate(u"KIVO.OriginalAttachmentCreateDate", attachmentCreated);
         },
         u"2024-07-01T10:00:00Z"},
        {"an e-mail's delivery time, as it stands",
         {{u"name", u"RecordDateCreated"}, {u"type", u"datetime"}},
         [=](TestPropertyMap& item) {
             // An e-mail takes its delivery time even when an attachment date is present; in the
             // next row, with no delivery time, the attachment date is still ignored and the text
             // is empty.
             Email(item);
             item.SetDate(u"KIVO.OriginalAttachmentCreateDate", attachmentCreated);
             item.SetDate(kDeliveryTime, LocalDate(2024, 3, 5, 14, 6, 7));
         },
         u"2024-03-05T14:06:07Z"},
        {"an e-mail ignores the attachment date",
         {{u"name", u"RecordDateCreated"}, {u"type", u"Datetime"}},
         [=](TestPropertyMap& item) {
             Email(item);
             item.SetDate(u"KIVO.OriginalAttachmentCreateDate", attachmentCreated);
         },
         u""},
        {"a date field takes no time",
         {{u"name", u"udf:DateSent"}, {u"type", u"Date"}, {u"defaultValue", u"D"}},
         [](TestPropertyMap& item) {
             // The property holds a date with a time of day, but this Date field gives its default
             // instead.
             Email(item);
             item.SetDate(u"0x00390040", LocalDate(2024, 3, 5, 14, 6, 7));
         },
         u"D"},
        {"a time before 1601",
         {{u"name", u"udf:DateReceived"}, {u"type", u"Datetime"}, {u"defaultValue", u"D"}},
         [](TestPropertyMap& item) {
             // A time before 1601 gives no text, so the default stands.
             Email(item);
             item.SetDate(kDeliveryTime, LocalDate(1600, 12, 31, 0, 0, 0));
         },
         u"D"},
        {"a text property for a number field",
         {{u"name", u"udf:To"}, {u"type", u"Number"}, {u"defaultValue", u"D"}},
         [](TestPropertyMap& item) {
             // A text property does not fill a Number field, so the default stands.
             Email(item);
             item.SetStr(kDisplayTo, u"Ann");
         },
         u"D"},
    });
}

TEST_F(FieldValueTest, AddressesExpandedAndCut) {
    // The short display name "Ann" is stored, and the expander turns the To tag into the full
    // list.
    const auto recipients = [](TestPropertyMap& item) {
        Email(item);
        item.SetStr(kDisplayTo, u"Ann");
        item.SetExpandedAddresses(kDisplayToTag, u"Ann Smith; Bob Jones");
    };
    // "Ann Smith; Bob Jones" cut to 10 characters is "Ann Smith;"; the base length 0 cuts nothing,
    // and a text type expands like a String.
    ExpectValues({
        {"cut to the length",
         {{u"name", u"udf:To"}, {u"length", u"10"}},
         recipients,
         u"Ann Smith;"},
        {"a length of 0 cuts nothing", {{u"name", u"udf:To"}}, recipients, u"Ann Smith; Bob Jones"},
        {"a text field too",
         {{u"name", u"udf:To"}, {u"type", u"text"}},
         recipients,
         u"Ann Smith; Bob Jones"},
        {"no expander",
         {{u"name", u"udf:To"}},
         [](TestPropertyMap& item) { item.SetStr(kDisplayTo, u"Ann"); },
         u"Ann"},
        {"no expansion",
         {{u"name", u"udf:To"}},
         [](TestPropertyMap& item) {
             // The item can expand, but only another tag, so the stored "Ann" stands, as it does
             // in the row above with no expansion set up at all.
             item.SetStr(kDisplayTo, u"Ann");
             item.SetExpandedAddresses(0x0E03001F, u"Carl");
         },
         u"Ann"},
        {"not an address",
         {{u"name", u"udf:Subject"}},
         [](TestPropertyMap& item) {
             Email(item);
             item.SetStr(kSubject, u"Hello");
             // Only address fields are expanded: the subject's tag has an expansion registered,
             // yet the stored subject is read.
             item.SetExpandedAddresses(0x0037001F, u"Expanded");
         },
         u"Hello"},
    });
    TestPropertyMap* item = NewItem();
    recipients(*item);
    // A separate read to inspect the expander call; its last number is -1 by default and 0 once
    // the distinct setting is 0, as AddressesExpandedWithDuplicatesWhenSoConfigured checks.
    Field({{u"name", u"udf:To"}})->get_FieldValueFromMap(item, VARIANT_FALSE);
    const auto& calls = item->Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ExpandAddresses 0x0e04001f -1"), calls.end())
        << "distinct by default";
    // The cutting row logs the full value and the length it was cut to.
    EXPECT_TRUE(log_.Contains("Truncating field value : Ann Smith; Bob Jones to 10"));
}

TEST_F(FieldValueTest, HiddenAttachmentsAreNone) {
    // hidden is the flag's value, resolves whether kSmartNoAttach itself resolves or only another
    // id does, and hiddenKnown whether the resolved flag is set on the item at all.
    const auto attached = [](bool hidden, bool resolves, bool hiddenKnown) {
        return [=](TestPropertyMap& item) {
            Email(item);
            item.SetBool(kHasAttach, 1);
            if (resolves) {
                item.SetNamedPropertyTag(kSmartNoAttach, kResolvedSmartNoAttach);
            } else {
                item.SetNamedPropertyTag(0x8501, kResolvedSmartNoAttach);
            }
            if (hiddenKnown) {
                item.SetBool(kHiddenAttachments, hidden ? 1 : 0);
            }
        };
    };
    const std::vector<std::pair<const char16_t*, const char16_t*>> field = {
        {u"name", u"udf:HasAttachments"}, {u"type", u"Boolean"}};
    // Only when the flag resolves, is set and says hidden does "true" turn into "false"; if it
    // cannot be resolved or read, or nothing is mapped, the attachment flag stands. Without an
    // attachment flag the answer is "false", and a String field ignores all this and takes its
    // default.
    ExpectValues({
        {"only hidden attachments", field, attached(true, true, true), u"false"},
        {"visible attachments", field, attached(false, true, true), u"true"},
        {"the flag not resolved", field, attached(true, false, true), u"true"},
        {"the flag not set", field, attached(true, true, false), u"true"},
        {"no resolver", field, [](TestPropertyMap& item) { item.SetBool(kHasAttach, 1); }, u"true"},
        {"no attachments", field,
         [](TestPropertyMap& item) {
             item.SetBool(kHasAttach, 0);
             item.SetNamedPropertyTag(kSmartNoAttach, kResolvedSmartNoAttach);
             item.SetBool(kHiddenAttachments, 0);
         },
         u"false"},
        {"nothing known", field, Email, u"false"},
        {"a text field",
         {{u"name", u"udf:HasAttachments"}, {u"defaultValue", u"D"}},
         attached(false, true, true),
         u"D"},
    });
}

TEST_F(FieldValueTest, ConversationIds) {
    // 52 hex digits: 12, then the 32 of the GUID part, then 8.
    const std::u16string index =
        u"0101D9A0B1C2"
        u"0123456789ABCDEF0123456789ABCDEF"
        u"00112233";
    // The index's own field, in the last rows, gives it whole, and as a Number type falls to its
    // default.
    const std::vector<std::pair<const char16_t*, const char16_t*>> id = {
        {u"name", u"udf:EmailConversationId"}};
    // A conversation id wins; without one, digits 12 to 43 of the index are taken, which needs at
    // least 44 digits, so a 43-digit index comes back whole.
    ExpectValues({
        {"the conversation id", id,
         [=](TestPropertyMap& item) {
             item.SetStr(kConversationId, u"AABBCC");
             item.SetStr(kConversationIndex, index);
         },
         u"AABBCC"},
        {"the index's GUID part", id,
         [=](TestPropertyMap& item) { item.SetStr(kConversationIndex, index); },
         u"0123456789ABCDEF0123456789ABCDEF"},
        {"exactly 44 digits", id,
         [=](TestPropertyMap& item) { item.SetStr(kConversationIndex, index.substr(0, 44)); },
         u"0123456789ABCDEF0123456789ABCDEF"},
        {"a short index whole", id,
         [=](TestPropertyMap& item) { item.SetStr(kConversationIndex, index.substr(0, 43)); },
         index.substr(0, 43)},
        {"an unreadable id", id,
         [=](TestPropertyMap& item) {
             item.SetStr(kConversationId, u"AABBCC");
             // The id is present but reading it fails with E_FAIL; the read falls back to the
             // index instead of failing.
             item.Fail(MapOp::GetItemStr, kConversationId, E_FAIL);
             item.SetStr(kConversationIndex, index);
         },
         u"0123456789ABCDEF0123456789ABCDEF"},
        {"the index itself",
         {{u"name", u"udf:ConversationIndex"}},
         [=](TestPropertyMap& item) { item.SetStr(kConversationIndex, index); },
         index},
        {"a number field",
         {{u"name", u"udf:ConversationIndex"}, {u"type", u"Number"}, {u"defaultValue", u"D"}},
         [=](TestPropertyMap& item) { item.SetStr(kConversationIndex, index); },
         u"D"},
    });
}

// The host's optional interfaces may be missing, but a query that fails otherwise fails the
// read.
TEST_F(FieldValueTest, AFailedQueryForAnOptionalInterfaceIsRaised) {
    // Each row makes the item's query for one interface fail and reads the field that needs it:
    // E_NOINTERFACE counts as the interface missing and the read succeeds, while any other failure
    // becomes the read's result.
    const struct {
        const char* name;
        IID iid;
        HRESULT failure;
        const char16_t* field;
        const char16_t* type;
        HRESULT result;
    } cases[] = {
        {"expander missing", uuidof<ILSAddressExpander>(), E_NOINTERFACE, u"udf:To", u"String",
         S_OK},
        {"expander failing", uuidof<ILSAddressExpander>(), E_ACCESSDENIED, u"udf:To", u"String",
         E_ACCESSDENIED},
        {"resolver missing", uuidof<ILSNamedPropertyResolver>(), E_NOINTERFACE,
         u"udf:HasAttachments", u"Boolean", S_OK},
        {"resolver failing", uuidof<ILSNamedPropertyResolver>(), E_OUTOFMEMORY,
         u"udf:HasAttachments", u"Boolean", E_OUTOFMEMORY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPropertyMap* item = NewItem();
        // Both source properties are set, so each row's read reaches its interface query.
        item->SetStr(kDisplayTo, u"Ann");
        item->SetBool(kHasAttach, 1);
        item->FailQuery(c.iid, c.failure);
        _bstr_t value;
        EXPECT_EQ(Field({{u"name", c.field}, {u"type", c.type}})
                      ->raw_get_FieldValueFromMap(item, VARIANT_FALSE, value.GetAddress()),
                  c.result);
    }
    _bstr_t value;
    // A null item is refused with E_INVALIDARG.
    EXPECT_EQ(Field({})->raw_get_FieldValueFromMap(nullptr, VARIANT_FALSE, value.GetAddress()),
              E_INVALIDARG);
}

TEST_F(FieldValueTest, AFieldWithoutANameIsNoEmailField) {
    TestPropertyMap* item = NewItem();
    Email(*item);
    // The second member of the pair is false when the field's name maps to no e-mail property; an
    // empty name also leaves a log line.
    EXPECT_FALSE(
        static_cast<CKIVOHPRMFieldInfo&>(*Field({{u"name", u""}})).FindEmailField(item).second);
    EXPECT_TRUE(log_.Contains("Could not find name in _fieldInfoNameValueMap"));
}

TEST_F(FieldValueTest, WithoutTheDefaultCreateDateAnEmailsStaysEmpty) {
    // With this setting an e-mail's creation date no longer comes from its delivery time, so its
    // default stands; a document still takes the delivery time, and an e-mail's received date is
    // unaffected.
    WriteSettings({"\"HPRMSync.DontUseDefaultEmailCreateDate\"=dword:00000001"});
    const auto delivered = [](void (*kind)(TestPropertyMap&)) {
        return [=](TestPropertyMap& item) {
            kind(item);
            item.SetDate(kDeliveryTime, LocalDate(2024, 3, 5, 14, 6, 7));
        };
    };
    const std::vector<std::pair<const char16_t*, const char16_t*>> created = {
        {u"name", u"RecordDateCreated"}, {u"type", u"Datetime"}, {u"defaultValue", u"D"}};
    ExpectValues({
        {"an e-mail", created, delivered(Email), u"D"},
        {"a document", created, delivered(Document), u"2024-03-05T14:06:07Z"},
        {"an e-mail's received date",
         {{u"name", u"RecordDateReceived"}, {u"type", u"Datetime"}},
         delivered(Email),
         u"2024-03-05T14:06:07Z"},
    });
}

TEST_F(FieldValueTest, AddressesNotExpandedWhenSwitchedOff) {
    // With expansion switched off the stored display name is read as it is, although an expansion
    // is available.
    WriteSettings({"\"HPRMSync.ExpandEmailAddressFields\"=dword:00000000"});
    TestPropertyMap* item = NewItem();
    item->SetStr(kDisplayTo, u"Ann");
    item->SetExpandedAddresses(kDisplayToTag, u"Ann Smith");
    EXPECT_EQ(CStdStr(Field({{u"name", u"udf:To"}})->get_FieldValueFromMap(item, VARIANT_FALSE)),
              u"Ann");
}

TEST_F(FieldValueTest, AddressesExpandedWithDuplicatesWhenSoConfigured) {
    // With the setting at 0 the expander is asked with 0 in place of -1; the item has no stored To
    // text, yet the expansion alone fills the value.
    WriteSettings({"\"HPRMSync.DistinctSentOnBahalfOf\"=dword:00000000"});
    TestPropertyMap* item = NewItem();
    item->SetExpandedAddresses(kDisplayToTag, u"Ann Smith");
    EXPECT_EQ(CStdStr(Field({{u"name", u"udf:To"}})->get_FieldValueFromMap(item, VARIANT_FALSE)),
              u"Ann Smith");
    const auto& calls = item->Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ExpandAddresses 0x0e04001f 0"), calls.end());
}

TEST_F(FieldValueTest, AlternativeNamesOfEmailFields) {
    // Comma-separated pairs of alternative=original: a pair without "=" and one with an empty
    // alternative are logged as errors and skipped, and an alternative for an unknown original
    // reads nothing. The alternative and the original read the same property.
    WriteSettings(
        {"\"HPRMSync.EmailFieldAlternativeNames\"=\"udf:Recipients=udf:To,Broken,"
         "udf:Nothing=udf:Unknown,=udf:To\""});
    const auto recipients = [](TestPropertyMap& item) {
        Email(item);
        item.SetStr(kDisplayTo, u"Ann");
    };
    ExpectValues({
        {"the alternative", {{u"name", u"udf:Recipients"}}, recipients, u"Ann"},
        {"the original", {{u"name", u"udf:To"}}, recipients, u"Ann"},
        {"no such original", {{u"name", u"udf:Nothing"}}, recipients, u""},
    });
    EXPECT_TRUE(log_.Contains("Error: Broken"));
    EXPECT_TRUE(log_.Contains("Error: =udf:To"));
    EXPECT_TRUE(log_.Contains("providing alternative:udf:Recipients for udf:To"));
}

// ---- Storing a value ----

TEST_F(FieldValueTest, AChangeIsListedStoredAndCopiedTyped) {
    TestPropertyMap* item = NewItem();
    const ILSKIVOFieldInfoPtr title =
        Field({{u"name", u"RecordTitle"}, {u"displayName", u"Title"}});
    // A change writes the HPRM- property, lists it in the changed-fields property, tab separated
    // with the field's name, and copies the value under the field's display name.
    ASSERT_EQ(title->raw_applyFieldChange(item, _bstr_t(u"Report"), 1), S_OK);
    EXPECT_EQ(item->Str(u"HPRM-RecordTitle"), u"Report");
    EXPECT_EQ(item->Str(u"Title"), u"Report") << "the typed copy under the shown name";
    EXPECT_EQ(item->Str(u"Quellix.ChangedFields"), u"\nHPRM-RecordTitle\tRecordTitle\t1\n");
    const auto& calls = item->Calls();
    // The list is written before the value; a find that misses answers calls.end(), which makes
    // the order check fail.
    const auto listed = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
        return call.starts_with("put_ItemStr Quellix.ChangedFields=");
    });
    const auto stored =
        std::find(calls.begin(), calls.end(), "put_ItemStr HPRM-RecordTitle=Report");
    EXPECT_LT(listed, stored) << "listed first";

    // A typed copy that fails leaves the change stored.
    const ILSKIVOFieldInfoPtr unnamed = Field({{u"name", u"RecordNumber"}, {u"displayName", u""}});
    EXPECT_EQ(unnamed->raw_applyFieldChange(item, _bstr_t(u"7"), 1), S_OK);
    EXPECT_EQ(item->Str(u"HPRM-RecordNumber"), u"7");
    EXPECT_TRUE(
        log_.Contains("CKIVOHPRMFieldInfo::raw_applyFieldChangeUnexpected return: 80070057"));

    // A failed store is raised.
    item->Fail(MapOp::PutItemStr, u"HPRM-RecordTitle", E_ACCESSDENIED);
    EXPECT_EQ(title->raw_applyFieldChange(item, _bstr_t(u"Again"), 1), E_ACCESSDENIED);
    EXPECT_TRUE(
        log_.Contains("CKIVOHPRMFieldInfo::raw_applyFieldChangeUnexpected return: 80070005"));
    // A null item is refused with E_INVALIDARG.
    EXPECT_EQ(title->raw_applyFieldChange(nullptr, _bstr_t(u"x"), 1), E_INVALIDARG);
}

TEST_F(FieldValueTest, TheAttachmentsCreationDateWins) {
    TestPropertyMap* item = NewItem();
    const DATE attachmentCreated = LocalDate(2024, 7, 1, 10, 0, 0);
    // The attachment's creation date on the item replaces the value given for RecordDateCreated
    // and is stored in the same text form the reads give.
    item->SetDate(u"KIVO.OriginalAttachmentCreateDate", attachmentCreated);
    const ILSKIVOFieldInfoPtr created = Field({{u"name", u"RecordDateCreated"},
                                               {u"displayName", u"Date Created"},
                                               {u"type", u"Datetime"}});
    ASSERT_EQ(created->raw_applyFieldChange(item, _bstr_t(u"2020-01-01T00:00:00Z"), 1), S_OK);
    EXPECT_EQ(item->Str(u"HPRM-RecordDateCreated"), u"2024-07-01T10:00:00Z");
    // The copy under the display name is stored as a date, not as text.
    EXPECT_TRUE(item->Date(u"Date Created")) << "the typed copy";

    // Without that date the given value stands.
    TestPropertyMap* plain = NewItem();
    // On an item without that date the same field stores the given text unchanged.
    ASSERT_EQ(created->raw_applyFieldChange(plain, _bstr_t(u"2020-01-01T00:00:00Z"), 1), S_OK);
    EXPECT_EQ(plain->Str(u"HPRM-RecordDateCreated"), u"2020-01-01T00:00:00Z");
}

TEST_F(FieldValueTest, ARecordTypeNameBringsItsUri) {
    const ILSKIVOFieldInfoPtr recordType =
        Field({{u"name", u"RecordRecordType"}, {u"displayName", u"Record Type"}});
    TestPropertyMap* item = NewItem();
    // The name matches a record type in any case, and the match's uri goes to a second property
    // beside the name.
    ASSERT_EQ(recordType->raw_applyFieldChange(item, _bstr_t(u"memo"), 1), S_OK);
    EXPECT_EQ(item->Str(u"HPRM-RecordRecordType"), u"memo");
    EXPECT_EQ(item->Str(u"HPRM-RecordRecordTypeKIVOUri"), u"2");

    TestPropertyMap* unknown = NewItem();
    // The name is written before the lookup, so an unknown name stays on the item while the uri
    // property is never written and the call answers E_INVALIDARG.
    EXPECT_EQ(recordType->raw_applyFieldChange(unknown, _bstr_t(u"Letter"), 1), E_INVALIDARG);
    EXPECT_EQ(unknown->Str(u"HPRM-RecordRecordType"), u"Letter") << "written before the check";
    EXPECT_FALSE(unknown->Has(u"HPRM-RecordRecordTypeKIVOUri"));
    EXPECT_TRUE(log_.Contains(": Failed to find record type with name:Letter"));

    // A failing write of the uri property is returned even though the name was found.
    item->Fail(MapOp::PutItemStr, u"HPRM-RecordRecordTypeKIVOUri", E_ACCESSDENIED);
    EXPECT_EQ(recordType->raw_applyFieldChange(item, _bstr_t(u"Document"), 1), E_ACCESSDENIED);
}

}  // namespace
