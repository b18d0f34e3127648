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

}  // namespace synchost
