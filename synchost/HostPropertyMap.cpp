/*
 * Converts the host property map's typed values and custom text to and from JSON. ToJson turns
 * each value into an object with one member named after its kind (ValueJson) and copies the custom
 * strings as text. FromJson checks the overall shape, then reads each value back through
 * ValueOfJson and stores it with Put, and stores each custom string with SetCustomStr.
 * CopyValuesFrom copies only the typed values.
 */
#include "synchost/HostPropertyMap.h"

#include <cstdint>
#include <string>

#include "platform/text/CodePage.h"

namespace synchost {
namespace {

using Kind = hostapi::PropertyMapStore::Kind;
using Value = hostapi::PropertyMapStore::Value;

std::string Utf8(const std::u16string& text) {
    return platform::Utf16ToUtf8(text);
}

// The JSON form of one value; null for a VARIANT that is not kept.
Json::Value ValueJson(const Value& value) {
    Json::Value json(Json::objectValue);
    switch (value.kind) {
        case Kind::Text:
            json["text"] = Utf8(value.text);
            break;
        case Kind::Number:
            json["number"] = value.number;
            break;
        case Kind::Date:
            json["date"] = value.real;
            break;
        case Kind::Flag:
            json["bool"] = Json::UInt{value.flag};
            break;
        case Kind::Double:
            json["double"] = value.real;
            break;
        // Only currency VARIANTs are kept; any other kind returns null, and ToJson then leaves
        // that name out.
        case Kind::Variant:
            if (value.variant.vt != VT_CY) {
                return Json::Value();
            }
            // The 64-bit count is written as decimal text, which ValueOfJson reads back with
            // stoll.
            json["currency"] = std::to_string(value.variant.cyVal.int64);
            break;
    }
    return json;
}

// The value of its JSON form; false when `json` is not one.
bool ValueOfJson(const Json::Value& json, Value& value) {
    // The object must have exactly one member, and that member's name picks the kind.
    if (!json.isObject() || json.size() != 1) {
        return false;
    }
    const std::string type = json.getMemberNames().front();
    const Json::Value& item = json[type];
    if (type == "text" && item.isString()) {
        value = Value::Text(platform::Utf8ToUtf16(item.asString()));
    } else if (type == "number" && item.isInt()) {
        value = Value::Number(item.asInt());
    } else if ((type == "date" || type == "double") && item.isDouble()) {
        value = Value::Real(type == "date" ? Kind::Date : Kind::Double, item.asDouble());
    } else if (type == "bool" && item.isUInt() && item.asUInt() <= 0xFF) {
        value = Value::Flag(static_cast<boolean>(item.asUInt()));
    } else if (type == "currency" && item.isString()) {
        std::size_t used = 0;
        CY currency{};
        // stoll throws when there are no digits or the number is out of range; the failure is
        // returned instead.
        try {
            currency.int64 = std::stoll(item.asString(), &used);
        } catch (const std::exception&) {
            return false;
        }
        // Trailing text is refused: "12x" parses as 12 with 2 of its 3 characters used, so the
        // read fails.
        if (used != item.asString().size()) {
            return false;
        }
        value = Value::Of(Kind::Variant);
        value.variant = _variant_t(currency);
    } else {
        return false;
    }
    return true;
}

}  // namespace

Json::Value HostPropertyMap::ToJson() const {
    Json::Value values(Json::objectValue);
    for (const auto& [name, value] : AllValues()) {
        Json::Value json = ValueJson(value);
        // A null here is a VARIANT that is not kept, so it is left out.
        if (!json.isNull()) {
            values[Utf8(name)] = std::move(json);
        }
    }
    Json::Value custom(Json::objectValue);
    for (const auto& [name, text] : AllCustom()) {
        custom[Utf8(name)] = Utf8(text);
    }
    Json::Value json(Json::objectValue);
    json["values"] = std::move(values);
    json["custom"] = std::move(custom);
    return json;
}

bool HostPropertyMap::FromJson(const Json::Value& json) {
    // Both "values" and "custom" must be objects, even when they are empty.
    if (!json.isObject() || !json["values"].isObject() || !json["custom"].isObject()) {
        return false;
    }
    const Json::Value& values = json["values"];
    for (const std::string& name : values.getMemberNames()) {
        Value value;
        // Reading stops at the first bad value, but values already Put stay in the map.
        if (!ValueOfJson(values[name], value)) {
            return false;
        }
        Put(platform::Utf8ToUtf16(name), std::move(value));
    }
    const Json::Value& custom = json["custom"];
    for (const std::string& name : custom.getMemberNames()) {
        if (!custom[name].isString()) {
            return false;
        }
        SetCustomStr(platform::Utf8ToUtf16(name), platform::Utf8ToUtf16(custom[name].asString()));
    }
    return true;
}

// The custom strings of `other` are not copied.
void HostPropertyMap::CopyValuesFrom(const HostPropertyMap& other) {
    for (const auto& [name, value] : other.AllValues()) {
        Put(name, value);
    }
}

}  // namespace synchost
