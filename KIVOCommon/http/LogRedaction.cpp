#include "KIVOCommon/http/HeaderRedaction.h"

#include <string_view>

namespace {

constexpr const char16_t* kSensitiveHeaders[] = {
    u"Set-Cookie", u"Set-Cookie2", u"WWW-Authenticate", u"Authorization", u"Proxy-Authenticate",
};

bool IsContinuation(std::u16string_view line) {
    return !line.empty() && (line.front() == u' ' || line.front() == u'\t');
}

}  // namespace

bool IsSensitiveHeaderName(std::u16string_view name) {
    while (!name.empty() && CStdStr::IsWhiteSpace(name.back())) {
        name.remove_suffix(1);
    }
    const CStdStr text(name);
    for (const char16_t* sensitive : kSensitiveHeaders) {
        if (text.Equals(sensitive)) {
            return true;
        }
    }
    return false;
}

CStdStr RedactSensitiveHeaders(const CStdStr& block) {
    CStdStr result;
    result.reserve(block.size());
    bool inSensitiveHeader = false;
    std::size_t start = 0;
    while (start < block.size()) {
        const std::size_t newline = block.find(u'\n', start);
        const std::size_t end = newline == CStdStr::npos ? block.size() : newline + 1;
        std::u16string_view line(block.data() + start, end - start);
        start = end;
        std::u16string_view ending;
        const std::size_t content = line.find_first_of(u"\r\n");
        if (content != std::u16string_view::npos) {
            ending = line.substr(content);
            line = line.substr(0, content);
        }
        if (IsContinuation(line)) {
            if (!inSensitiveHeader) {
                result.append(line).append(ending);
            }
            continue;
        }
        const std::size_t colon = line.find(u':');
        inSensitiveHeader =
            colon != std::u16string_view::npos && IsSensitiveHeaderName(line.substr(0, colon));
        if (inSensitiveHeader) {
            result.append(line.substr(0, colon + 1))
                .append(u" ")
                .append(kRedactedHeaderValue)
                .append(ending);
        } else {
            result.append(line).append(ending);
        }
    }
    return result;
}
