#pragma once
// Percent-coding of URL texts and the path part of an absolute URL.

#include <cstddef>

#include "CorvaneCommon/CStdStr.h"
#include "platform/WinTypes.h"
#include "platform/com/BstrT.h"

// Turns each "%" and two hexadecimal digits back into what it encodes: a run of consecutive
// escapes whose bytes form UTF-8 gives the characters they encode, any other run one character
// per byte (U+0000 to U+00FF); "+" stays "+". Throws
// hresult_exception(E_INVALIDARG, "Invalid encoding") when fewer than two characters follow a
// "%", and E_INVALIDARG as a bare HRESULT for a character that is not a hexadecimal digit.
CStdStr UrlDecode(const char16_t* text, std::size_t length);
// Encodes the text's UTF-8 bytes: letters, digits, "%" and ~!*()'/:-_.[],;=$ stay, every other
// byte becomes "%" and two lower-case hexadecimal digits; with `keepPlus`, "+" stays too.
// Throws std::range_error for text that is not valid UTF-16.
_bstr_t UrlEncode(bool keepPlus, CStdStr text);
// Encodes the text's UTF-8 bytes for use as one value of a URL query: only letters, digits
// and -._~ stay, every other byte (blanks, quotes, "%", "&", "#", "+", "=" included) becomes
// "%" and two lower-case hexadecimal digits. Throws std::range_error for text that is not
// valid UTF-16.
CStdStr UrlEncodeQueryValue(const CStdStr& text);
// Two lower-case hexadecimal digits.
CStdStr ByteToHex(BYTE value);
// The path of an http or https URL (scheme in any case) from the first "/" after the server
// name to the end, query and fragment included; "/" when there is none. Throws E_INVALIDARG as
// a bare HRESULT, after an error line, for any other text.
CStdStr ExtractServerRelativePathFromAbsolutePath(const CStdStr& url);
