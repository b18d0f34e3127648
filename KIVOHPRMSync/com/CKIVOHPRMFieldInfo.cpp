/*
 * Answers the host's questions about one record field from three inputs: the attribute map copied
 * in by Initialise, the record types and folder flag, and the Boolean yes and no texts loaded by
 * the constructor. Each answer is worked out again on every call by reading attributes such as
 * "type", "name", "required" or "lookupValuesTsv"; only the read-only list and the e-mail table
 * are kept, and both are process-wide. Most COM getters run inside GuardedCall under their own
 * name, while the getters with constant answers reply directly. The choice getters, the field-type
 * getter and the raw/display conversions share the same type tests, so counts, indexes and texts
 * agree with each other. Until Initialise runs, every attribute reads as empty.
 */
#include "KIVOHPRMSync/com/CKIVOHPRMFieldInfo.h"

#include <utility>
#include <vector>

#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "KIVOCommon/filter/GuardedCall.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"

namespace {

// String resource ids of the texts a Boolean field offers as its second and third choices.
constexpr UINT IDS_BOOLEAN_YES = 4125;
constexpr UINT IDS_BOOLEAN_NO = 4126;
// What LSFieldInfo::GetFieldTypeIndex answers for a type it does not list.
constexpr LONG kUnlistedFieldTypeIndex = 16;
// The locale of currency values (English, United Kingdom).
constexpr LONG kCurrencyLocaleId = 2057;

// A non-empty text into *out; E_INVALIDARG, *out untouched, for an empty one.
HRESULT AnswerNonEmpty(BSTR* out, const CStdStr& text) {
    // The null check comes first, so a null out argument answers E_POINTER even when the text is
    // empty; a missing attribute answers E_INVALIDARG, not empty text.
    if (out == nullptr) {
        return E_POINTER;
    }
    return text.empty() ? E_INVALIDARG : AnswerText(out, text);
}

// "HPRMSync.ReadOnlyFieldsCsv": item property names of fields that are always read-only.
const std::vector<CStdStr>& ReadOnlyFields() {
    // Read and split at commas once per process, on the first IsReadOnly call; later changes to
    // the setting are not seen by this process.
    static const std::vector<CStdStr> fields =
        Tokenize(LSSetting::GetInstance().GetUserString(u"HPRMSync.ReadOnlyFieldsCsv", u""), u",");
    return fields;
}

}  // namespace

// The first entry is the object's identity. IDispatch is served by the dispatch implementation of
// IKIVOHPRMFieldInfo, so automation clients see that dual interface and not ILSKIVOFieldInfo.
std::span<const platform::InterfaceEntry<CKIVOHPRMFieldInfo>> CKIVOHPRMFieldInfo::InterfaceMap() {
    using Map = platform::InterfaceMap<CKIVOHPRMFieldInfo>;
    static constexpr platform::InterfaceEntry<CKIVOHPRMFieldInfo> map[] = {
        Map::Entry<IKIVOHPRMFieldInfo>(),
        Map::Entry<IDispatch, IKIVOHPRMFieldInfo>(),
        Map::Entry<ILSKIVOFieldInfo>(),
    };
    return map;
}

CKIVOHPRMFieldInfo::CKIVOHPRMFieldInfo() {
    // The load is skipped once the yes text holds text. The no text is loaded only together with
    // it, so if the yes string does not load, every construction tries both loads again.
    if (BooleanYesText.empty()) {
        BooleanYesText.Load(IDS_BOOLEAN_YES);
        BooleanNoText.Load(IDS_BOOLEAN_NO);
    }
}

CKIVOHPRMFieldInfo::~CKIVOHPRMFieldInfo() = default;

void CKIVOHPRMFieldInfo::Initialise(const FieldAttributeMap& attributes, bool isFolder) {
    // Copies the map, so later changes to the caller's map do not reach this field.
    _fieldInfoNameValueMap = attributes;
    _isFolder = isFolder;
    // The process-wide e-mail table is filled by the first Initialise that finds it empty. An
    // object the host creates and never initialises does not fill it.
    if (EmailFieldTagMap.empty()) {
        FillEmailFieldTagMap();
    }
}

