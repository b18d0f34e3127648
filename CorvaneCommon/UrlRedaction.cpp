/*
 * Finds each "://", measures the authority after it and replaces everything before the authority's
 * last "@" with "[redacted]", keeping the "@". The single-URL form does this once; the in-text
 * form repeats until no "://" remains and also ends an authority at characters no URL holds as it
 * stands.
 */
#include "CorvaneCommon/UrlRedaction.h"

namespace {

constexpr std::string_view kRedacted = "[redacted]";

template <class Char>
bool EndsAuthority(Char c, bool inText) {
    if (c == '/' || c == '?' || c == '#') {
        return true;
    }
    if (!inText) {
        return false;
    }
    return c <= ' ' || c == 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '`' ||
           c == '{' || c == '}' || c == '|' || c == '^';
}

// `text` with the user-info of the URL whose "://" is the first at or after `from` replaced;
// `from` is set past that URL's authority, or to npos when no "://" follows.
template <class Char>
void RedactNext(std::basic_string<Char>& text, std::size_t& from, bool inText) {
    static constexpr Char kSchemeEnd[] = {':', '/', '/', 0};
    const std::size_t scheme = text.find(kSchemeEnd, from);
    if (scheme == std::basic_string<Char>::npos) {
        from = scheme;
        return;
    }
    const std::size_t authority = scheme + 3;
    std::size_t end = authority;
    while (end < text.size() && !EndsAuthority(text[end], inText)) {
        ++end;
    }
    from = end;
    // The last "@" wins, so "u@x:p@h" redacts "u@x:p"; an "@" found before the authority is
    // ignored below.
    const std::size_t at = end == authority ? end : text.rfind(Char('@'), end - 1);
    if (at == std::basic_string<Char>::npos || at < authority || at == end) {
        return;
    }
    text.replace(authority, at - authority,
                 std::basic_string<Char>(kRedacted.begin(), kRedacted.end()));
    from = authority + kRedacted.size() + (end - at);
}

}  // namespace

CStdStr RedactUrlUserInfo(const CStdStr& url) {
    std::u16string redacted = url;
    std::size_t from = 0;
    RedactNext(redacted, from, false);
    return CStdStr(redacted);
}

std::string RedactUrlUserInfoInText(std::string_view text) {
    std::string redacted(text);
    for (std::size_t from = 0; from != std::string::npos;) {
        RedactNext(redacted, from, true);
    }
    return redacted;
}
