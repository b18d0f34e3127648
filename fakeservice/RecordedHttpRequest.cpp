/*
 * Looks up a recorded request's headers by name with ASCII case ignored, either counting every
 * match or returning the first match's value.
 */
#include "fakeservice/RecordedHttpRequest.h"

#include <algorithm>

#include "platform/net/HttpText.h"

namespace fakeservice {
size_t RecordedHttpRequest::HeaderCount(std::string_view name) const {
    return static_cast<size_t>(std::ranges::count_if(headers, [name](const auto& header) {
        return platform::EqualsAsciiNoCase(header.first, name);
    }));
}

std::string RecordedHttpRequest::Header(std::string_view name) const {
    for (const auto& [header, value] : headers) {
        if (platform::EqualsAsciiNoCase(header, name)) {
            // Headers keep their arrival order, so a later duplicate of the same name is never
            // returned here.
            return value;
        }
    }
    return {};
}

}  // namespace fakeservice
