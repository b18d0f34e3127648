/*
 * Sorts each received line into a status line, a header, a fold or the blank end of a head, and
 * forwards them to the sink. A header is held in name_ and value_ until the next line shows it has
 * no more folds, so Flush runs before any other line is acted on. Status, Location and the
 * redirect flag are per-reply state, reset at each status line.
 */
#include "platform/net/HttpHeadReader.h"

#include <algorithm>
#include <cstring>

#include "platform/net/HttpText.h"

namespace platform {
namespace {

constexpr std::string_view kBlanks = " \t";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view SkipBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(kBlanks);
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view TrimBlanks(std::string_view text) {
    text = SkipBlanks(text);
    // An all-blank text skips to empty, and npos plus one is 0, so it trims to empty.
    return text.substr(0, text.find_last_not_of(kBlanks) + 1);
}

bool IsToken(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || std::strchr("\"(),/:;<=>?@[\\]{}", c) != nullptr) {
            return false;
        }
    }
    return true;
}

bool IsFollowedRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A sign-in challenge of the server or of a proxy.
bool IsChallenge(long status) {
    return status == 401 || status == 407;
}

}  // namespace

void HttpHeadReader::OnLine(std::string_view line) {
    // Line endings are cut off first, so "\r\n" alone is an empty line that ends a head.
    line = line.substr(0, line.find_last_not_of("\r\n") + 1);
    if (line.starts_with("HTTP/")) {
        Flush();
        if (challengeHeld_) {
            challengeHeld_ = false;
            sink_.OnHeadersEnd(false);  // answered: the reply to the signed-in request follows
        }
        afterFinalHead_ = false;
        OnStatusLine(line);
    } else if (afterFinalHead_) {
        return;  // a chunked body's trailers, which are no part of the head
    } else if (line.empty()) {
        Flush();
        redirecting_ = IsFollowedRedirect(status_) && hasLocation_;
        // A 1xx status is interim, and a followed redirect needs a Location; a held challenge (401
        // and 407 are at least 200) still counts as final here, so lines after its head are
        // dropped until the next status line.
        afterFinalHead_ = status_ >= 200 && !redirecting_;
        challengeHeld_ = IsChallenge(status_);
        if (!challengeHeld_) {
            sink_.OnHeadersEnd(afterFinalHead_);
        }
    } else if (IsBlank(line.front())) {
        const std::string_view more = TrimBlanks(line);
        if (holding_ && !more.empty()) {
            if (!value_.empty()) {
                value_ += ' ';
            }
            value_ += more;
        }
    } else {
        Flush();
        OnHeaderLine(line);
    }
}

void HttpHeadReader::Settle() {
    if (challengeHeld_) {
        challengeHeld_ = false;
        sink_.OnHeadersEnd(true);
    }
}

void HttpHeadReader::OnStatusLine(std::string_view line) {
    const std::string_view rest =
        SkipBlanks(line.substr(std::min(line.find_first_of(kBlanks), line.size())));
    status_ = 0;
    size_t digits = 0;
    for (; digits < rest.size() && digits < 3 && IsDigit(rest[digits]); ++digits) {
        status_ = status_ * 10 + (rest[digits] - '0');
    }
    hasLocation_ = false;
    location_.clear();
    redirecting_ = false;
    sink_.OnStatus(status_, TrimBlanks(rest.substr(digits)));
}

void HttpHeadReader::OnHeaderLine(std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return;
    }
    const std::string_view name = TrimBlanks(line.substr(0, colon));
    if (!IsToken(name)) {
        return;
    }
    // Location is noted when its line arrives, while its value is copied at Flush so that folds
    // are included.
    hasLocation_ = hasLocation_ || EqualsAsciiNoCase(name, "location");
    name_ = name;
    value_ = TrimBlanks(line.substr(colon + 1));
    holding_ = true;
}

void HttpHeadReader::Flush() {
    if (holding_) {
        holding_ = false;
        if (EqualsAsciiNoCase(name_, "location")) {
            location_ = value_;
        }
        sink_.OnHeader(name_, value_);
    }
}

}  // namespace platform
