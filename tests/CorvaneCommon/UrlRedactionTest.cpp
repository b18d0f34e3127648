#include "CorvaneCommon/UrlRedaction.h"

#include <gtest/gtest.h>

#include <string>

#include "CorvaneCommon/LogWriters.h"

namespace {

TEST(UrlRedaction, TheUserInfoOfAUrlIsReplaced) {
    const struct {
        const char16_t* url;
        const char16_t* logged;
    } cases[] = {
        {u"https://user:secret@records.example/svc?q=1",
         u"https://[redacted]@records.example/svc?q=1"},
        {u"http://user@host:8080", u"http://[redacted]@host:8080"},
        {u"http://a:b@c@host/x@y", u"http://[redacted]@host/x@y"},
        {u"HTTP://:p@host/", u"HTTP://[redacted]@host/"},
        {u"http://host/path?mail=a@b#c@d", u"http://host/path?mail=a@b#c@d"},
        {u"http://host", u"http://host"},
        {u"user:pw@host/path", u"user:pw@host/path"},
        {u"http://", u"http://"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RedactUrlUserInfo(c.url), c.logged) << CStdStr(c.url);
    }
}

// Every URL of a log line loses its user-info, wherever it stands; the rest stays.
TEST(UrlRedaction, EveryUserInfoOfALineIsReplaced) {
    const struct {
        const char* line;
        const char* logged;
    } cases[] = {
        {"Get to address:http://u:pw@h/svc/Record?q=a@b",
         "Get to address:http://[redacted]@h/svc/Record?q=a@b"},
        {"from https://a:1@x/ and http://b:2@y;classification=top",
         "from https://[redacted]@x/ and http://[redacted]@y;classification=top"},
        {"\"http://u:p@h\" ends at the quote, <ftp://v:q@g> at the bracket",
         "\"http://[redacted]@h\" ends at the quote, <ftp://[redacted]@g> at the bracket"},
        {"http://host mailed to ann@example ends at the blank",
         "http://host mailed to ann@example ends at the blank"},
        {"http://h:1\tuser@x\nhttp://p@q", "http://h:1\tuser@x\nhttp://[redacted]@q"},
        {"no URL: user:password@host", "no URL: user:password@host"},
        {"://@", "://[redacted]@"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RedactUrlUserInfoInText(c.line), c.logged) << c.line;
    }
}

}  // namespace
