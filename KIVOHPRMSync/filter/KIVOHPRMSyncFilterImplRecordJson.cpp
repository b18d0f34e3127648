/*
 * Turns a record's JSON from the service into flat text properties, and reads its from-user,
 * to-user and received-date values. SetPropsFromRecordJson walks the record's members and names
 * each property with the filter name, "-" and the encoded member name. User-defined "Fields" go to
 * GetUdfFieldValue, which picks a reader from kUdfTypes by the field's "__type". Object members
 * become text through ObjectText, and linked ones also get a "KIVOUri" property. The
 * from/to/received getters prefer a configured user-defined field and fall back to built-in record
 * members.
 */
#include <string>

#include "CorvaneCommon/JsonBridge.h"
#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/filter/LSSyncHelper.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/RecordProperties.h"
#include "platform/text/CodePage.h"

namespace {

// The decimal text of an integral JSON number, in 64 bits.
CStdStr IntegralText(const Json::Value& number) {
    // isInt64 is tried first, so a value above the signed range takes the unsigned path instead of
    // wrapping. For example, 2^63 gives "9223372036854775808".
    return CStdStr(number.isInt64() ? std::to_string(number.asInt64())
                                    : std::to_string(number.asUInt64()));
}

// The text of a property's "Value": "1" or "0" for a boolean, the decimal text of an
// integral number, else its string form.
CStdStr ValueText(const Json::Value& value) {
    if (value.isBool()) {
        return value.asBool() ? u"1" : u"0";
    }
    if (value.isIntegral()) {
        return IntegralText(value);
    }
    return AsWString(value);
}

// The text of an object member: its date, name, record-type name or value; "" for anything
// else.
CStdStr ObjectText(const Json::Value& object, const CStdStr& name) {
    // The order matters: an object holding both "DateTime" and "Value" yields the date.
    if (FindJsonMember(object, "DateTime") != nullptr) {
        return JsonDateToUtcText(object, true);
    }
    if (const Json::Value* person = FindJsonMember(object, "NameString")) {
        return AsWString(*person);
    }
    if (const Json::Value* type = FindJsonMember(object, "RecordTypeName")) {
        return GetJsonWString(*type, "Value");
    }
    if (const Json::Value* value = FindJsonMember(object, "Value")) {
        return ValueText(*value);
    }
    LS_LOG_DIAG << "No value found for record property " << name;
    return CStdStr();
}

// The title a record's container is shown by, or "" to treat it like any other member.
CStdStr ContainerText(const Json::Value& container) {
    // In stream-search mode the tooltip is used. An empty result makes the caller handle the
    // container like any other object member.
    if (GetStreamSearch()) {
        return GetJsonWString(container, "ToolTip");
    }
    return GetPropertyValueText(container, "RecordTitle");
}

// The text of a named user-defined field of `record` when the field is there and not null.
bool UserFieldValue(const Json::Value& record, const CStdStr& fieldName,
                    const Json::Value*& field) {
    // An empty name means no field is configured, so false is returned without a lookup and
    // `field` is left as it was. A field that is absent sets `field` to null.
    if (fieldName.empty()) {
        return false;
    }
    field = FindJsonMember(JsonMember(record, "Fields"), platform::Utf16ToUtf8(fieldName).c_str());
    return field != nullptr && !field->isNull();
}

// The NameString of a person member of `record` when it is there and not null.
bool PersonName(const Json::Value& record, const char* member, CStdStr& name) {
    const Json::Value* person = FindJsonMember(record, member);
    if (person == nullptr || person->isNull()) {
        return false;
    }
    // Returns true even when "NameString" is empty, so callers use the empty name instead of
    // falling back.
    name = GetJsonWString(*person, "NameString");
    return true;
}

// The date text of a member of `record` when it is there; a null one is refused by the reader.
CStdStr MemberDate(const Json::Value& record, const char* member) {
    const Json::Value* date = FindJsonMember(record, member);
    return date != nullptr ? JsonDateToUtcText(*date, true) : CStdStr();
}

using UdfReader = CStdStr (*)(const Json::Value& field);

// A "__type" must match a name exactly to pick its reader; the first match wins.
struct UdfType {
    const char16_t* name;
    UdfReader read;
};

// The user-defined field types, as the ServiceAPI names them in "__type".
const UdfType kUdfTypes[] = {
    {u"HP.HPTRIM.ServiceModel.TrimProperty`1[[System.Boolean, mscorlib]], "
     u"HP.HPTRIM.ServiceAPI.Model",
     [](const Json::Value& field) { return CStdStr(GetJsonValueBool(field) ? u"1" : u"0"); }},
    // In double precision: the amount the user entered, with six decimals.
    {u"HP.HPTRIM.ServiceModel.TrimProperty`1[[System.Decimal, mscorlib]], "
     u"HP.HPTRIM.ServiceAPI.Model",
     [](const Json::Value& field) {
         // "%f" gives six decimals, for example 12.5 becomes "12.500000".
         return FormatString(u"%f", JsonMember(field, "Value").asDouble());
     }},
    {u"HP.HPTRIM.ServiceModel.TrimDateTime, HP.HPTRIM.ServiceAPI.Model",
     [](const Json::Value& field) { return JsonDateToUtcText(field, true); }},
    {u"HP.HPTRIM.ServiceModel.TrimProperty`1[[System.Int64, mscorlib]], "
     u"HP.HPTRIM.ServiceAPI.Model",
     [](const Json::Value& field) { return GetJsonValueInt64AsWString(field, u"0"); }},
    {u"HP.HPTRIM.ServiceModel.LocationRef, HP.HPTRIM.ServiceAPI.Model",
     [](const Json::Value& field) { return GetJsonIntAsWString(field, "Uri", u"0"); }},
    {u"HP.HPTRIM.ServiceModel.TrimProperty`1[[System.Int32, mscorlib]], "
     u"HP.HPTRIM.ServiceAPI.Model",
     [](const Json::Value& field) { return GetJsonValueInt64AsWString(field, u"0"); }},
    {u"HP.HPTRIM.ServiceModel.TrimStringProperty, HP.HPTRIM.ServiceAPI.Model",
     [](const Json::Value& field) { return GetJsonWString(field, "Value"); }},
};

}  // namespace