void CKIVOHPRMFieldInfo::SetRecordTypes(RecordTypeInfos recordTypes, CStdStr contentTypeId) {
    // The by-value parameters are moved in, so a caller passing temporaries causes no further
    // copies.
    _recordTypes = std::move(recordTypes);
    _contentTypeId = std::move(contentTypeId);
}

bool CKIVOHPRMFieldInfo::IsReadOnly() {
    // Three tests run in order: an exact match of the property name in the configured list, a
    // field type of Unknown, then the "readOnly" attribute. Only the text "false" (Equals ignores
    // case) makes a field editable. For example, when readOnly is absent it reads as "", which is
    // not "false", so the answer is true.
    const std::vector<CStdStr>& listed = ReadOnlyFields();
    const CStdStr propertyName = GetPropertyName();
    for (const CStdStr& field : listed) {
        if (field == propertyName) {
            return true;
        }
    }
    LONG type = 0;
    // Goes through the COM getter so the mapping of raw_get_FieldType applies. Its HRESULT is not
    // checked; if the call fails, type stays 0, which is Unknown and therefore read-only.
    static_cast<ILSKIVOFieldInfo*>(this)->raw_get_FieldType(&type);
    if (type == static_cast<LONG>(LSFieldType::Unknown)) {
        return true;
    }
    return !Attribute(u"readOnly").Equals(u"false");
}

CStdStr CKIVOHPRMFieldInfo::GetType() const {
    return Attribute(u"type");
}

CStdStr CKIVOHPRMFieldInfo::GetContentTypeUriPropertyName() {
    return kRecordTypeUriPropertyName;
}

CStdStr CKIVOHPRMFieldInfo::GetContentTypePropertyName() {
    return kRecordTypePropertyName;
}

CStdStr CKIVOHPRMFieldInfo::GetPropertyName() {
    // The "name" attribute turned into the item's property name by FieldPropertyName;
    // raw_applyFieldChange and raw_get_FieldValueFromMap read and write values under this name.
    return FieldPropertyName(Attribute(u"name"));
}

LONG CKIVOHPRMFieldInfo::GetFieldType() {
    // Example: a type the table places at index 3 answers 3. An unlisted type gets index 16 and
    // answers 0, and so does any index above 16.
    const LONG index = GetFieldTypeIndex(GetType());
    return index < kUnlistedFieldTypeIndex ? index : 0;
}

CStdStr CKIVOHPRMFieldInfo::Attribute(const char16_t* key) const {
    // Every attribute read goes through AttributeOf on the copied map, so an uninitialised object
    // answers empty text for every key.
    return AttributeOf(_fieldInfoNameValueMap, key);
}

bool CKIVOHPRMFieldInfo::HasType(const char16_t* type) const {
    return GetType().Equals(type);
}

bool CKIVOHPRMFieldInfo::IsBoolean() const {
    return HasType(u"Boolean");
}

bool CKIVOHPRMFieldInfo::IsRecordTypeField() const {
    // Tests the raw "name" attribute, not the property name derived from it.
    return Attribute(u"name").Equals(u"RecordRecordType");
}

std::vector<CStdStr> CKIVOHPRMFieldInfo::RecordTypeChoices() const {
    std::vector<CStdStr> names;
    for (const RecordTypeInfo& type : _recordTypes) {
        // Offers only the record types whose folder flag matches the described item, in stored
        // order; ChoiceCount and ChoiceAt both depend on this same order.
        if (type.isFolder == _isFolder) {
            names.push_back(type.name);
        }
    }
    return names;
}

