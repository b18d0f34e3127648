#include "synchost/UrlRedaction.h"

#include <algorithm>

namespace synchost {
namespace {

constexpr std::string_view kSchemeEnd = "://";
// What ends the authority of a URL in a text.
constexpr std::string_view kAuthorityEnds = "/?#\\ \t\r\n\"'<>";

}  // namespace

std::string WithoutUserInfo(std::string_view text) {
    std::string out;
    std::size_t done = 0;
    for (std::size_t scheme = text.find(kSchemeEnd); scheme != std::string_view::npos;
         scheme = text.find(kSchemeEnd, done)) {
        const std::size_t start = scheme + kSchemeEnd.size();
        const std::size_t end = std::min(text.find_first_of(kAuthorityEnds, start), text.size());
        const std::size_t at = text.substr(start, end - start).rfind('@');
        out.append(text.substr(done, start - done));
        if (at != std::string_view::npos) {
            out.append("[redacted]");
            done = start + at;
        } else {
            done = start;
        }
    }
    out.append(text.substr(done));
    return out;
}

std::string WithoutPassword(std::string_view url) {
    const std::size_t scheme = url.find(kSchemeEnd);
    if (scheme == std::string_view::npos) {
        return std::string(url);
    }
    const std::size_t start = scheme + kSchemeEnd.size();
    const std::size_t end = std::min(url.find_first_of(kAuthorityEnds, start), url.size());
    const std::size_t at = url.substr(start, end - start).rfind('@');
    const std::size_t colon = url.substr(start, at == std::string_view::npos ? 0 : at).find(':');
    if (colon == std::string_view::npos) {
        return std::string(url);
    }
    return std::string(url.substr(0, start + colon)).append(url.substr(start + at));
}

}  // namespace synchost
