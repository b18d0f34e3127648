#pragma once
// The server's side of a Negotiate sign-in for tests: checks the client's token with GSS-API
// against the service key that KRB5_KTNAME names (TestKdc sets it).

#include <functional>
#include <string>
#include <string_view>

#include "fakeservice/RecordedHttpRequest.h"
#include "fakeservice/ScriptedHttpReply.h"

namespace testsupport {

struct NegotiateResult {
    bool accepted = false;
    std::string client;      // the signed-in principal, as "user@REALM"
    std::string replyToken;  // base64, for the reply's "WWW-Authenticate: Negotiate <token>"
};

// `authorization`: an Authorization header's value, "Negotiate <base64 token>".
NegotiateResult AcceptNegotiate(std::string_view authorization);

// A server that asks for Negotiate: 401 with the challenge (body "sign in") until `request`
// carries a token that the service key accepts; then what `answer` gives for the signed-in
// principal, with the server's reply token added to its headers.
fakeservice::ScriptedHttpReply SignedInOrChallenged(
    const fakeservice::RecordedHttpRequest& request,
    const std::function<fakeservice::ScriptedHttpReply(const std::string& client)>& answer);

}  // namespace testsupport