const RecordTypeInfo* CKIVOHPRMFieldInfo::FindRecordTypeByName(const CStdStr& name) const {
    for (const RecordTypeInfo& type : _recordTypes) {
        // The first match wins when names repeat, and the comparison ignores case.
        if (type.name.Equals(name.c_str())) {
            return &type;
        }
    }
    return nullptr;
}

HRESULT CKIVOHPRMFieldInfo::raw_get_DisplayName(BSTR* name) {
    return GuardedCall("CKIVOHPRMFieldInfo::raw_get_DisplayName", __FILE__, __LINE__,
                       [&] { return AnswerNonEmpty(name, Attribute(u"displayName")); });
}

HRESULT CKIVOHPRMFieldInfo::raw_get_InternalName(BSTR* name) {
    return GuardedCall("CKIVOHPRMFieldInfo::raw_get_InternalName", __FILE__, __LINE__,
                       [&] { return AnswerNonEmpty(name, Attribute(u"name")); });
}

HRESULT CKIVOHPRMFieldInfo::raw_get_isReadOnly(VARIANT_BOOL* value) {
    return GuardedCall("CKIVOHPRMFieldInfo::raw_get_isReadOnly", __FILE__, __LINE__,
                       [&] { return AnswerBool(value, IsReadOnly()); });
}

HRESULT CKIVOHPRMFieldInfo::raw_get_isDisplayedReadOnly(VARIANT_BOOL* value) {
    // Uses the same rule as raw_get_isReadOnly, so a field is shown read-only exactly when it is
    // read-only.
    return GuardedCall("CKIVOHPRMFieldInfo::raw_get_isDisplayedReadOnly", __FILE__, __LINE__,
                       [&] { return AnswerBool(value, IsReadOnly()); });
}

HRESULT CKIVOHPRMFieldInfo::raw_get_isUnchecked(VARIANT_BOOL* value) {
    return GuardedCall("CKIVOHPRMFieldInfo::raw_get_isUnchecked", __FILE__, __LINE__, [&] {
        // An absent attribute, or any text other than "false", answers true, so a field counts as
        // unchecked unless it says otherwise.
        return AnswerBool(value, !Attribute(u"uncheckedByDefault").Equals(u"false"));
    });
}

HRESULT CKIVOHPRMFieldInfo::raw_get_isRequired(VARIANT_BOOL* value) {
    // Only "true" (any case) marks a field required. Both required getters read this one
    // attribute, so there is no separate rule for additions.
    return GuardedCall("CKIVOHPRMFieldInfo::raw_get_isRequired", __FILE__, __LINE__,
                       [&] { return AnswerBool(value, Attribute(u"required").Equals(u"true")); });
}

HRESULT CKIVOHPRMFieldInfo::raw_get_isRequiredOnAddition(VARIANT_BOOL* value) {
    return GuardedCall("CKIVOHPRMFieldInfo::raw_get_isRequiredOnAddition", __FILE__, __LINE__,
                       [&] { return AnswerBool(value, Attribute(u"required").Equals(u"true")); });
}

HRESULT CKIVOHPRMFieldInfo::raw_get_isFlagA(VARIANT_BOOL* value) {
    // Getters with constant answers skip GuardedCall; AnswerBool alone handles the out argument.
    return AnswerBool(value, false);
}

HRESULT CKIVOHPRMFieldInfo::raw_get_isPercentage(VARIANT_BOOL* value) {
    return AnswerBool(value, false);
}

HRESULT CKIVOHPRMFieldInfo::raw_get_isCurrencyField(VARIANT_BOOL* value) {
    return GuardedCall("CKIVOHPRMFieldInfo::raw_get_isCurrencyField", __FILE__, __LINE__,
                       [&] { return AnswerBool(value, HasType(u"Currency")); });
}

HRESULT CKIVOHPRMFieldInfo::raw_get_isFlagB(VARIANT_BOOL* value) {
    return AnswerBool(value, false);
}

