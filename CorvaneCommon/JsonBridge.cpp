#include "CorvaneCommon/JsonBridge.h"

#include "CorvaneCommon/Utf8Converter.h"

bool ParseWideJson(Json::Reader& reader, std::u16string_view text, Json::Value& root,
                   bool collectComments) {
    const std::string document = GetUtf8Converter().to_bytes(text);
    try {
        return reader.parse(document, root, collectComments);
    } catch (const Json::Exception& e) {
        // JsonCpp throws for what it will not read (text nested too deeply): malformed text
        // like any other, reported through the reader at the document's start.
        reader.pushError(Json::Value(), e.what());
        return false;
    }
}

CStdStr AsWString(const Json::Value& value) {
    return GetUtf8Converter().from_bytes(value.asString());
}
