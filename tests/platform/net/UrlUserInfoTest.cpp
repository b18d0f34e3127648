#include "platform/net/UrlUserInfo.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/text/CodePage.h"

namespace {

using platform::HasSoundAuthority;
using platform::RedactTypedUrlUserInfo;
using platform::RedactUrlUserInfo;
using platform::UrlCredentialsOf;
using platform::WithoutUrlUserInfo;

// A URL's user-info runs to the last "@" before the first "/", "?" or "#": what stands there,
// in any form a password takes, is one user-info, read alike for redaction, removal and the
// credentials it signs in with.
TEST(UrlUserInfo, IsReadAsAnAuthorityIs) {
    const struct {
        const char* url;
        const char* without;              // the user-info removed
        std::optional<const char*> user;  // as signed in with; nullopt: no user-info
        const char* password;
    } cases[] = {
        {"http://dana:pa'ss@host/api", "http://host/api", "dana", "pa'ss"},
        {"http://dana:p{w}@host/api", "http://host/api", "dana", "p{w}"},
        {"https://dana:a!b$c&d@host:8443/x?q=1", "https://host:8443/x?q=1", "dana", "a!b$c&d"},
        {"http://dana:p;w@host/api;classification=top", "http://host/api;classification=top",
         "dana", "p;w"},
        {"http://dana:p%3Bw@host/api", "http://host/api", "dana", "p;w"},
        {"http://dana:p@ss@host/x@y", "http://host/x@y", "dana", "p@ss"},
        {"http://dana:p%40ss%3A%25@host", "http://host", "dana", "p@ss:%"},
        {"http://dana:a:b@host/", "http://host/", "dana", "a:b"},
        {"http://dana:100%@host/", "http://host/", "dana", "100%"},
        {"http://dan%61:caf%C3%A9@host/", "http://host/", "dana", "caf\xc3\xa9"},
        {"HTTP://:secret@host/", "HTTP://host/", "", "secret"},
        {"http://dana@host", "http://host", "dana", ""},
        {"http://dana:secret@host;7", "http://host;7", "dana", "secret"},
        {"http://host/path?mail=a@b#c@d", "http://host/path?mail=a@b#c@d", std::nullopt, ""},
        {"http://host:81", "http://host:81", std::nullopt, ""},
        {"dana:secret@host/path", "dana:secret@host/path", std::nullopt, ""},
        {"http://", "http://", std::nullopt, ""},
        {"", "", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const std::string url = c.url;
        EXPECT_EQ(WithoutUrlUserInfo(url), c.without);
        const std::string redacted = RedactUrlUserInfo(url);
        if (c.user) {
            EXPECT_EQ(redacted, std::string(c.without).insert(url.find("://") + 3, "[redacted]@"));
        } else {
            EXPECT_EQ(redacted, url);
        }
        const std::u16string wide = platform::Utf8ToUtf16(url);
        EXPECT_EQ(platform::Utf16ToUtf8(RedactUrlUserInfo(wide)), redacted);
        EXPECT_EQ(platform::Utf16ToUtf8(WithoutUrlUserInfo(wide)), c.without);
        const auto credentials = UrlCredentialsOf(wide);
        ASSERT_EQ(credentials.has_value(), c.user.has_value());
        if (credentials) {
            EXPECT_EQ(platform::Utf16ToUtf8(credentials->user), *c.user);
            EXPECT_EQ(platform::Utf16ToUtf8(credentials->password), c.password);
        }
    }
}

// Every URL of a text (a log line, a stored value) is read the same way; where running text
// follows a URL without a path, the user-info may take more than the password, never less.
TEST(UrlUserInfo, EveryUrlOfATextIsRead) {
    const struct {
        const char* text;
        const char* redacted;
    } cases[] = {
        {"Get to address:http://u:p'w@h/svc/Record?q=a@b",
         "Get to address:http://[redacted]@h/svc/Record?q=a@b"},
        {"from https://a:1@x/ and http://b:{2}@y;classification=top",
         "from https://[redacted]@x/ and http://[redacted]@y;classification=top"},
        {"\"http://u:p\"q@h\" then <ftp://v:q@g>",
         "\"http://[redacted]@h\" then <ftp://[redacted]@g>"},
        {"http://u:p w@h/x", "http://[redacted]@h/x"},
        {"http://host mailed to ann@example.org", "http://[redacted]@example.org"},
        {"no URL: user:password@host", "no URL: user:password@host"},
        {"://@", "://[redacted]@"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RedactUrlUserInfo(std::string(c.text)), c.redacted) << c.text;
    }
}

// A password typed with a raw "#", "?" or "/" leaves a URL whose authority is no host, or that
// has an "@" after it: no reading finds its user-info, and such a URL is not taken.
TEST(UrlUserInfo, ASoundAuthorityNamesAHostWithNoAtAfterIt) {
    const struct {
        const char* url;
        bool sound;
    } cases[] = {
        {"http://host", true},
        {"https://dana:p@ss@host:8443/api", true},
        {"http://:secret@host/", true},
        {"http://dana:h%23sh9@host/api;x", true},
        {"http://[::1]:81/api", true},
        {"svc+x-1.2://host./a?b#c", true},
        {"http://host:/", true},
        {"http://b\u00fccher.example/api", true},
        {"http://dana:h#sh9@host/api", false},
        {"http://dana:a?b@host/api", false},
        {"http://dana:a/b@host/api", false},
        {"http://dana:123/b@host/api", false},  // a port before the "/", then an "@"
        {"http://dana#x@host", false},
        {"http://host/path?mail=a@b", false},
        {"http://dana:pw@", false},
        {"http://host:99999/", false},
        {"http://host:8a/", false},
        {"http://ho st/", false},
        {"http://[::1/", false},
        {"http://[]/", false},
        {"http:///path", false},
        {"://host", false},
        {"1http://host", false},
        {" http://host", false},
        {"host/path", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasSoundAuthority(c.url), c.sound) << c.url;
    }
}

// Shown to a person, a URL loses what stands before its last "@" up to the next URL or the end
// of the line, however its password was typed; never less than the URL reading takes.
TEST(UrlUserInfo, ATypedUserInfoIsRedactedToTheLastAt) {
    const struct {
        const char* text;
        const char* redacted;
    } cases[] = {
        {"http://dana:h#sh9@host/api", "http://[redacted]@host/api"},
        {"x \"http://dana:a?b/c@host/api;t\", not \"https://e:f#g@h/\"",
         "x \"http://[redacted]@host/api;t\", not \"https://[redacted]@h/\""},
        {"http://dana:a/b@host/api\nmail ann@example.org",
         "http://[redacted]@host/api\nmail ann@example.org"},
        {"http://u:p w@h/x", "http://[redacted]@h/x"},
        {"http://host/path a@b", "http://[redacted]@b"},
        {"http://host/path", "http://host/path"},
        {"user:password@host", "user:password@host"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RedactTypedUrlUserInfo(c.text), c.redacted) << c.text;
    }
}

}  // namespace
