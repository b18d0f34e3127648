#pragma once
// One request to the fake ServiceAPI, decoded as a server decodes it: "%XX" escapes in the
// path and the query, and "+" as a blank in the query.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fakeservice/RecordedHttpRequest.h"

namespace fakeservice {

struct FakeServiceRequest {
    std::string method;
    std::string target;                                        // as on the request line
    std::string path;                                          // decoded, the prefix included
    std::vector<std::pair<std::string, std::string>> query;    // decoded, in order
    std::vector<std::pair<std::string, std::string>> headers;  // in order
    std::string body;
    std::string endpoint;  // the route that took it; empty when none did

    // The decoded request of `received`.
    static FakeServiceRequest Decode(const RecordedHttpRequest& received);

    // The value of the first query key `name` (any case); empty when none.
    std::string Query(std::string_view name) const;
    // The comma-separated values of the first query key `name`, empty ones left out.
    std::vector<std::string> QueryList(std::string_view name) const;
    bool HasQuery(std::string_view name) const;
    // The number that query key `name` writes when it is a plain decimal above 0; else
    // `fallback`.
    std::int64_t PositiveQuery(std::string_view name, std::int64_t fallback) const;
    // The value of the first header `name` (any case); empty when none.
    std::string Header(std::string_view name) const;
};

// The names of a comma-separated list ("properties=A,B"), empty ones left out.
std::vector<std::string> SplitPropertyList(std::string_view list);
// The uri that a plain decimal text writes; 0 for any other text.
std::int64_t UriOfText(std::string_view text);

// Whether `text` starts with `start`, ASCII letter case aside.
bool StartsWithNoCase(std::string_view text, std::string_view start);
// A UTC date text without its "Z", so that a date with and one without it compare.
std::string_view DateKey(std::string_view date);

// The fields of a query or of an "application/x-www-form-urlencoded" body ("a=1&b=2"),
// decoded, in order; empty pairs left out.
std::vector<std::pair<std::string, std::string>> DecodeFormFields(std::string_view text);

// "%XX" escapes decoded (an escape that is not one stays as it is); with `plusIsBlank`, "+"
// becomes a blank.
std::string PercentDecode(std::string_view text, bool plusIsBlank);

}  // namespace fakeservice
