#include <gtest/gtest.h>

#include "CorvaneCommon/LogWriters.h"
#include "KIVOCommon/http/HeaderRedaction.h"

namespace {

TEST(HeaderRedaction, CredentialValuesAreReplacedAndTheRestKept) {
    const struct {
        const char16_t* block;
        const char16_t* logged;
    } cases[] = {
        {u"", u""},
        {u"Content-Type: text/xml\r\nETag: \"1\"\r\n",
         u"Content-Type: text/xml\r\nETag: \"1\"\r\n"},
        {u"Set-Cookie: a=1; HttpOnly\r\nset-cookie: b=2\r\nSet-Cookie2: c=3\r\n",
         u"Set-Cookie: [redacted]\r\nset-cookie: [redacted]\r\nSet-Cookie2: [redacted]\r\n"},
        {u"WWW-Authenticate: Bearer t\r\nAuthorization: Basic dTpw\r\n"
         u"Proxy-Authenticate: Basic realm=x\r\n",
         u"WWW-Authenticate: [redacted]\r\nAuthorization: [redacted]\r\n"
         u"Proxy-Authenticate: [redacted]\r\n"},
        // A folded value goes with its header; the next header is kept.
        {u"Set-Cookie: a=1;\r\n\tb=2\r\nServer: x\r\n\tfolded\r\n",
         u"Set-Cookie: [redacted]\r\nServer: x\r\n\tfolded\r\n"},
        // Lines ending in LF only, a last line without an ending, names that only look alike.
        {u"Authorization:x\nX-Set-Cookie: y\nSet-Cookie-Name: z\nSet-Cookie: w",
         u"Authorization: [redacted]\nX-Set-Cookie: y\nSet-Cookie-Name: z\nSet-Cookie: [redacted]"},
        {u"no colon here\r\n\r\n", u"no colon here\r\n\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RedactSensitiveHeaders(c.block), c.logged) << CStdStr(c.block);
    }
}

}  // namespace
