#pragma once
// The user-info of URLs ("user:password@" in "scheme://user:password@host/path"), read as RFC
// 3986 reads an authority: after "://", up to the last "@" before the first "/", "?" or "#"
// (or the end of the text). Every place that keeps a password out of what is logged, printed,
// recorded, stored or hashed finds it this one way.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The text that stands in for a user-info.
inline constexpr std::string_view kRedactedUserInfo = "[redacted]";

// Where the user-info of a URL stands in a text: from `start` (right after "://") up to `at`
// (its "@"); `authorityEnd` is where the authority ends.
struct UrlUserInfoSpan {
    std::size_t start = 0;
    std::size_t at = std::string_view::npos;  // npos: the URL has no user-info
    std::size_t authorityEnd = 0;

    // Where the host starts, and the search for the next URL of a text goes on (in running
    // text the next may start before this one's authority ends: "http://h ftp://...").
    std::size_t HostStart() const { return at == std::string_view::npos ? start : at + 1; }
};

// The URL whose "://" is the first at or after `from` in `text`; nullopt when none follows.
std::optional<UrlUserInfoSpan> FindUrlUserInfo(std::string_view text, std::size_t from = 0);
std::optional<UrlUserInfoSpan> FindUrlUserInfo(std::u16string_view text, std::size_t from = 0);

// `text` with the user-info of every URL in it replaced by "[redacted]".
std::string RedactUrlUserInfo(std::string_view text);
std::u16string RedactUrlUserInfo(std::u16string_view text);

// `text` with the user-info of every URL in it removed, its "@" with it.
std::string WithoutUrlUserInfo(std::string_view text);
std::u16string WithoutUrlUserInfo(std::u16string_view text);

// True when `url` has an authority ("scheme://" and a host, with a port of digits when it
// names one) and no "@" after it: what stands before its last "@" is then the user-info
// whoever reads it. A password typed with a raw "#", "?" or "/" makes a URL that is not.
bool HasSoundAuthority(std::string_view url);

// `text` with every URL's user-info as a person may have typed it replaced by "[redacted]":
// from "://" to the last "@" before the next "://" or the end of the line (a raw "#", "?" or
// "/" of a password leaves the rest of it there), and never less than RedactUrlUserInfo
// takes. For lines shown to a person, where a URL's path and query rarely hold an "@".
std::string RedactTypedUrlUserInfo(std::string_view text);

// The user and the password of a URL's user-info (the first ":" parts them; without one the
// password is empty), "%XX" escapes decoded as UTF-8.
struct UrlCredentials {
    std::u16string user;
    std::u16string password;
};
// Those of the first URL in `url`; nullopt when it has no user-info.
std::optional<UrlCredentials> UrlCredentialsOf(std::u16string_view url);

}  // namespace platform