HRESULT CKIVOHPRMFieldInfo::raw_get_isTimeDisplayed(VARIANT_BOOL* value) {
    return GuardedCall("CKIVOHPRMFieldInfo::raw_get_isTimeDisplayed", __FILE__, __LINE__,
                       [&] { return AnswerBool(value, HasType(u"Datetime")); });
}

HRESULT CKIVOHPRMFieldInfo::raw_get_NumberA(LONG* value) {
    return AnswerLong(value, 0);
}

HRESULT CKIVOHPRMFieldInfo::raw_get_TextMaxLength(LONG* value) {
    return GuardedCall("CKIVOHPRMFieldInfo::raw_get_TextMaxLength", __FILE__, __LINE__, [&] {
        // An empty "length" answers 0. Any other text goes through ToInt, so "255" answers 255.
        RequireOut(value);
        const CStdStr length = Attribute(u"length");
        return AnswerLong(value, length.empty() ? 0 : ToInt(length));
    });
}

HRESULT CKIVOHPRMFieldInfo::raw_get_CurrencyLocaleId(LONG* value) {
    return AnswerLong(value, kCurrencyLocaleId);
}

HRESULT CKIVOHPRMFieldInfo::raw_get_NumberB(LONG* value) {
    return AnswerLong(value, -1);
}

HRESULT CKIVOHPRMFieldInfo::raw_get_isFlagC(VARIANT_BOOL* value) {
    return AnswerBool(value, false);
}

HRESULT CKIVOHPRMFieldInfo::raw_get_isFlagD(VARIANT_BOOL* value) {
    return AnswerBool(value, false);
}

HRESULT CKIVOHPRMFieldInfo::raw_unsupportedA(BSTR /*unused*/) {
    return E_NOTIMPL;
}

HRESULT CKIVOHPRMFieldInfo::raw_unsupportedB(BSTR /*unused*/) {
    return E_NOTIMPL;
}

HRESULT CKIVOHPRMFieldInfo::raw_get_isFlagE(VARIANT_BOOL* value) {
    return AnswerBool(value, false);
}

HRESULT CKIVOHPRMFieldInfo::raw_get_Default(BSTR* value) {
    // Any text is answered, empty included; raw_get_FieldValueFromMap uses this as its fallback
    // when nothing else yields a value.
    return GuardedCall("CKIVOHPRMFieldInfo::raw_get_Default", __FILE__, __LINE__,
                       [&] { return AnswerText(value, Attribute(u"defaultValue")); });
}

HRESULT CKIVOHPRMFieldInfo::raw_get_ChoiceCount(LONG* count) {
    return GuardedCall("CKIVOHPRMFieldInfo::raw_get_ChoiceCount", __FILE__, __LINE__, [&] {
        RequireOut(count);
        // The count must agree with raw_get_ChoiceAt, which tests the same cases in the same
        // order. A Boolean counts 3 (empty, yes, no), and a record-type field counts the record
        // types of its folder flag. Otherwise the count is the number of tab-separated lookups:
        // "Low\tMedium\tHigh" gives 3, and an empty attribute gives 0.
        const CStdStr lookups = Attribute(u"lookupValuesTsv");
        std::size_t choices = 0;
        if (IsBoolean()) {
            choices = 3;
        } else if (IsRecordTypeField()) {
            choices = RecordTypeChoices().size();
        } else if (!lookups.empty()) {
            choices = lookups.Split(u"\t").size();
        }
        return AnswerLong(count, static_cast<LONG>(choices));
    });
}

