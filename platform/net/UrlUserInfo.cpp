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
