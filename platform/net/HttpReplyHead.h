#pragma once
// The head of an HTTP reply: status line and headers, as received.

#include <string>
#include <utility>
#include <vector>

namespace platform {

struct HttpReplyHead {
    long status = 0;
    std::string reason;
    std::vector<std::pair<std::string, std::string>> headers;  // in order, repeats kept
};

}  // namespace platform
