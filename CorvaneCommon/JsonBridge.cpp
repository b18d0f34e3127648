#include "CorvaneCommon/JsonBridge.h"

#include "CorvaneCommon/Utf8Converter.h"

namespace {

// Parses a copy of `document` that the reader keeps.
bool ParseKeptCopy(Json::Reader& reader, const std::string& document, Json::Value& root,
                   bool collectComments) {
    try {
        return reader.parse(document, root, collectComments);
    } catch (const Json::Exception& e) {
        // JsonCpp throws for what it will not read (text nested too deeply): malformed text
        // like any other, reported through the reader at the document's start.
        reader.pushError(Json::Value(), e.what());
        return false;
    }
}

}  // namespace

bool ParseWideJson(Json::Reader& reader, std::u16string_view text, Json::Value& root,
                   bool collectComments) {
    return ParseJsonText(reader, GetUtf8Converter().to_bytes(text), root, collectComments);
}

bool ParseJsonText(Json::Reader& reader, std::string_view text, Json::Value& root,
                   bool collectComments) {
    const char* begin = text.empty() ? "" : text.data();
    try {
        if (reader.parse(begin, begin + text.size(), root, collectComments)) {
            return true;
        }
    } catch (const Json::Exception&) {
    }
    // Parsed again from a copy, so that the reader's messages outlive `text`.
    return ParseKeptCopy(reader, std::string(text), root, collectComments);
}

CStdStr AsWString(const Json::Value& value) {
    return GetUtf8Converter().from_bytes(value.asString());
}
