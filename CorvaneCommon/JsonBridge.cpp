#include "CorvaneCommon/JsonBridge.h"

#include "CorvaneCommon/Utf8Converter.h"

namespace {

constexpr std::size_t kEscapeSize = 6;  // "\\uXXXX"

// The UTF-16 unit of the escape "\\uXXXX" at `at` of `text`; false when there is none.
bool EscapedUnit(std::string_view text, std::size_t at, unsigned& unit) {
    if (at + kEscapeSize > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
        return false;
    }
    unit = 0;
    for (std::size_t i = at + 2; i < at + kEscapeSize; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return false;
        }
        unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return true;
}

// JsonCpp reads the escape of a lone low surrogate as its three (WTF-8) bytes but refuses the
// whole document for one of a lone high surrogate, which a service may send as well. Such an
// escape becomes its three bytes here too, so that the document parses and only the text that
// holds it fails to convert where it is used.
void KeepLoneHighSurrogates(std::string& document) {
    for (std::size_t at = document.find('\\'); at != std::string::npos;
         at = document.find('\\', at)) {
        unsigned unit = 0;
        unsigned next = 0;
        if (!EscapedUnit(document, at, unit)) {
            at += 2;  // another escape, such as "\\\\"
            continue;
        }
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        if (!high ||
            (EscapedUnit(document, at + kEscapeSize, next) && next >= 0xDC00 && next <= 0xDFFF)) {
            at += kEscapeSize;
            continue;
        }
        const char bytes[] = {static_cast<char>(0xE0 | (unit >> 12)),
                              static_cast<char>(0x80 | ((unit >> 6) & 0x3F)),
                              static_cast<char>(0x80 | (unit & 0x3F))};
        document.replace(at, kEscapeSize, bytes, sizeof bytes);
        at += sizeof bytes;
    }
}

// Parses `document`, which the reader keeps, with its lone high surrogates kept as bytes.
bool ParseKeptCopy(Json::Reader& reader, std::string document, Json::Value& root,
                   bool collectComments) {
    KeepLoneHighSurrogates(document);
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
    // Parsed again from a copy, so that the reader's messages outlive `text` and a lone high
    // surrogate's escape does not fail the whole document.
    return ParseKeptCopy(reader, std::string(text), root, collectComments);
}

CStdStr AsWString(const Json::Value& value) {
    return GetUtf8Converter().from_bytes(value.asString());
}
