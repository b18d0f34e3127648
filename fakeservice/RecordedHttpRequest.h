#pragma once
// One request as the loopback server received it.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fakeservice {

struct RecordedHttpRequest {
    std::string method;
    std::string target;                                        // as on the request line
    std::string version;                                       // "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;  // in order, values trimmed
    std::string body;            // empty when the server only counts bodies
    std::uint64_t bodySize = 0;  // the body's length, also when it is not kept
    std::uint64_t bodyHash = 0;  // HashBody of the body, also when it is not kept
    int connection = 0;          // which accepted connection it came on, from 1

    // How many headers have that name (any case).
    size_t HeaderCount(std::string_view name) const;
    // The value of the first header of that name (any case); empty when none.
    std::string Header(std::string_view name) const;
};

}  // namespace fakeservice