HRESULT CKIVOHPRMFieldInfo::raw_get_ChoiceAt(LONG index, BSTR* choice) {
    return GuardedCall("CKIVOHPRMFieldInfo::raw_get_ChoiceAt", __FILE__, __LINE__, [&] {
        RequireOut(choice);
        // Valid indexes run from 0 to size − 1; a negative or too-large index gives null.
        const auto at = [index](const std::vector<CStdStr>& choices) -> const CStdStr* {
            return index >= 0 && static_cast<std::size_t>(index) < choices.size() ? &choices[index]
                                                                                  : nullptr;
        };
        if (IsBoolean()) {
            // The leading empty choice lets a Boolean field show no value; index 1 is the yes text
            // and index 2 the no text.
            const std::vector<CStdStr> choices = {CStdStr(), BooleanYesText, BooleanNoText};
            const CStdStr* found = at(choices);
            return found == nullptr ? E_INVALIDARG : AnswerText(choice, *found);
        }
        if (IsRecordTypeField()) {
            const std::vector<CStdStr> choices = RecordTypeChoices();
            const CStdStr* found = at(choices);
            return found == nullptr ? E_INVALIDARG : AnswerText(choice, *found);
        }
        // An out-of-range index here answers S_OK with empty text, whereas the Boolean and
        // record-type cases above answer E_INVALIDARG.
        const CStdStr lookups = Attribute(u"lookupValuesTsv");
        const std::vector<CStdStr> choices =
            lookups.empty() ? std::vector<CStdStr>() : lookups.Split(u"\t");
        const CStdStr* found = at(choices);
        return AnswerText(choice, found == nullptr ? CStdStr() : *found);
    });
}

HRESULT CKIVOHPRMFieldInfo::raw_unsupportedC(BSTR /*unused1*/, BSTR /*unused2*/,
                                             BSTR* /*unused3*/) {
    return E_NOTIMPL;
}

HRESULT CKIVOHPRMFieldInfo::raw_get_FieldType(LONG* type) {
    return GuardedCall("CKIVOHPRMFieldInfo::raw_get_FieldType", __FILE__, __LINE__, [&] {
        RequireOut(type);
        // The type tests run in this order, and every comparison ignores case. Boolean comes first
        // and answers Choice. A String, Object or Xml type answers Choice only when it is the
        // record-type field or has lookups. Any type not listed keeps the Text answer after a
        // diagnostic log line.
        LSFieldType answer = LSFieldType::Text;
        if (HasType(u"Boolean")) {
            answer = LSFieldType::Choice;
        } else if (HasType(u"Enum")) {
            answer = LSFieldType::Enumeration;
        } else if (HasType(u"String") || HasType(u"Object") || HasType(u"Xml")) {
            const bool choice = IsRecordTypeField() || !Attribute(u"lookupValuesTsv").empty();
            answer = choice ? LSFieldType::Choice : LSFieldType::Text;
        } else if (HasType(u"Currency") || HasType(u"BigNumber") || HasType(u"Number") ||
                   HasType(u"Decimal")) {
            answer = LSFieldType::Number;
        } else if (HasType(u"Datetime") || HasType(u"Date")) {
            answer = LSFieldType::DateTime;
        } else {
            LS_LOG_DIAG << " Unexpected type: " << GetType();
        }
        return AnswerLong(type, static_cast<LONG>(answer));
    });
}

HRESULT CKIVOHPRMFieldInfo::raw_get_FieldAttribute(BSTR key, BSTR* value) {
    return GuardedCall("CKIVOHPRMFieldInfo::raw_get_FieldAttribute", __FILE__, __LINE__, [&] {
        // Any attribute can be read by its key; a missing or empty one answers E_INVALIDARG.
        return AnswerNonEmpty(value,
                              AttributeOf(_fieldInfoNameValueMap, BstrToStdStr(key).c_str()));
    });
}

HRESULT CKIVOHPRMFieldInfo::raw_get_FieldControlProgId(BSTR* progId) {
    return GuardedCall("CKIVOHPRMFieldInfo::raw_get_FieldControlProgId", __FILE__, __LINE__, [&] {
        // Date and Datetime fields get the date-time control; every other type gets the simple
        // one.
        const bool date = HasType(u"Date") || HasType(u"Datetime");
        return AnswerText(progId, CStdStr(date ? NamedProperties::DateTimeFieldProgId
                                               : NamedProperties::SimpleFieldProgId));
    });
}

