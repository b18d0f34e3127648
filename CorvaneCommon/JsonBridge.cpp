#include "CorvaneCommon/JsonBridge.h"

#include "CorvaneCommon/Utf8Converter.h"

bool ParseWideJson(Json::Reader& reader, const std::u16string& text, Json::Value& root,
                   bool collectComments) {
    return reader.parse(GetUtf8Converter().to_bytes(text), root, collectComments);
}

CStdStr AsWString(const Json::Value& value) {
    return GetUtf8Converter().from_bytes(value.asString());
}
