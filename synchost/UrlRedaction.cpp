#include "synchost/UrlRedaction.h"

#include <algorithm>

namespace synchost {
namespace {

constexpr std::string_view kSchemeEnd = "://";
// What ends the authority of a URL in a text.
constexpr std::string_view kAuthorityEnds = "/?#\\ \t\r\n\"'<>";

// Where the user-info of the URL whose "://" is at `scheme` starts and where its "@" stands
// (npos when it has none).
struct UserInfo {
    std::size_t start;
    std::size_t at;
};

UserInfo UserInfoOf(std::string_view text, std::size_t scheme) {
    const std::size_t start = scheme + kSchemeEnd.size();
    const std::size_t end = std::min(text.find_first_of(kAuthorityEnds, start), text.size());
    const std::size_t at = text.substr(start, end - start).rfind('@');
    return {start, at == std::string_view::npos ? at : start + at};
}

}  // namespace

std::string WithoutUserInfo(std::string_view text) {
    std::string out;
    std::size_t done = 0;
    for (std::size_t scheme = text.find(kSchemeEnd); scheme != std::string_view::npos;
         scheme = text.find(kSchemeEnd, done)) {
        const UserInfo info = UserInfoOf(text, scheme);
        out.append(text.substr(done, info.start - done));
        if (info.at != std::string_view::npos) {
            out.append("[redacted]");
            done = info.at;
        } else {
            done = info.start;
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
    const UserInfo info = UserInfoOf(url, scheme);
    if (info.at == std::string_view::npos) {
        return std::string(url);
    }
    const std::size_t colon = url.substr(info.start, info.at - info.start).find(':');
    if (colon == std::string_view::npos) {
        return std::string(url);
    }
    return std::string(url.substr(0, info.start + colon)).append(url.substr(info.at));
}

}  // namespace synchost
