#pragma once
// Texts of an HTTP exchange: the method and URL as they go on the wire, and a body decoded to
// UTF-16.

#include <string>
#include <string_view>

namespace platform {

// Equal texts, letters A to Z in any case (as HTTP header names compare).
bool EqualsAsciiNoCase(std::string_view a, std::string_view b);

// The method as sent: DELETE, GET, HEAD, OPTIONS, PATCH, POST and PUT in any case become
// upper case; any other name stays as given. Empty when the name is not an HTTP token.
std::string RequestMethod(std::u16string_view method);

// The URL as sent: UTF-8, with every byte that may not stand in a URL percent-encoded
// (controls, space, non-ASCII, " < > \ ^ ` { | }, and [ ] after the host); a "%" that starts
// no "%XX" escape becomes "%25", existing escapes are kept.
std::string RequestUrl(std::u16string_view url);

// The charset parameter of a Content-Type value, lower-cased; empty when none.
std::string CharsetOf(std::string_view contentType);

// A body as text: by its byte-order mark (UTF-8, UTF-16 LE or BE), else by the charset of
// `contentType` (UTF-8, UTF-16, ISO-8859-1, US-ASCII), else as UTF-8. Bytes that do not
// decode become "?".
std::u16string DecodeBody(std::string_view body, std::string_view contentType);
// The body as DecodeBody reads it, in UTF-8: the body itself (past a UTF-8 byte-order mark)
// when it is UTF-8 already and read as such, without a copy; else `decoded`, which receives
// DecodeBody's text in UTF-8.
std::string_view BodyAsUtf8(std::string_view body, std::string_view contentType,
                            std::string& decoded);

}  // namespace platform
