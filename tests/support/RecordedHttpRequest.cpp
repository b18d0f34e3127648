#include "tests/support/RecordedHttpRequest.h"

#include <algorithm>
#include <cctype>

namespace testsupport {
namespace {

// Compares header names ignoring ASCII case. Names of different lengths never match, so "Host" and
// "Host " differ.
bool SameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

size_t RecordedHttpRequest::HeaderCount(std::string_view name) const {
    return static_cast<size_t>(std::ranges::count_if(
        headers, [name](const auto& header) { return SameName(header.first, name); }));
}

// Returns the first matching header's value. When no header matches it returns an empty string,
// which looks the same as a header sent with an empty value.
std::string RecordedHttpRequest::Header(std::string_view name) const {
    for (const auto& [header, value] : headers) {
        if (SameName(header, name)) {
            return value;
        }
    }
    return {};
}

}  // namespace testsupport
