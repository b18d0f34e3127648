#pragma once
// GUID, IID and CLSID: 128-bit identifiers in their field layout, with the braced upper-case
// text form "{8582AD21-93EB-4F56-ABE6-89BC0565FCC4}" in both directions.
//
// A constant is defined from its text at compile time, where malformed text does not compile:
//     constexpr GUID CLSID_Example = platform::GuidOf("{8582AD21-93EB-4F56-ABE6-89BC0565FCC4}");
// or from its fields:
//     constexpr GUID CLSID_Example = {0x8582AD21, 0x93EB, 0x4F56,
//                                     {0xAB, 0xE6, 0x89, 0xBC, 0x05, 0x65, 0xFC, 0xC4}};

#include <string_view>

#include "platform/WinTypes.h"

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPGUID = GUID*;
using LPIID = IID*;
using LPCLSID = CLSID*;

constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) {
            return false;
        }
    }
    return true;
}

// A strict order (field by field) so that GUIDs can key ordered containers.
constexpr bool operator<(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1) {
        return a.Data1 < b.Data1;
    }
    if (a.Data2 != b.Data2) {
        return a.Data2 < b.Data2;
    }
    if (a.Data3 != b.Data3) {
        return a.Data3 < b.Data3;
    }
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) {
            return a.Data4[i] < b.Data4[i];
        }
    }
    return false;
}

namespace platform {

// Characters of the braced text form, without the terminating NUL.
constexpr int GuidTextLength = 38;

namespace detail {

template <typename Char>
constexpr int HexDigit(Char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Reads `count` hexadecimal digits at `text[pos]`; false when one is not a digit.
template <typename Char>
constexpr bool ReadHex(std::basic_string_view<Char> text, std::size_t pos, int count,
                       std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
        const int digit = HexDigit(text[pos + i]);
        if (digit < 0) {
            return false;
        }
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return true;
}

}  // namespace detail

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", digits in any case; false when the text
// has another form (out is then unspecified).
template <typename Char>
constexpr bool ParseGuid(std::basic_string_view<Char> text, GUID& out) {
    if (text.size() != GuidTextLength || text[0] != '{' || text[37] != '}' || text[9] != '-' ||
        text[14] != '-' || text[19] != '-' || text[24] != '-') {
        return false;
    }
    std::uint32_t value = 0;
    if (!detail::ReadHex(text, 1, 8, value)) {
        return false;
    }
    out.Data1 = value;
    if (!detail::ReadHex(text, 10, 4, value)) {
        return false;
    }
    out.Data2 = static_cast<std::uint16_t>(value);
    if (!detail::ReadHex(text, 15, 4, value)) {
        return false;
    }
    out.Data3 = static_cast<std::uint16_t>(value);
    // Data4: two bytes before the last dash, six after it.
    constexpr std::size_t bytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!detail::ReadHex(text, bytePos[i], 2, value)) {
            return false;
        }
        out.Data4[i] = static_cast<std::uint8_t>(value);
    }
    return true;
}

// A GUID constant from its braced text; malformed text fails to compile.
consteval GUID GuidOf(std::string_view text) {
    GUID guid{};
    if (!ParseGuid(text, guid)) {
        throw "malformed GUID text";
    }
    return guid;
}

}  // namespace platform

inline constexpr GUID GUID_NULL = {};
inline constexpr IID IID_NULL = {};
inline constexpr CLSID CLSID_NULL = {};
inline constexpr IID IID_IUnknown = platform::GuidOf("{00000000-0000-0000-C000-000000000046}");
inline constexpr IID IID_IDispatch = platform::GuidOf("{00020400-0000-0000-C000-000000000046}");

// Writes the braced upper-case text and a NUL into `buffer`; returns the characters written
// including the NUL (39), or 0 when the buffer is null or smaller than that.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size);
// Reads braced text in any case. S_OK; CO_E_CLASSSTRING for malformed text; E_INVALIDARG for
// a null argument.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
// As CLSIDFromString, but malformed text answers E_INVALIDARG.
HRESULT IIDFromString(LPCOLESTR text, LPIID iid);
// A new random (version 4) GUID from the system's random source. S_OK; E_INVALIDARG for a
// null argument; E_FAIL when the random source fails.
HRESULT CoCreateGuid(GUID* guid);
