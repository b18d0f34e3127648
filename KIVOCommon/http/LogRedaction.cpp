/*
 * Redacts secret header values in a block of header text, line by line, keeping each line's own
 * ending. A header line starts a sensitive run when its name matches, and the continuation lines
 * after it follow that decision until the next line that is not indented.
 */
#include "KIVOCommon/http/LogRedaction.h"

#include <string_view>

namespace {

// Parts of header names that mark a secret value.
constexpr std::u16string_view kSensitiveNameParts[] = {u"auth", u"token", u"cookie", u"session",
                                                       u"secret"};
constexpr std::u16string_view kReadableChallenge = u"www-authenticate";

bool IsContinuation(std::u16string_view line) {
    return !line.empty() && (line.front() == u' ' || line.front() == u'\t');
}

}  // namespace

bool IsSensitiveHeaderName(std::u16string_view name) {
    // Trimming lets a name written as "Cookie " before the colon still match.
    while (!name.empty() && CStdStr::IsWhiteSpace(name.back())) {
        name.remove_suffix(1);
    }
    CStdStr lower(name);
    lower.MakeLower();
    // Only an exact match is exempt, so "Proxy-Authenticate" still contains "auth" and is
    // redacted.
    if (lower == kReadableChallenge) {
        return false;
    }
    for (const std::u16string_view part : kSensitiveNameParts) {
        if (lower.find(part) != CStdStr::npos) {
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
        // Splitting off the line ending lets the replacement keep CR LF or LF as the input had it;
        // the last line may have no ending.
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
        // A line with no colon, such as a status line, clears the flag, so its continuations are
        // kept.
        inSensitiveHeader =
            colon != std::u16string_view::npos && IsSensitiveHeaderName(line.substr(0, colon));
        if (inSensitiveHeader) {
            // Example: "Set-Cookie: a=b\r\n" becomes "Set-Cookie: [redacted]\r\n", and the name
            // keeps its original case.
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
