/*
 * Checks how a CKIVOHPRMFieldInfo answers the host's field-info calls from the attribute map it is
 * built with: its host type and control, its flags, names and attributes, its text length, its
 * choices, and the conversion between stored and displayed texts. Fields come from the
 * FieldSetTest fixture's NewField, which takes the attributes and, when given, whether the field
 * serves folders and which record types are on offer. Settings written with WriteSettings and
 * lines in the fixture's log_ are read back where a call has those side effects. Most tests run a
 * table, with SCOPED_TRACE naming the row of any failure.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CorvaneCommon/TextHelpers.h"
#include "tests/support/FieldSetTest.h"

namespace {

using Names = std::vector<std::u16string>;

// The getters answer VARIANT_BOOL, so the tables keep plain bools and compare through these two
// values.
constexpr VARIANT_BOOL kTrue = VARIANT_TRUE;
constexpr VARIANT_BOOL kFalse = VARIANT_FALSE;

// Two document record types and one folder record type, the folder in the middle.
RecordTypeInfos SampleRecordTypes() {
    // The uris are not in list order, and the folder type sits between the two document types, so
    // the choice lists show both the filtering by kind and the kept order; "Nameless" has an empty
    // uri, which the record-type field lists as a choice but refuses to translate.
    return {{.name = u"Document", .uri = u"1"},
            {.name = u"Box", .uri = u"3", .containerLevel = 2, .isFolder = true},
            {.name = u"Memo", .uri = u"2"},
            {.name = u"Nameless", .uri = u""}};
}

class FieldInfoTest : public testsupport::FieldSetTest {
protected:
    // The choices a field answers: its count, then each index up to the count.
    static Names Choices(ILSKIVOFieldInfo* field) {
        Names choices;
        // The count is asked again on every pass, and the texts come back in index order from 0.
        for (LONG i = 0; i < field->get_ChoiceCount(); ++i) {
            choices.emplace_back(CStdStr(field->get_ChoiceAt(i)));
        }
        return choices;
    }

    // The answer of raw_get_ChoiceAt at `index`: its result and text.
    static std::pair<HRESULT, std::u16string> ChoiceAt(ILSKIVOFieldInfo* field, LONG index) {
        _bstr_t choice;
        // The raw_ form hands back a failing HRESULT as a value instead of raising it; the _bstr_t
        // takes ownership of any string the call writes, and one left unwritten reads as empty
        // text.
        const HRESULT hr = field->raw_get_ChoiceAt(index, choice.GetAddress());
        return {hr, CStdStr(choice)};
    }
};

// The host's field type, the changed-list type index and the control, by the catalogue's
// format name.
TEST_F(FieldInfoTest, TypesAnswerTheirHostTypeIndexAndControl) {
    // Type names match in any case ("enum", "number", "DATE"). Lookup values turn a String into
    // field type 3, the kind Boolean and the record-type field share, while its type index stays
    // 1; a name matching "recordrecordtype" in any case does the same for an Object. Unknown or
    // empty types fall back to 2 and 0.
    const struct {
        const char16_t* type;
        const char16_t* name;
        const char16_t* lookups;
        LONG fieldType;
        LONG typeIndex;
        bool dateControl;
        bool timeDisplayed;
        bool currency;
    } cases[] = {
        {u"Boolean", u"X", u"", 3, 7, false, false, false},
        {u"enum", u"X", u"", 4, 0, false, false, false},
        {u"String", u"X", u"", 2, 1, false, false, false},
        {u"String", u"X", u"A\tB", 3, 1, false, false, false},
        {u"Object", u"recordrecordtype", u"", 3, 0, false, false, false},
        {u"XML", u"X", u"", 2, 0, false, false, false},
        {u"Currency", u"X", u"", 5, 0, false, false, true},
        {u"BigNumber", u"X", u"", 5, 5, false, false, false},
        {u"number", u"X", u"", 5, 6, false, false, false},
        {u"Decimal", u"X", u"", 5, 0, false, false, false},
        {u"Datetime", u"X", u"", 6, 8, true, true, false},
        {u"DATE", u"X", u"", 6, 0, true, false, false},
        {u"Geography", u"X", u"", 2, 0, false, false, false},
        {u"", u"X", u"", 2, 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToAnsi(CStdStr(c.type) + u" " + c.name));
        const ILSKIVOFieldInfoPtr field =
            NewField({{u"type", c.type}, {u"name", c.name}, {u"lookupValuesTsv", c.lookups}});
        EXPECT_EQ(field->get_FieldType(), c.fieldType);
        // The cast relies on NewField putting a CKIVOHPRMFieldInfo behind the interface;
        // GetFieldType answers the changed-list index, not a host call.
        EXPECT_EQ(static_cast<CKIVOHPRMFieldInfo&>(*field).GetFieldType(), c.typeIndex);
        // Only the two date types get the date-time control, and of them only Datetime shows the
        // time.
        EXPECT_EQ(CStdStr(field->get_FieldControlProgId()),
                  c.dateControl ? u"KIVO.DateTimeField.1" : u"KIVO.SimpleField.1");
        EXPECT_EQ(field->get_isTimeDisplayed(), c.timeDisplayed ? kTrue : kFalse);
        EXPECT_EQ(field->get_isCurrencyField(), c.currency ? kTrue : kFalse);
    }
    // Only the unknown name is looked for in the log; the empty type's row asserts nothing about
    // logging.
    EXPECT_TRUE(log_.Contains(" Unexpected type: Geography"));
}

TEST_F(FieldInfoTest, ReadOnlyByTheSettingOrTheAttribute) {
    // The setting lists property names, the field name after the "HPRM-" prefix, separated by
    // commas; a listed field is read-only even when its attribute says "false".
    WriteSettings({"\"HPRMSync.ReadOnlyFieldsCsv\"=\"HPRM-RecordTitle, HPRM-RecordNumber\""});
    const struct {
        const char16_t* name;
        const char16_t* readOnly;  // null: no such attribute
        bool expected;
    } cases[] = {
        {u"RecordTitle", u"false", true},
        {u"RecordNumber", u"false", false},  // listed with a leading blank: not listed
        {u"X", u"FALSE", false},
        {u"X", u"true", true},
        {u"X", u"", true},
        {u"X", u"no", true},
        {u"X", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            WideToAnsi(CStdStr(c.name) + u" " + (c.readOnly == nullptr ? u"(none)" : c.readOnly)));
        const ILSKIVOFieldInfoPtr field = NewField({{u"name", c.name}});
        auto& info = static_cast<CKIVOHPRMFieldInfo&>(*field);
        FieldAttributeMap attributes = {{u"name", c.name}, {u"type", u"String"}};
        if (c.readOnly != nullptr) {
            attributes[u"readOnly"] = c.readOnly;
        }
        // Initialise runs again on the field NewField built, replacing its attributes with this
        // row's; false builds it for documents. Only "false", in any case, makes the field
        // writable: an empty, other or absent attribute leaves it read-only, and the displayed
        // flag follows.
        info.Initialise(attributes, false);
        EXPECT_EQ(field->get_isReadOnly(), c.expected ? kTrue : kFalse);
        EXPECT_EQ(field->get_isDisplayedReadOnly(), c.expected ? kTrue : kFalse);
    }
}

// The flags the attributes carry as "true" and "false" texts.
TEST_F(FieldInfoTest, FlagsOfTheAttributes) {
    const struct {
        const char16_t* value;
        bool unchecked;  // "uncheckedByDefault": true unless "false"
        bool required;   // "required": only "true"
        bool multiEdit;  // "multiEdit": true unless "false"
    } cases[] = {
        {u"false", false, false, false}, {u"FALSE", false, false, false},
        {u"true", true, true, true},     {u"True", true, true, true},
        {u"", true, false, true},        {u"1", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToAnsi(CStdStr(c.value)));
        const ILSKIVOFieldInfoPtr field = NewField(
            {{u"uncheckedByDefault", c.value}, {u"required", c.value}, {u"multiEdit", c.value}});
        EXPECT_EQ(field->get_isUnchecked(), c.unchecked ? kTrue : kFalse);
        EXPECT_EQ(field->get_isRequired(), c.required ? kTrue : kFalse);
        // Required on addition follows the same attribute as required.
        EXPECT_EQ(field->get_isRequiredOnAddition(), c.required ? kTrue : kFalse);
        EXPECT_EQ(field->get_canBePartOfMultiItemEdit(), c.multiEdit ? kTrue : kFalse);
    }
}

TEST_F(FieldInfoTest, NamesAttributesAndTheRecordTypeField) {
    const ILSKIVOFieldInfoPtr title =
        NewField({{u"name", u"RecordTitle"}, {u"displayName", u"Title"}, {u"defaultValue", u""}});
    EXPECT_EQ(CStdStr(title->get_DisplayName()), u"Title");
    EXPECT_EQ(CStdStr(title->get_InternalName()), u"RecordTitle");
    EXPECT_EQ(CStdStr(title->get_FieldAttribute(_bstr_t(u"name"))), u"RecordTitle");
    EXPECT_EQ(title->get_isContentTypeSelectionField(), kFalse);
    // The property name is the field name after the "HPRM-" prefix, the same form the read-only
    // setting lists.
    EXPECT_EQ(static_cast<CKIVOHPRMFieldInfo&>(*title).GetPropertyName(), u"HPRM-RecordTitle");
    _bstr_t value;
    // An empty defaultValue is still an answer, S_OK with empty text, unlike the empty names
    // refused below.
    EXPECT_EQ(title->raw_get_Default(value.GetAddress()), S_OK) << "empty included";
    EXPECT_EQ(value.length(), 0u);

    // An empty or absent attribute, or a key in another case, is refused; the out stays.
    const ILSKIVOFieldInfoPtr blank = NewField({{u"displayName", u""}, {u"name", u""}});
    // The key matches only in its own case, so "Name" misses "name"; a null key is refused too,
    // and so is defaultValue, which exists but is empty, although raw_get_Default answered it with
    // S_OK above.
    for (const auto& call : std::vector<std::function<HRESULT(BSTR*)>>{
             [&](BSTR* out) { return blank->raw_get_DisplayName(out); },
             [&](BSTR* out) { return blank->raw_get_InternalName(out); },
             [&](BSTR* out) { return title->raw_get_FieldAttribute(_bstr_t(u"Name"), out); },
             [&](BSTR* out) {
                 return title->raw_get_FieldAttribute(_bstr_t(u"defaultValue"), out);
             },
             [&](BSTR* out) { return title->raw_get_FieldAttribute(nullptr, out); },
         }) {
        // The pointer holds its own address, a value no call would write, so the check after the
        // call shows whether the refused call touched the out.
        BSTR untouched = reinterpret_cast<BSTR>(&untouched);
        EXPECT_EQ(call(&untouched), E_INVALIDARG);
        EXPECT_EQ(untouched, reinterpret_cast<BSTR>(&untouched));
    }

    // The record-type field, whatever the case of its name; its names translate to uris
    // among all record types.
    const ILSKIVOFieldInfoPtr recordType =
        NewField({{u"name", u"recordRecordType"}}, false, SampleRecordTypes());
    EXPECT_EQ(recordType->get_isContentTypeSelectionField(), kTrue);
    // Names match the record types in any case and include the folder type "Box", though a
    // document field's choices leave it out.
    EXPECT_EQ(CStdStr(recordType->get_RawContentTypeValue(_bstr_t(u"MEMO"))), u"2");
    EXPECT_EQ(CStdStr(recordType->get_RawContentTypeValue(_bstr_t(u"box"))), u"3");
    // An unknown name and a known one with an empty uri fail alike, with E_INVALIDARG and a log
    // line naming the text.
    for (const char16_t* name : {u"Unknown", u"Nameless"}) {
        _bstr_t uri;
        EXPECT_EQ(recordType->raw_get_RawContentTypeValue(_bstr_t(name), uri.GetAddress()),
                  E_INVALIDARG);
        EXPECT_TRUE(
            log_.Contains("Failed to translate content type to id : " + WideToAnsi(CStdStr(name))));
    }
}

TEST_F(FieldInfoTest, TextMaxLength) {
    const struct {
        const char16_t* length;
        HRESULT result;
        LONG expected;
    } cases[] = {
        {u"254", S_OK, 254}, {u"0", S_OK, 0},     {u"abc", S_OK, 0},
        {u"", S_OK, 0},      {u"12ab", S_OK, 12}, {u"  ", E_INVALIDARG, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToAnsi(CStdStr(u"'") + c.length + u"'"));
        const ILSKIVOFieldInfoPtr field = NewField({{u"length", c.length}});
        LONG length = 0;
        // The length is read from its leading digits: "12ab" gives 12, and text with none, even
        // empty text, gives 0 with S_OK; only the row of blanks alone is refused.
        EXPECT_EQ(field->raw_get_TextMaxLength(&length), c.result);
        EXPECT_EQ(length, c.expected);
    }
}

TEST_F(FieldInfoTest, ChoicesByKindOfField) {
    // A Boolean field: no value, yes, no; nothing else.
    const ILSKIVOFieldInfoPtr flag = NewField({{u"type", u"boolean"}});
    // A Boolean field has three choices, the empty one first; indexes outside 0 to 2 are refused.
    EXPECT_EQ(Choices(flag), (Names{u"", u"Yes", u"No"}));
    EXPECT_EQ(ChoiceAt(flag, 3).first, E_INVALIDARG);
    EXPECT_EQ(ChoiceAt(flag, -1).first, E_INVALIDARG);

    // The record-type field offers the record types of its kind, in list order.
    const ILSKIVOFieldInfoPtr documents =
        NewField({{u"name", u"RecordRecordType"}}, false, SampleRecordTypes());
    // A document field lists every non-folder type in list order, "Nameless" included; a folder
    // field, below, lists only the folder type.
    EXPECT_EQ(Choices(documents), (Names{u"Document", u"Memo", u"Nameless"}));
    EXPECT_EQ(ChoiceAt(documents, 3).first, E_INVALIDARG);
    EXPECT_EQ(ChoiceAt(documents, -1).first, E_INVALIDARG);
    const ILSKIVOFieldInfoPtr folders =
        NewField({{u"name", u"RecordRecordType"}}, true, SampleRecordTypes());
    EXPECT_EQ(Choices(folders), Names{u"Box"});

    // Lookup values, empty ones kept; past them an empty choice.
    const ILSKIVOFieldInfoPtr lookups = NewField({{u"lookupValuesTsv", u"A\t\tC\t"}});
    // Splitting at each tab keeps empty values, so the trailing tab adds a fourth, empty one.
    // Unlike the kinds above, an index outside the lookups answers S_OK with empty text instead of
    // being refused.
    EXPECT_EQ(Choices(lookups), (Names{u"A", u"", u"C", u""}));
    EXPECT_EQ(ChoiceAt(lookups, 4), std::make_pair(S_OK, std::u16string()));
    EXPECT_EQ(ChoiceAt(lookups, -1), std::make_pair(S_OK, std::u16string()));

    const ILSKIVOFieldInfoPtr none = NewField({});
    EXPECT_EQ(none->get_ChoiceCount(), 0);
    // A field without lookups has no choices, yet index 0 still answers S_OK with empty text.
    EXPECT_EQ(ChoiceAt(none, 0), std::make_pair(S_OK, std::u16string()));
}

// Displaying maps a stored Boolean text in any case to a choice text ("TRUE" shows Yes), and
// anything else shows as stored; storing maps back only the exact choice texts, so "yes" stays
// "yes". A Datetime's stored text loses the fraction of its seconds, and typed text passes through
// every non-Boolean row unchanged.
TEST_F(FieldInfoTest, DisplayedAndStoredTexts) {
    const struct {
        const char16_t* type;
        const char16_t* stored;
        const char16_t* displayed;  // what the stored text shows as
        const char16_t* typed;
        const char16_t* raw;  // what the typed text is stored as
    } cases[] = {
        {u"Boolean", u"TRUE", u"Yes", u"Yes", u"true"},
        {u"Boolean", u"false", u"No", u"No", u"false"},
        {u"Boolean", u"maybe", u"maybe", u"yes", u"yes"},
        {u"Boolean", u"", u"", u"", u""},
        {u"Datetime", u"2024-05-06T07:08:09.1234567Z", u"2024-05-06T07:08:09Z", u"Yes", u"Yes"},
        {u"date", u"2024-05-06T00:00:00Z", u"2024-05-06T00:00:00Z", u"x", u"x"},
        {u"String", u"true", u"true", u"Yes", u"Yes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToAnsi(CStdStr(c.type) + u" " + c.stored));
        const ILSKIVOFieldInfoPtr field = NewField({{u"type", c.type}});
        EXPECT_EQ(CStdStr(field->get_DisplayFieldValue(_bstr_t(c.stored))), c.displayed);
        EXPECT_EQ(CStdStr(field->get_RawFieldValue(_bstr_t(c.typed))), c.raw);
    }
}

// Without the choice texts (a language that lacks them) a Boolean field converts nothing:
// no value stays no value, and a stored value keeps its text.
TEST_F(FieldInfoTest, EmptyChoiceTextsConvertNothing) {
    const ILSKIVOFieldInfoPtr field = NewField({{u"type", u"Boolean"}});
    // The choice texts are static and shared by every field; this field was made before they are
    // cleared, and a field constructed later loads them again, as AnObjectNeverInitialised checks.
    LSFieldInfo::BooleanYesText.clear();
    LSFieldInfo::BooleanNoText.clear();
    // With both texts empty an empty value equals them, yet it is stored as empty, not as "true"
    // or "false".
    EXPECT_EQ(CStdStr(field->get_RawFieldValue(_bstr_t(u""))), u"");
    EXPECT_EQ(CStdStr(field->get_DisplayFieldValue(_bstr_t(u"true"))), u"true");
    EXPECT_EQ(CStdStr(field->get_DisplayFieldValue(_bstr_t(u"False"))), u"False");
}

// An object the host makes itself and never initialises.
TEST_F(FieldInfoTest, AnObjectNeverInitialised) {
    void* created = nullptr;
    // Made through the platform's CreateObject instead of NewField, so Initialise never runs and
    // each answer below comes from the constructed state.
    ASSERT_EQ(platform::CreateObject<CKIVOHPRMFieldInfo>(TheModule, nullptr,
                                                         uuidof<ILSKIVOFieldInfo>(), &created),
              S_OK);
    // false adopts the reference CreateObject handed back instead of adding another.
    const ILSKIVOFieldInfoPtr field(static_cast<ILSKIVOFieldInfo*>(created), false);
    _bstr_t name;
    EXPECT_EQ(field->raw_get_DisplayName(name.GetAddress()), E_INVALIDARG);
    EXPECT_EQ(field->raw_get_InternalName(name.GetAddress()), E_INVALIDARG);
    // Without attributes the field answers like an unknown type (2), is read-only as with an
    // absent readOnly attribute, and has no choices.
    EXPECT_EQ(field->get_FieldType(), 2);
    EXPECT_EQ(field->get_isReadOnly(), kTrue);
    EXPECT_EQ(field->get_ChoiceCount(), 0);
    EXPECT_EQ(CStdStr(LSFieldInfo::BooleanYesText), u"Yes") << "loaded by the constructor";
    EXPECT_EQ(CStdStr(LSFieldInfo::BooleanNoText), u"No");
}

TEST_F(FieldInfoTest, NullOutArgumentsAreRefused) {
    const ILSKIVOFieldInfoPtr field = NewField({{u"type", u"Boolean"}});
    ILSKIVOFieldInfo* f = field;
    // Each raw getter gets a null out and must answer E_POINTER; the other arguments are valid, a
    // live item from NewItem included, so the null out is the only cause.
    const std::function<HRESULT()> calls[] = {
        [&] { return f->raw_get_DisplayName(nullptr); },
        [&] { return f->raw_get_InternalName(nullptr); },
        [&] { return f->raw_get_isReadOnly(nullptr); },
        [&] { return f->raw_get_isUnchecked(nullptr); },
        [&] { return f->raw_get_isRequired(nullptr); },
        [&] { return f->raw_get_isFlagA(nullptr); },
        [&] { return f->raw_get_TextMaxLength(nullptr); },
        [&] { return f->raw_get_CurrencyLocaleId(nullptr); },
        [&] { return f->raw_get_Default(nullptr); },
        [&] { return f->raw_get_ChoiceCount(nullptr); },
        [&] { return f->raw_get_ChoiceAt(0, nullptr); },
        [&] { return f->raw_get_FieldType(nullptr); },
        [&] { return f->raw_get_FieldAttribute(_bstr_t(u"name"), nullptr); },
        [&] { return f->raw_get_FieldControlProgId(nullptr); },
        [&] { return f->raw_get_RawFieldValue(_bstr_t(u"Yes"), nullptr); },
        [&] { return f->raw_get_DisplayFieldValue(_bstr_t(u"true"), nullptr); },
        [&] { return f->raw_get_RawContentTypeValue(_bstr_t(u"x"), nullptr); },
        [&] { return f->raw_get_FieldValueFromMap(NewItem(), VARIANT_FALSE, nullptr); },
    };
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        // The index in the message names the row that failed.
        EXPECT_EQ(calls[i](), E_POINTER) << "call " << i;
    }
}

}  // namespace
