/*
 * Reads a JSON type library description into a TypeLibrary. ReadTypeLibraryFile parses the file,
 * then ReadLibrary checks the typelib object field by field. ReadArray applies ReadCoClass,
 * ReadInterface and ReadMember to each array entry. A field of the wrong type, a missing required
 * field, or an unparsable GUID or version rejects the whole file.
 */
#include <json/json.h>

#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/comserver/TypeLibrary.h"
#include "platform/text/CodePage.h"

namespace platform {
namespace {

// Empty strings count as missing, so every name that is read is non-empty.
bool ReadText(const Json::Value& object, const char* key, std::u16string& text) {
    const Json::Value& value = object[key];
    if (!value.isString() || value.asString().empty()) {
        return false;
    }
    text = Utf8ToUtf16(value.asString());
    return true;
}

bool ReadGuid(const Json::Value& object, const char* key, GUID& guid) {
    const Json::Value& value = object[key];
    return value.isString() && ParseGuid(std::string_view(value.asString()), guid);
}

// The whole text must be a decimal number that fits in a WORD: 65535 is accepted, but 65536 and 1a
// are not.
bool ReadNumber(std::string_view text, WORD& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "major.minor", both decimal.
bool ReadVersion(const Json::Value& object, TypeLibrary& library) {
    const Json::Value& value = object["version"];
    if (!value.isString()) {
        return false;
    }
    const std::string text = value.asString();
    const std::size_t dot = text.find('.');
    return dot != std::string::npos &&
           ReadNumber(std::string_view(text).substr(0, dot), library.majorVersion) &&
           ReadNumber(std::string_view(text).substr(dot + 1), library.minorVersion);
}

// An array of `key` read entry by entry; a missing key is an empty array.
template <class Item, class Reader>
bool ReadArray(const Json::Value& object, const char* key, std::vector<Item>& items, Reader read) {
    const Json::Value& array = object[key];
    if (!array.isNull() && !array.isArray()) {
        return false;
    }
    // Each entry is appended before it is read. A failed read leaves a partial item behind, but
    // the caller then discards the whole library.
    for (const Json::Value& entry : array) {
        if (!read(entry, items.emplace_back())) {
            return false;
        }
    }
    return true;
}

bool ReadMember(const Json::Value& entry, DispatchMember& member) {
    if (!entry.isObject() || !ReadText(entry, "name", member.name) || !entry["dispid"].isInt()) {
        return false;
    }
    member.id = entry["dispid"].asInt();
    return true;
}

bool ReadInterface(const Json::Value& entry, DispatchInterface& dual) {
    return entry.isObject() && ReadText(entry, "name", dual.name) &&
           ReadGuid(entry, "iid", dual.iid) &&
           ReadArray(entry, "members", dual.members, ReadMember);
}

bool ReadCoClass(const Json::Value& entry, CoClassInfo& coclass) {
    return entry.isObject() && ReadText(entry, "name", coclass.name) &&
           ReadGuid(entry, "clsid", coclass.clsid) &&
           ReadGuid(entry, "interface", coclass.defaultInterface);
}

bool ReadLibrary(const Json::Value& object, TypeLibrary& library) {
    if (!object.isObject() || !ReadText(object, "name", library.name) ||
        !ReadGuid(object, "libid", library.libid) || !ReadVersion(object, library)) {
        return false;
    }
    // lcid may be left out, which means 0; when it is given, it must be an unsigned integer.
    const Json::Value& lcid = object["lcid"];
    if (!lcid.isNull() && !lcid.isUInt()) {
        return false;
    }
    library.locale = lcid.isNull() ? 0 : lcid.asUInt();
    return ReadArray(object, "coclasses", library.coclasses, ReadCoClass) &&
           ReadArray(object, "interfaces", library.interfaces, ReadInterface);
}

}  // namespace

std::shared_ptr<const TypeLibrary> ReadTypeLibraryFile(const std::u16string& path) {
    // The file is opened in binary mode so its bytes reach the JSON reader unchanged.
    std::ifstream in(Utf16ToUtf8(path), std::ios::binary);
    if (!in) {
        return nullptr;
    }
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!Json::parseFromStream(builder, in, &root, &errors) || !root.isObject()) {
        return nullptr;
    }
    auto library = std::make_shared<TypeLibrary>();
    // A missing typelib key gives a null value, which ReadLibrary rejects as not an object.
    if (!ReadLibrary(root["typelib"], *library)) {
        return nullptr;
    }
    return library;
}

}  // namespace platform
