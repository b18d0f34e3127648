/*
 * Emulates an HTTP request handle, with WinINet's flag and error codes, over an InternetExchange.
 * Headers are gathered in headers_ by the constructor and by AddHeaders. Send hands them to a new
 * exchange, which carries out the transfer and reports completion through Notify as
 * INTERNET_STATUS_REQUEST_COMPLETE. Query reads the reply's status and headers once the exchange
 * has them, Read passes body reads to it, and Close ends it. Failures answer FALSE with the error
 * in the thread's last-error value.
 */
#include "platform/InternetRequest.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/CodePage.h"
#include "platform/HttpText.h"
#include "platform/LastError.h"

namespace platform {
namespace {

using Headers = InternetRequest::Headers;

// Sets the error and returns FALSE, so each failure path is a single return.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // " \tab c \t" gives "ab c"; a text of only blanks and tabs gives an empty view.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "Name: value" lines; false when a line has no colon or no name.
bool ParseHeaderLines(std::string_view text, Headers& lines) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? "" : text.substr(end + 1);
        // Both LF and CRLF line endings are accepted.
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (Trim(line).empty()) {
            continue;
        }
        const size_t colon = line.find(':');
        // A line without a colon, or with a blank name, rejects the whole text; lines parsed
        // before it stay in `lines`, which AddHeaders then discards.
        if (colon == std::string_view::npos || Trim(line.substr(0, colon)).empty()) {
            return false;
        }
        lines.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return true;
}

// Finds the first header whose name matches, ignoring ASCII case.
Headers::iterator FindHeader(Headers& headers, std::string_view name) {
    return std::find_if(headers.begin(), headers.end(), [name](const auto& header) {
        return EqualsAsciiNoCase(header.first, name);
    });
}

std::optional<std::string> HeaderValue(const InternetExchange::Head& head, std::string_view name) {
    for (const auto& [headerName, value] : head.headers) {
        if (EqualsAsciiNoCase(headerName, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::string RawHeaders(const InternetExchange::Head& head) {
    // The status line always says HTTP/1.1 and the text ends with an empty line: "HTTP/1.1 200
    // OK\r\n", then the header lines, then "\r\n".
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
    // length is in bytes, so at most length / 2 units are read (7 bytes give at most 3); the name
    // ends at the first NUL within them.
    while (size < length / sizeof(char16_t) && text[size] != u'\0') {
        ++size;
    }
    return Utf16ToUtf8(std::u16string_view(text, size));
}

BOOL GiveNumber(DWORD value, void* buffer, DWORD* length) {
    // A missing or too small buffer gets the needed 4 bytes in *length and
    // ERROR_INSUFFICIENT_BUFFER.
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
    // needed counts the terminator, but success reports the length without it: "OK" needs 6 bytes
    // and leaves *length at 4.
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
std::optional<std::string> QueriedText(const InternetExchange::Head& head, DWORD level,
                                       const void* buffer, DWORD length) {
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
        // Only HTTP_QUERY_CUSTOM reaches here, because Query lets no other level past
        // IsKnownLevel. The name is read from the buffer before GiveText writes the value over it.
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

InternetRequest::InternetRequest(const InternetHandle& connection, DWORD_PTR context,
                                 std::string method, std::string url, Headers headers)
    : InternetHandle(Kind::Request, &connection, context, connection.Endpoint()),
      method_(std::move(method)),
      url_(std::move(url)),
      headers_(std::move(headers)) {}

InternetRequest::~InternetRequest() = default;

BOOL InternetRequest::AddHeaders(std::u16string_view text, DWORD modifiers) {
    constexpr DWORD kKnown = HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE;
    Headers lines;
    // modifiers must be nonzero and hold only ADD and REPLACE; when they do not, or the text does
    // not parse, nothing is changed.
    if ((modifiers & ~kKnown) != 0 || modifiers == 0 ||
        !ParseHeaderLines(Utf16ToUtf8(text), lines)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const bool add = (modifiers & HTTP_ADDREQ_FLAG_ADD) != 0;
    const bool replace = (modifiers & HTTP_ADDREQ_FLAG_REPLACE) != 0;
    for (auto& [name, value] : lines) {
        // Without REPLACE each line is appended, even when its name is already present.
        if (!replace) {
            headers_.emplace_back(std::move(name), std::move(value));
            continue;
        }
        const auto existing = FindHeader(headers_, name);
        if (existing == headers_.end()) {
            // REPLACE alone fails on the first absent name, and the lines before it stay applied.
            if (!add) {
                return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
            }
            // With ADD an absent name is appended, but an empty value adds nothing.
            if (!value.empty()) {
                headers_.emplace_back(std::move(name), std::move(value));
            }
        } else if (value.empty()) {  // replacing with nothing removes the header
            headers_.erase(existing);
        } else {
            // Only the first header of that name is replaced or removed.
            existing->second = std::move(value);
        }
    }
    return TRUE;
}

BOOL InternetRequest::Send(HINTERNET self) {
    // A pending exchange refuses a new send. A finished one is closed and replaced, so Query and
    // Read then see the new reply.
    if (exchange_) {
        if (exchange_->IsPending()) {
            return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        }
        exchange_->Close();
    }
    exchange_ = std::make_unique<InternetExchange>(
        [this, self](bool succeeded, DWORD error) {
            Notify(self, INTERNET_STATUS_REQUEST_COMPLETE, succeeded ? TRUE : FALSE, error);
        },
        Options().decoding);
    HttpTimeouts timeouts = HttpTransfer::Timeouts();
    // Setting either option replaces the default inactivity limit with the larger of the two: send
    // 30000 and receive 60000 give 60000.
    if (Options().sendTimeout != 0 || Options().receiveTimeout != 0) {
        timeouts.inactivityMilliseconds = std::max(Options().sendTimeout, Options().receiveTimeout);
    }
    exchange_->Start(HttpRequestSpec{method_, url_, headers_, std::nullopt, "", ""}, timeouts);
    // Even a started send answers FALSE with ERROR_IO_PENDING; the outcome arrives through the
    // completion callback.
    return Fail(ERROR_IO_PENDING);
}

BOOL InternetRequest::Query(DWORD level, void* buffer, DWORD* length) const {
    const DWORD modifiers = level & HTTP_QUERY_MODIFIER_FLAGS_MASK;
    level &= ~HTTP_QUERY_MODIFIER_FLAGS_MASK;
    // The only modifier allowed is HTTP_QUERY_FLAG_NUMBER, and only with HTTP_QUERY_STATUS_CODE.
    if (length == nullptr || !IsKnownLevel(level) ||
        (modifiers != 0 && modifiers != HTTP_QUERY_FLAG_NUMBER) ||
        (modifiers != 0 && level != HTTP_QUERY_STATUS_CODE)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    InternetExchange::Head head;
    // Fails until a send has been made and its reply head has arrived.
    if (!exchange_ || !exchange_->HeadIn(head)) {
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    }
    if (modifiers == HTTP_QUERY_FLAG_NUMBER) {
        // Status 404 is written as the DWORD 404.
        return GiveNumber(static_cast<DWORD>(head.status), buffer, length);
    }
    const std::optional<std::string> text = QueriedText(head, level, buffer, *length);
    return text ? GiveText(*text, buffer, length) : Fail(ERROR_HTTP_HEADER_NOT_FOUND);
}

BOOL InternetRequest::Read(void* buffer, DWORD size, DWORD* read) {
    // A null buffer is allowed only for a zero-byte read.
    if (read == nullptr || (buffer == nullptr && size != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (!exchange_) {
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    }
    return exchange_->Read(buffer, size, read);
}

void InternetRequest::Close(HINTERNET) {
    if (exchange_) {
        // The exchange stays in exchange_ after closing, and the handle argument is not used.
        exchange_->Close();
    }
}

}  // namespace platform
