#pragma once
// One HTTP request as it goes on the wire.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/HttpBodySource.h"

namespace platform {

struct HttpRequestSpec {
    std::string method;                                        // as sent (platform::RequestMethod)
    std::string url;                                           // as sent (platform::RequestUrl)
    std::vector<std::pair<std::string, std::string>> headers;  // in order, repeats kept
    std::optional<std::string> body;                           // none: no body at all
    // Both empty: those of the URL's user-info, or none.
    std::string user;
    std::string password;
    // Set: the body, read as it is sent (`body` is then none).
    std::shared_ptr<HttpBodySource> bodySource;
};

}  // namespace platform
