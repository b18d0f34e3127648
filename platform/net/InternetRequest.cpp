/*
 * Implements a request handle. Headers are collected with AddHeaders, and each Send builds a new
 * InternetExchange that runs the transfer asynchronously and reports completion through the
 * handle's status callback. Query and Read then go to that exchange. Only the last send's exchange
 * is kept, and a new send first closes the old one.
 */
#include "platform/net/InternetRequest.h"

#include <algorithm>

#include "platform/LastError.h"
#include "platform/net/HttpQuery.h"
#include "platform/net/HttpText.h"
#include "platform/text/CodePage.h"

namespace platform {
namespace {

using Headers = InternetRequest::Headers;

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // Strips spaces and tabs at both ends; all-blank text gives an empty view.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "Name: value" lines; false when a line has no colon or no name.
bool ParseHeaderLines(std::string_view text, Headers& lines) {
    while (!text.empty()) {
        // Lines end at LF with an optional CR, and blank lines are skipped; for example, "A:
        // 1\r\n\r\nB" fails on "B", which has no colon, after "A" was already added to `lines`.
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? "" : text.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (Trim(line).empty()) {
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || Trim(line.substr(0, colon)).empty()) {
            return false;
        }
        lines.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return true;
}

Headers::iterator FindHeader(Headers& headers, std::string_view name) {
    return std::find_if(headers.begin(), headers.end(), [name](const auto& header) {
        return EqualsAsciiNoCase(header.first, name);
    });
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
    // Modifiers must name ADD, REPLACE or both, and nothing else.
    if ((modifiers & ~kKnown) != 0 || modifiers == 0 ||
        !ParseHeaderLines(Utf16ToUtf8(text), lines)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const bool add = (modifiers & HTTP_ADDREQ_FLAG_ADD) != 0;
    const bool replace = (modifiers & HTTP_ADDREQ_FLAG_REPLACE) != 0;
    for (auto& [name, value] : lines) {
        // Without REPLACE every line is appended, duplicates and empty values included.
        if (!replace) {
            headers_.emplace_back(std::move(name), std::move(value));
            continue;
        }
        // Only the first header with the name, matched in any case, is replaced or removed.
        const auto existing = FindHeader(headers_, name);
        if (existing == headers_.end()) {
            if (!add) {
                // Lines before this one remain applied.
                return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
            }
            // With ADD, a missing header is added unless its value is empty.
            if (!value.empty()) {
                headers_.emplace_back(std::move(name), std::move(value));
            }
        } else if (value.empty()) {  // replacing with nothing removes the header
            headers_.erase(existing);
        } else {
            existing->second = std::move(value);
        }
    }
    return TRUE;
}

BOOL InternetRequest::Send(HINTERNET self) {
    if (exchange_) {
        // A send or read in flight makes a second send fail; otherwise the old exchange is closed,
        // joining its thread, before it is replaced.
        if (exchange_->IsPending()) {
            return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        }
        exchange_->Close();
    }
    exchange_ = std::make_unique<InternetExchange>(
        [this, self](bool succeeded, DWORD error) {
            // The notice runs on the exchange's threads and reports through this handle's context
            // and callback.
            Notify(self, INTERNET_STATUS_REQUEST_COMPLETE, succeeded ? TRUE : FALSE, error);
        },
        Options().decoding);
    HttpTimeouts timeouts = HttpTransfer::Timeouts();
    if (Options().sendTimeout != 0 || Options().receiveTimeout != 0) {
        // One inactivity limit serves both; for example, send 5000 and receive 30000 give 30000,
        // and when neither is set the transfer's defaults stand.
        timeouts.inactivityMilliseconds = std::max(Options().sendTimeout, Options().receiveTimeout);
    }
    exchange_->Start(
        HttpRequestSpec{method_, url_, headers_, std::nullopt, Endpoint().credentials, nullptr},
        timeouts);
    // The send always goes pending; its result arrives as INTERNET_STATUS_REQUEST_COMPLETE.
    return Fail(ERROR_IO_PENDING);
}

BOOL InternetRequest::Query(DWORD level, void* buffer, DWORD* length) const {
    if (length == nullptr || !IsSupportedHttpQuery(level)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    HttpReplyHead head;
    // Headers can be queried only once the final reply's head is in.
    if (!exchange_ || !exchange_->HeadIn(head)) {
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    }
    return AnswerHttpQuery(head, level, buffer, length);
}

BOOL InternetRequest::Read(void* buffer, DWORD size, DWORD* read) {
    // A null buffer is allowed only with a size of 0.
    if (read == nullptr || (buffer == nullptr && size != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (!exchange_) {
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    }
    return exchange_->Read(buffer, size, read);
}

void InternetRequest::Close(HINTERNET) {
    // Stops the transfer and waits for its thread, so no notice comes once the handle is deleted.
    if (exchange_) {
        exchange_->Close();
    }
}

}  // namespace platform
