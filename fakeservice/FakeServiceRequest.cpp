/*
 * Decodes a recorded HTTP request into path, ordered query pairs and headers, and offers lookups
 * on the result. Decode runs first. The Query, QueryList, PositiveQuery and Header lookups then
 * search the decoded pairs, returning the first name match regardless of case. The free helpers
 * for uri parsing, comma lists, case-free prefixes and date keys are also used by the search
 * handlers.
 */
#include "fakeservice/FakeServiceRequest.h"

#include <algorithm>
#include <charconv>

#include "platform/net/HttpText.h"

namespace fakeservice {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Splits on '&' before decoding, so an escaped "%26" inside a value stays part of that value.
// Empty pairs such as "a=1&&b=2" are skipped.
std::vector<std::pair<std::string, std::string>> DecodeQuery(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!query.empty()) {
        const size_t end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        if (pair.empty()) {
            continue;
        }
        // The key ends at the first '='. A pair without '=' gets an empty value; later '=' signs
        // stay in the value.
        const size_t equals = pair.find('=');
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
        pairs.emplace_back(PercentDecode(pair.substr(0, equals), true), PercentDecode(value, true));
    }
    return pairs;
}

// Scans linearly and returns the first matching key, so an earlier duplicate wins. The pointer
// refers into `pairs` and is valid only while that vector is unchanged.
const std::string* Find(const std::vector<std::pair<std::string, std::string>>& pairs,
                        std::string_view name) {
    for (const auto& [key, value] : pairs) {
        if (platform::EqualsAsciiNoCase(key, name)) {
            return &value;
        }
    }
    return nullptr;
}

}  // namespace

bool StartsWithNoCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() &&
           platform::EqualsAsciiNoCase(text.substr(0, start.size()), start);
}

std::string_view DateKey(std::string_view date) {
    // Only one trailing 'Z' is removed.
    return date.ends_with('Z') ? date.substr(0, date.size() - 1) : date;
}

std::vector<std::pair<std::string, std::string>> DecodeFormFields(std::string_view text) {
    return DecodeQuery(text);
}

std::vector<std::string> SplitPropertyList(std::string_view list) {
    std::vector<std::string> names;
    while (!list.empty()) {
        const size_t end = list.find(',');
        // An empty piece is skipped: "A,,B," gives {"A", "B"}.
        if (end != 0) {
            names.emplace_back(list.substr(0, end));
        }
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    }
    return names;
}

std::int64_t UriOfText(std::string_view text) {
    std::int64_t uri = 0;
    // from_chars rejects a leading '+' or blank and reports overflow as an error. The whole text
    // must be consumed and the value must be above 0. So "12x", "-3", "0" and "" all give 0.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), uri);
    return error == std::errc() && end == text.data() + text.size() && uri > 0 ? uri : 0;
}

std::string PercentDecode(std::string_view text, bool plusIsBlank) {
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs two more characters after '%' and both must be hex digits. "%41" becomes
        // 'A', while "%4G" and a trailing "%4" are copied unchanged.
        const int high = text[i] == '%' && i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low >= 0) {
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            decoded += plusIsBlank && text[i] == '+' ? ' ' : text[i];
        }
    }
    return decoded;
}

FakeServiceRequest FakeServiceRequest::Decode(const RecordedHttpRequest& received) {
    FakeServiceRequest request;
    request.method = received.method;
    request.target = received.target;
    const size_t mark = received.target.find('?');
    // The path is decoded without the '+' rule, so a '+' in the path stays a '+'.
    request.path = PercentDecode(std::string_view(received.target).substr(0, mark), false);
    if (mark != std::string::npos) {
        request.query = DecodeQuery(std::string_view(received.target).substr(mark + 1));
    }
    request.headers = received.headers;
    request.body = received.body;
    return request;
}

std::string FakeServiceRequest::Query(std::string_view name) const {
    const std::string* value = Find(query, name);
    return value != nullptr ? *value : std::string();
}

std::vector<std::string> FakeServiceRequest::QueryList(std::string_view name) const {
    return SplitPropertyList(Query(name));
}

bool FakeServiceRequest::HasQuery(std::string_view name) const {
    return Find(query, name) != nullptr;
}

std::int64_t FakeServiceRequest::PositiveQuery(std::string_view name, std::int64_t fallback) const {
    // An absent key, "0" or any non-decimal text yields `fallback`.
    const std::int64_t number = UriOfText(Query(name));
    return number > 0 ? number : fallback;
}

std::string FakeServiceRequest::Header(std::string_view name) const {
    const std::string* value = Find(headers, name);
    return value != nullptr ? *value : std::string();
}

}  // namespace fakeservice
