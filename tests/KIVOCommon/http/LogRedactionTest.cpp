#include <gtest/gtest.h>

#include "CorvaneCommon/LogWriters.h"
#include "KIVOCommon/http/LogRedaction.h"

namespace {

TEST(LogRedaction, CredentialValuesAreReplacedAndTheRestKept) {
    const struct {
        const char16_t* block;
        const char16_t* logged;
    } cases[] = {
        {u"", u""},
        {u"Content-Type: text/xml\r\nETag: \"1\"\r\n",
         u"Content-Type: text/xml\r\nETag: \"1\"\r\n"},
        {u"Set-Cookie: a=1; HttpOnly\r\nset-cookie: b=2\r\nSet-Cookie2: c=3\r\n",
         u"Set-Cookie: [redacted]\r\nset-cookie: [redacted]\r\nSet-Cookie2: [redacted]\r\n"},
        // Challenges stay readable; credentials and the proxy's challenge do not.
        {u"WWW-Authenticate: Negotiate\r\nAuthorization: Basic dTpw\r\n"
         u"Proxy-Authenticate: Basic realm=x\r\nwww-authenticate : Basic realm=\"r\"\r\n",
         u"WWW-Authenticate: Negotiate\r\nAuthorization: [redacted]\r\n"
         u"Proxy-Authenticate: [redacted]\r\nwww-authenticate : Basic realm=\"r\"\r\n"},
        // Any name holding auth, token, cookie, session or secret, in any case.
        {u"X-Auth-Token: t\r\nAuthentication-Info: rspauth=1\r\nX-CSRF-TOKEN: c\r\n"
         u"X-Session-Id: s\r\nClient-Secret: k\r\nX-Set-Cookie: y\r\nX-Author: z\r\n",
         u"X-Auth-Token: [redacted]\r\nAuthentication-Info: [redacted]\r\n"
         u"X-CSRF-TOKEN: [redacted]\r\nX-Session-Id: [redacted]\r\nClient-Secret: [redacted]\r\n"
         u"X-Set-Cookie: [redacted]\r\nX-Author: [redacted]\r\n"},
        // A folded value goes with its header; the next header is kept.
        {u"Set-Cookie: a=1;\r\n\tb=2\r\nServer: x\r\n\tfolded\r\n",
         u"Set-Cookie: [redacted]\r\nServer: x\r\n\tfolded\r\n"},
        // Lines ending in LF only, a last line without an ending, names that only look alike.
        {u"Authorization:x\nX-Cook: y\nSet-Cookie: w",
         u"Authorization: [redacted]\nX-Cook: y\n"
         u"Set-Cookie: [redacted]"},
        {u"no colon here\r\n\r\n", u"no colon here\r\n\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RedactSensitiveHeaders(c.block), c.logged) << CStdStr(c.block);
    }
}

}  // namespace