HRESULT CKIVOHPRMFieldInfo::raw_get_RawFieldValue(BSTR display, BSTR* raw) {
    return GuardedCall("CKIVOHPRMFieldInfo::raw_get_RawFieldValue", __FILE__, __LINE__, [&] {
        // The reverse of raw_get_DisplayFieldValue for Booleans: the yes text becomes "true", the
        // no text becomes "false", and any other text passes through unchanged. Matching here uses
        // ==, while the display direction tests "true" and "false" with Equals.
        CStdStr result = BstrToStdStr(display);
        // Only a non-empty choice text converts: an empty one would turn "no value" into a
        // stored value.
        if (IsBoolean()) {
            if (!BooleanYesText.empty() && result == BooleanYesText) {
                result = u"true";
            }
            // Runs after the yes test has possibly changed the result to "true", so a text equal
            // to both the yes and no texts stays "true".
            if (!BooleanNoText.empty() && result == BooleanNoText) {
                result = u"false";
            }
        }
        return AnswerText(raw, result);
    });
}

HRESULT CKIVOHPRMFieldInfo::raw_get_DisplayFieldValue(BSTR raw, BSTR* display) {
    return GuardedCall("CKIVOHPRMFieldInfo::raw_get_DisplayFieldValue", __FILE__, __LINE__, [&] {
        CStdStr result = BstrToStdStr(raw);
        if (HasType(u"Datetime") || HasType(u"Date")) {
            // Date and Datetime values go through TrimHprmDateFraction. Apart from Booleans, all
            // other types pass through unchanged.
            result = TrimHprmDateFraction(result, true);
        } else if (IsBoolean()) {
            // Only "true" or "false" (any case) are translated, and only when the matching
            // resource text loaded.
            if (!BooleanYesText.empty() && result.Equals(u"true")) {
                result = BooleanYesText;
            }
            if (!BooleanNoText.empty() && result.Equals(u"false")) {
                result = BooleanNoText;
            }
        }
        return AnswerText(display, result);
    });
}

HRESULT CKIVOHPRMFieldInfo::raw_get_canBePartOfMultiItemEdit(VARIANT_BOOL* value) {
    // An absent attribute answers true; only "false" keeps the field out of multi-item edits.
    return GuardedCall(
        "CKIVOHPRMFieldInfo::raw_get_canBePartOfMultiItemEdit", __FILE__, __LINE__,
        [&] { return AnswerBool(value, !Attribute(u"multiEdit").Equals(u"false")); });
}

HRESULT CKIVOHPRMFieldInfo::raw_get_isContentTypeSelectionField(VARIANT_BOOL* value) {
    return GuardedCall(
        "CKIVOHPRMFieldInfo::raw_get_isContentTypeSelectionField", __FILE__, __LINE__, [&] {
            // Compares property names, so only the field whose property is kRecordTypePropertyName
            // answers true.
            return AnswerBool(value,
                              GetPropertyName().Equals(GetContentTypePropertyName().c_str()));
        });
}

HRESULT CKIVOHPRMFieldInfo::raw_get_RawContentTypeValue(BSTR name, BSTR* uri) {
    return GuardedCall("CKIVOHPRMFieldInfo::raw_get_RawContentTypeValue", __FILE__, __LINE__, [&] {
        RequireOut(uri);
        const CStdStr wanted = BstrToStdStr(name);
        // Searches by name in any case across all record types, not only those of the folder flag
        // that RecordTypeChoices offers.
        const RecordTypeInfo* type = FindRecordTypeByName(wanted);
        if (type == nullptr || type->uri.empty()) {
            LS_LOG_ERROR << "Failed to translate content type to id : " << wanted;
            return E_INVALIDARG;
        }
        return AnswerText(uri, type->uri);
    });
}

HRESULT CKIVOHPRMFieldInfo::raw_get_isFlagF(VARIANT_BOOL* value) {
    return AnswerBool(value, false);
}
