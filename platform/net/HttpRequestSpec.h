#pragma once
// One HTTP request as it goes on the wire.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/HttpBodySource.h"
#include "platform/net/UrlUserInfo.h"

namespace platform {

struct HttpRequestSpec {
    std::string method;                                        // as sent (platform::RequestMethod)
    std::string url;                                           // as sent (platform::RequestUrl)
    std::vector<std::pair<std::string, std::string>> headers;  // in order, repeats kept
    std::optional<std::string> body;                           // none: no body at all
    // The request's own user and password, empty ones too; none: those of the URL's
    // user-info, or none.
    std::optional<UrlCredentials> credentials;
    // Set: the body, read as it is sent (`body` is then none).
    std::shared_ptr<HttpBodySource> bodySource;
};

}  // namespace platform