void KIVOHPRMSyncFilterImpl::SetPropsFromRecordJson(const Json::Value& record,
                                                    PropertyValues& properties) {
    // A record that is not an object adds no properties.
    if (!record.isObject()) {
        return;
    }
    const CStdStr prefix = GetFilterName() + u"-";
    for (auto member = record.begin(); member != record.end(); ++member) {
        const std::string key = member.name();
        const CStdStr name(key);
        const CStdStr propertyName = prefix + LSSyncHelper::EncodeFieldName(name);
        const Json::Value& value = *member;
        // These members are skipped, so they add no property at all.
        if (key == "EnabledCommandIds" || key == "TrimType") {
            continue;
        }
        if (key == "Fields") {
            // A "Fields" member that is not an object is ignored. Each user-defined field is
            // stored under its own name and not under "Fields".
            if (value.isObject()) {
                for (auto field = value.begin(); field != value.end(); ++field) {
                    GetUdfFieldValue(properties, prefix, CStdStr(field.name()), *field);
                }
            }
            continue;
        }
        if (key == "Uri") {
            properties[propertyName] = GetJsonIntAsWString(record, "Uri", u"0");
            continue;
        }
        // A container with an empty title falls through to the generic handling below.
        if (key == "RecordContainer") {
            CStdStr title = ContainerText(value);
            if (!title.empty()) {
                properties[propertyName] = std::move(title);
                continue;
            }
        }
        // A scalar member is logged and stored as empty text, so the property exists but holds
        // nothing.
        if (!value.isObject() && !value.isNull()) {
            LS_LOG_DIAG << "Record property is no object: " << name;
            properties[propertyName] = CStdStr();
            continue;
        }
        CStdStr text = ObjectText(value, name);
        // For a linked object, the "KIVOUri" property holds its Uri, and the Uri also stands in
        // for empty text. For example, {"Uri": 5} with no other member stores "5" under both
        // names.
        if (FindJsonMember(value, "Uri") != nullptr) {
            const CStdStr uri = GetJsonIntAsWString(value, "Uri", u"0");
            if (text.empty()) {
                text = uri;
            }
            properties[propertyName + u"KIVOUri"] = uri;
        }
        properties[propertyName] = std::move(text);
    }
}

void KIVOHPRMSyncFilterImpl::GetUdfFieldValue(PropertyValues& properties, const CStdStr& prefix,
                                              const CStdStr& name, const Json::Value& field) {
    const CStdStr type = GetJsonWString(field, "__type");
    CStdStr value;
    bool known = false;
    for (const UdfType& candidate : kUdfTypes) {
        if (type.Equals(candidate.name)) {
            value = candidate.read(field);
            known = true;
            break;
        }
    }
    // A field of unknown type is logged, but it is still stored with empty text below.
    if (!known) {
        LS_LOG_ERROR << "Skipping udf field: " << name << " as unexpected type: " << type;
    }
    // Assigning through operator[] replaces any value already stored under that name.
    properties[prefix + kUserFieldPrefix + LSSyncHelper::EncodeFieldName(name)] = value;
}

CStdStr KIVOHPRMSyncFilterImpl::GetFromUserValue(bool isMessage, const Json::Value& record) {
    const Json::Value* field = nullptr;
    // The configured user field wins only when its value is non-empty. After it, the author of a
    // message or the check-in person of a document is tried, and then the creator.
    if (UserFieldValue(record, GetFromUserFieldName(), field)) {
        CStdStr text = GetJsonWString(*field, "Value");
        if (!text.empty()) {
            return text;
        }
    }
    CStdStr name;
    if (PersonName(record, isMessage ? "RecordAuthor" : "RecordCheckedInBy", name) ||
        PersonName(record, "RecordCreator", name)) {
        return name;
    }
    // With no usable field and no person member, the error is thrown as E_FAIL.
    LS_LOG_ERROR << "RecordCreator not in result";
    throw E_FAIL;
}

CStdStr KIVOHPRMSyncFilterImpl::GetToUserValue(const Json::Value& record) {
    const Json::Value* field = nullptr;
    return UserFieldValue(record, GetToUserFieldName(), field) ? GetJsonWString(*field, "Value")
                                                               : CStdStr();
}

CStdStr KIVOHPRMSyncFilterImpl::GetReceivedDateValue(bool isMessage, const Json::Value& record) {
    // Documents always use the modified date, and no user-defined field is consulted for them.
    if (!isMessage) {
        return MemberDate(record, "RecordDateModified");
    }
    const Json::Value* field = nullptr;
    CStdStr date;
    if (UserFieldValue(record, GetReceivedDateUserFieldName(), field)) {
        date = JsonDateToUtcText(*field, true);
    }
    // A message falls back to its creation date when the configured field is missing, null or
    // gives empty text.
    return date.empty() ? MemberDate(record, "RecordDateCreated") : date;
}
