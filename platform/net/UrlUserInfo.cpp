#include "platform/net/UrlUserInfo.h"

#include <algorithm>

#include "platform/text/CodePage.h"

namespace platform {
namespace {

template <class Char>
std::optional<UrlUserInfoSpan> Find(std::basic_string_view<Char> text, std::size_t from) {
    static constexpr Char kSchemeEnd[] = {':', '/', '/', 0};
    static constexpr Char kAuthorityEnds[] = {'/', '?', '#', 0};
    const std::size_t scheme = text.find(kSchemeEnd, from);
    if (scheme == text.npos) {
        return std::nullopt;
    }
    UrlUserInfoSpan span;
    span.start = scheme + 3;
    span.authorityEnd = std::min(text.find_first_of(kAuthorityEnds, span.start), text.size());
    const std::size_t at = text.substr(span.start, span.authorityEnd - span.start).rfind(Char('@'));
    span.at = at == text.npos ? at : span.start + at;
    return span;
}

// `text` with the user-info of every URL replaced by `mark` (its "@" too when `dropAt`).
template <class Char>
std::basic_string<Char> Replace(std::basic_string_view<Char> text,
                                std::basic_string_view<Char> mark, bool dropAt) {
    std::basic_string<Char> out;
    std::size_t done = 0;
    for (auto span = Find(text, 0); span; span = Find(text, span->HostStart())) {
        if (span->at == text.npos) {
            continue;
        }
        out.append(text.substr(done, span->start - done)).append(mark);
        done = dropAt ? span->at + 1 : span->at;
    }
    return out.append(text.substr(done));
}

template <class Char>
std::basic_string<Char> Mark() {
    return std::basic_string<Char>(kRedactedUserInfo.begin(), kRedactedUserInfo.end());
}

// The end of the user-info of a URL typed with "://" at `start` - 3: its last "@" before the
// next "://" or line end; npos when there is none.
std::size_t TypedUserInfoAt(std::string_view text, std::size_t start) {
    const std::size_t end =
        std::min({text.find("://", start), text.find('\n', start), text.size()});
    const std::size_t at = text.substr(start, end - start).rfind('@');
    return at == text.npos ? at : start + at;
}

bool IsSchemeChar(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return letter || (!first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
}

// A character of a registered name; bytes of UTF-8 too (an international name).
bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           static_cast<unsigned char>(c) >= 0x80 ||
           std::string_view("-._~%!$&'()*+,;=").find(c) != std::string_view::npos;
}

// True for "host", "host:port", "[literal]" or "[literal]:port" (a port of digits, or none).
bool IsHostAndPort(std::string_view text) {
    std::string_view host = text;
    std::string_view port;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == text.npos || close == 1 ||
            (close + 1 < text.size() && text[close + 1] != ':')) {
            return false;
        }
        host = text.substr(1, close - 1);
        port = text.substr(std::min(close + 2, text.size()));
        if (host.find_first_not_of("0123456789abcdefABCDEF:.") != host.npos) {
            return false;
        }
    } else {
        const std::size_t colon = text.find(':');
        host = text.substr(0, colon);
        port = colon == text.npos ? std::string_view() : text.substr(colon + 1);
        if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostChar)) {
            return false;
        }
    }
    return port.size() <= 5 && port.find_first_not_of("0123456789") == port.npos &&
           (port.empty() || std::stoul(std::string(port)) <= 65535);
}

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    return c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
}

// `text` with its "%XX" escapes made the bytes they stand for, read as UTF-8; a "%" that
// starts no escape stays.
std::u16string PercentDecoded(std::u16string_view text) {
    std::string bytes;
    std::size_t plain = 0;  // where the text not yet converted starts
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (text[i] == u'%' && high >= 0 && low >= 0) {
            bytes += Utf16ToUtf8(text.substr(plain, i - plain));
            bytes += static_cast<char>(high * 16 + low);
            plain = i + 3;
            i += 2;
        }
    }
    bytes += Utf16ToUtf8(text.substr(plain));
    return Utf8ToUtf16(bytes);
}

}  // namespace

std::optional<UrlUserInfoSpan> FindUrlUserInfo(std::string_view text, std::size_t from) {
    return Find(text, from);
}

std::optional<UrlUserInfoSpan> FindUrlUserInfo(std::u16string_view text, std::size_t from) {
    return Find(text, from);
}

std::string RedactUrlUserInfo(std::string_view text) {
    return Replace<char>(text, kRedactedUserInfo, false);
}

std::u16string RedactUrlUserInfo(std::u16string_view text) {
    const std::u16string mark = Mark<char16_t>();
    return Replace<char16_t>(text, mark, false);
}

std::string WithoutUrlUserInfo(std::string_view text) {
    return Replace<char>(text, {}, true);
}

std::u16string WithoutUrlUserInfo(std::u16string_view text) {
    return Replace<char16_t>(text, {}, true);
}

bool HasSoundAuthority(std::string_view url) {
    const auto span = Find(url, 0);
    if (!span || span->start == 3 || !IsSchemeChar(url[0], true)) {
        return false;
    }
    const std::string_view scheme = url.substr(0, span->start - 3);
    if (!std::all_of(scheme.begin(), scheme.end(), [](char c) { return IsSchemeChar(c, false); })) {
        return false;
    }
    const std::size_t host = span->HostStart();
    return IsHostAndPort(url.substr(host, span->authorityEnd - host)) &&
           url.find('@', span->authorityEnd) == url.npos;
}

std::string RedactTypedUrlUserInfo(std::string_view text) {
    std::string out;
    std::size_t done = 0;
    for (auto span = Find(text, 0); span; span = Find(text, span->start)) {
        const std::size_t typed = TypedUserInfoAt(text, span->start);
        const std::size_t at = span->at == text.npos ? typed
                               : typed == text.npos  ? span->at
                                                     : std::max(span->at, typed);
        if (at == text.npos) {
            continue;
        }
        out.append(text.substr(done, span->start - done)).append(kRedactedUserInfo);
        done = at;
        span->start = at;
    }
    return out.append(text.substr(done));
}

std::optional<UrlCredentials> UrlCredentialsOf(std::u16string_view url) {
    const auto span = Find(url, 0);
    if (!span || span->at == url.npos) {
        return std::nullopt;
    }
    const std::u16string_view userInfo = url.substr(span->start, span->at - span->start);
    const std::size_t colon = userInfo.find(u':');
    UrlCredentials credentials;
    credentials.user = PercentDecoded(userInfo.substr(0, colon));
    if (colon != userInfo.npos) {
        credentials.password = PercentDecoded(userInfo.substr(colon + 1));
    }
    return credentials;
}

}  // namespace platform
