#pragma once
// The server's side of a Negotiate sign-in for tests: checks the client's token with GSS-API
// against the service key that KRB5_KTNAME names (TestKdc sets it).

#include <string>
#include <string_view>

namespace testsupport {

struct NegotiateResult {
    bool accepted = false;
    std::string client;      // the signed-in principal, as "user@REALM"
    std::string replyToken;  // base64, for the reply's "WWW-Authenticate: Negotiate <token>"
};

// `authorization`: an Authorization header's value, "Negotiate <base64 token>".
NegotiateResult AcceptNegotiate(std::string_view authorization);

}  // namespace testsupport
