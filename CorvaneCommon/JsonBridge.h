#pragma once
// Bridges between JsonCpp, which works on UTF-8, and the system's UTF-16 texts.

#include <json/json.h>

#include <string>
#include <string_view>

#include "CorvaneCommon/CStdStr.h"

// Parses wide JSON text, all of `text` (NULs included) and nothing past it, with `reader`: the
// text's UTF-8 form becomes the reader's document (its error messages refer to it). JsonCpp's
// result; text that JsonCpp refuses by throwing (nested deeper than it reads) gives false with
// JsonCpp's message among the reader's errors. The escape of a lone surrogate reads as its
// three bytes (not UTF-8), which AsWString refuses. Throws std::range_error for text that is
// not valid UTF-16.
bool ParseWideJson(Json::Reader& reader, std::u16string_view text, Json::Value& root,
                   bool collectComments = true);
// Parses UTF-8 JSON text (valid UTF-8; JsonCpp does not check it) where it lies, without a
// copy. When that fails, it parses a copy of its own, which becomes the reader's document (its
// error messages refer to it) and in which a lone surrogate's escape reads as with
// ParseWideJson.
bool ParseJsonText(Json::Reader& reader, std::string_view text, Json::Value& root,
                   bool collectComments = true);
// The value's string form (Json::Value::asString) as UTF-16. Throws JsonCpp's exception for
// a value without a string form, std::range_error for text that is not valid UTF-8.
CStdStr AsWString(const Json::Value& value);
