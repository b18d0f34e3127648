/*
 * Converts GUIDs to and from their 38-character braced text and makes random version 4 GUIDs.
 * Writing goes field by field through WriteHex, and reading goes through platform::ParseGuid.
 * CLSIDFromString and IIDFromString differ only in the code they answer for malformed text.
 */
#include "platform/com/Guid.h"

#include <sys/random.h>

#include <cerrno>

#include "platform/text/CodePage.h"

namespace {

// Writes `count` upper-case hexadecimal digits of `value` at `out`; returns the next position.
char16_t* WriteHex(char16_t* out, std::uint32_t value, int count) {
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    // Fills from the last digit leftward, so value 0x4F56 with count 4 writes 4F56; digits beyond
    // count are dropped.
    for (int i = count - 1; i >= 0; --i) {
        out[i] = digits[value & 0xF];
        value >>= 4;
    }
    return out + count;
}

bool ParseText(LPCOLESTR text, GUID& out) {
    return platform::ParseGuid(std::u16string_view(text, platform::WideLength(text)), out);
}

}  // namespace

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size) {
    // Needs room for all 38 characters plus the NUL.
    if (buffer == nullptr || size < platform::GuidTextLength + 1) {
        return 0;
    }
    char16_t* out = buffer;
    *out++ = u'{';
    out = WriteHex(out, guid.Data1, 8);
    *out++ = u'-';
    out = WriteHex(out, guid.Data2, 4);
    *out++ = u'-';
    out = WriteHex(out, guid.Data3, 4);
    *out++ = u'-';
    // The dash after the second byte gives the 4-then-12 digit grouping of the last two parts.
    for (int i = 0; i < 8; ++i) {
        if (i == 2) {
            *out++ = u'-';
        }
        out = WriteHex(out, guid.Data4[i], 2);
    }
    *out++ = u'}';
    *out = 0;
    return platform::GuidTextLength + 1;
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
    if (text == nullptr || clsid == nullptr) {
        return E_INVALIDARG;
    }
    return ParseText(text, *clsid) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT IIDFromString(LPCOLESTR text, LPIID iid) {
    if (text == nullptr || iid == nullptr) {
        return E_INVALIDARG;
    }
    return ParseText(text, *iid) ? S_OK : E_INVALIDARG;
}

HRESULT CoCreateGuid(GUID* guid) {
    if (guid == nullptr) {
        return E_INVALIDARG;
    }
    std::uint8_t bytes[16];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        // getrandom may return fewer bytes than asked or be interrupted, so the loop keeps filling
        // until all 16 are there.
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return E_FAIL;
        }
        filled += static_cast<std::size_t>(got);
    }
    // Version 4 (random) in the high nibble of Data3, the standard variant in Data4[0].
    guid->Data1 =
        static_cast<std::uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
    guid->Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    // Example: bytes[6] 0xAB becomes 0x4B, so Data3 begins with 4.
    guid->Data3 = static_cast<std::uint16_t>(((bytes[6] & 0x0F) | 0x40) << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i) {
        guid->Data4[i] = bytes[8 + i];
    }
    // Keeps the low six bits and sets the top two to 10, so 0xFF becomes 0xBF.
    guid->Data4[0] = static_cast<std::uint8_t>((guid->Data4[0] & 0x3F) | 0x80);
    return S_OK;
}
