/*
 * Answers an HttpQueryInfoW-style query from a stored reply head. AnswerHttpQuery checks the level
 * with IsSupportedHttpQuery. It then writes the status as a DWORD through GiveNumber, or writes a
 * text chosen by QueriedText as NUL-ended UTF-16 through GiveText. Both writers follow one size
 * rule: a null or short buffer gets ERROR_INSUFFICIENT_BUFFER, with *length set to the bytes
 * needed.
 */
#include "platform/net/HttpQuery.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/LastError.h"
#include "platform/net/HttpText.h"
#include "platform/text/CodePage.h"

namespace platform {
namespace {

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The first name that matches without regard to ASCII case wins; later repeats of that name are
// not joined.
std::optional<std::string> HeaderValue(const HttpReplyHead& head, std::string_view name) {
    for (const auto& [headerName, value] : head.headers) {
        if (EqualsAsciiNoCase(headerName, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::string RawHeaders(const HttpReplyHead& head) {
    // The status line always says HTTP/1.1, whatever version the reply carried.
    std::string raw = "HTTP/1.1 " + std::to_string(head.status) + " " + head.reason + "\r\n";
    for (const auto& [name, value] : head.headers) {
        raw += name + ": " + value + "\r\n";
    }
    return raw + "\r\n";
}

// The NUL-ended UTF-16 name at the start of a custom query's buffer.
std::string CustomName(const void* buffer, DWORD length) {
    if (buffer == nullptr) {
        return {};
    }
    const auto* text = static_cast<const char16_t*>(buffer);
    size_t size = 0;
    // length counts bytes, so an odd last byte is dropped; the name ends at the first NUL or at
    // the buffer's end.
    while (size < length / sizeof(char16_t) && text[size] != u'\0') {
        ++size;
    }
    return Utf16ToUtf8(std::u16string_view(text, size));
}

BOOL GiveNumber(DWORD value, void* buffer, DWORD* length) {
    if (buffer == nullptr || *length < sizeof value) {
        *length = sizeof value;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, &value, sizeof value);
    *length = sizeof value;
    return TRUE;
}

BOOL GiveText(std::string_view text, void* buffer, DWORD* length) {
    const std::u16string wide = Utf8ToUtf16(text);
    // Room for the NUL too: "200" is 3 units, so 8 bytes are needed, and on success the reported
    // length is 6 because the NUL is left out.
    const DWORD needed = static_cast<DWORD>((wide.size() + 1) * sizeof(char16_t));
    if (buffer == nullptr || *length < needed) {
        *length = needed;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, wide.c_str(), needed);
    *length = needed - sizeof(char16_t);
    return TRUE;
}

// The text a query level asks for; null when the reply has no such header.
std::optional<std::string> QueriedText(const HttpReplyHead& head, DWORD level, const void* buffer,
                                       DWORD length) {
    switch (level) {
        case HTTP_QUERY_STATUS_CODE:
            return std::to_string(head.status);
        case HTTP_QUERY_STATUS_TEXT:
            return head.reason;
        case HTTP_QUERY_RAW_HEADERS_CRLF:
            return RawHeaders(head);
        case HTTP_QUERY_CONTENT_ENCODING:
            return HeaderValue(head, "Content-Encoding");
        case HTTP_QUERY_RETRY_AFTER:
            return HeaderValue(head, "Retry-After");
        // Only HTTP_QUERY_CUSTOM gets here; the name is copied out of the buffer before GiveText
        // writes the answer into that same buffer.
        default:  // HTTP_QUERY_CUSTOM
            return HeaderValue(head, CustomName(buffer, length));
    }
}

bool IsKnownLevel(DWORD level) {
    return level == HTTP_QUERY_STATUS_CODE || level == HTTP_QUERY_STATUS_TEXT ||
           level == HTTP_QUERY_RAW_HEADERS_CRLF || level == HTTP_QUERY_CONTENT_ENCODING ||
           level == HTTP_QUERY_RETRY_AFTER || level == HTTP_QUERY_CUSTOM;
}

}  // namespace

bool IsSupportedHttpQuery(DWORD level) {
    // Modifiers are split off from the bare level: STATUS_CODE with FLAG_NUMBER passes, while
    // STATUS_TEXT with it, or any other modifier, fails.
    const DWORD modifiers = level & HTTP_QUERY_MODIFIER_FLAGS_MASK;
    level &= ~HTTP_QUERY_MODIFIER_FLAGS_MASK;
    if (modifiers != 0) {
        return modifiers == HTTP_QUERY_FLAG_NUMBER && level == HTTP_QUERY_STATUS_CODE;
    }
    return IsKnownLevel(level);
}

BOOL AnswerHttpQuery(const HttpReplyHead& head, DWORD level, void* buffer, DWORD* length) {
    if (length == nullptr || !IsSupportedHttpQuery(level)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // After that check, only STATUS_CODE can carry this flag.
    if ((level & HTTP_QUERY_FLAG_NUMBER) != 0) {
        return GiveNumber(static_cast<DWORD>(head.status), buffer, length);
    }
    const std::optional<std::string> text = QueriedText(head, level, buffer, *length);
    // A missing header leaves *length untouched.
    return text ? GiveText(*text, buffer, length) : Fail(ERROR_HTTP_HEADER_NOT_FOUND);
}

}  // namespace platform
