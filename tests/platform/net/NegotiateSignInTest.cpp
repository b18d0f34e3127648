/*
 * Tests Negotiate sign-in end to end through the XMLHTTP object. A TestKdc lives in a temporary
 * folder, and the loopback server's handler accepts or challenges each request's Authorization
 * header. The tests check that a ticket is sent only after a challenge, that without sign-in the
 * 401 reply reaches the caller, and that a redirect to the service from another host carries no
 * ticket.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/com/ComActivation.h"
#include "platform/net/IXMLHTTPRequest.h"
#include "platform/system/MessageQueue.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/NegotiateAcceptor.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestKdc.h"

namespace {

using testsupport::LoopbackHttpServer;
using testsupport::RecordedHttpRequest;
using testsupport::ScriptedHttpReply;
using namespace std::chrono_literals;

// A records server that asks for Negotiate and checks the token it gets with its service key:
// the signed-in user's name, or 401 with the challenge.
ScriptedHttpReply SignedInOrChallenged(const RecordedHttpRequest& request) {
    // An accepted token gets the default status, which the tests expect to be 200, the reply token
    // in WWW-Authenticate, and the client name as the body. Otherwise the reply is 401 with a bare
    // Negotiate challenge and the body "sign in".
    const testsupport::NegotiateResult result =
        testsupport::AcceptNegotiate(request.Header("Authorization"));
    if (!result.accepted) {
        return {.status = 401,
                .reason = "Unauthorized",
                .headers = {{"WWW-Authenticate", "Negotiate"}},
                .body = "sign in"};
    }
    return {.headers = {{"WWW-Authenticate", "Negotiate " + result.replyToken}},
            .body = result.client};
}

// The server reached as "localhost", the name of the service key.
class NegotiateSignInTest : public ::testing::Test {
protected:
    // Every request to server_ goes to the handler, since nothing is scripted on it.
    NegotiateSignInTest() { server_.SetHandler(SignedInOrChallenged); }

    // Sends a GET as the program does (no user, no password) and waits for the reply.
    IXMLHTTPRequestPtr Get(const std::string& url) {
        CLSID clsid;
        EXPECT_EQ(CLSIDFromProgID(u"msxml2.XMLHTTP", &clsid), S_OK);
        IXMLHTTPRequestPtr request;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, uuidof<IXMLHTTPRequest>(),
                                   reinterpret_cast<void**>(&request)),
                  S_OK);
        // Asynchronous, with an empty user and password, so any sign-in can only come from the
        // ticket cache.
        request->open(u"GET", _bstr_t(url.c_str()), true, u"", u"");
        request->send();
        // Polls readyState for up to 20 seconds, waiting on the message queue between reads, until
        // it reaches 4.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (request->get_readyState() != 4 && std::chrono::steady_clock::now() < deadline) {
            platform::WaitForPostOrWake(50);
        }
        EXPECT_EQ(request->get_readyState(), 4);
        return request;
    }
    std::string LocalUrl(const LoopbackHttpServer& server, const std::string& target) const {
        // The host must be "localhost" to match the service key, while Url() of the server uses
        // 127.0.0.1.
        return "http://localhost:" + std::to_string(server.Port()) + target;
    }
    static std::string Body(IXMLHTTPRequest* request) {
        const _bstr_t text = request->get_responseText();
        // Narrows each UTF-16 unit to a char, which keeps the ASCII bodies these tests compare.
        return std::string(text.GetBSTR(), text.GetBSTR() + text.length());
    }

    testsupport::TempDirectory folder_;
    // Declared after folder_, so the folder exists before the KDC is built in it.
    testsupport::TestKdc kdc_{folder_.Path()};
    LoopbackHttpServer server_;
};

TEST_F(NegotiateSignInTest, AChallengeIsAnsweredWithTheUsersTicket) {
    kdc_.SignIn();
    IXMLHTTPRequestPtr request = Get(LocalUrl(server_, "/Record/1"));
    EXPECT_EQ(request->get_status(), 200);
    EXPECT_EQ(Body(request), testsupport::TestKdc::kUser);
    const auto seen = server_.Requests();
    // The first request goes out without a token and is challenged; the second carries the ticket
    // and is accepted.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].HeaderCount("Authorization"), 0u) << "a ticket goes only where asked";
    EXPECT_TRUE(seen[1].Header("Authorization").starts_with("Negotiate "));
}

TEST_F(NegotiateSignInTest, WithoutATicketTheChallengeArrives) {
    // Without SignIn the challenge is not answered, so the 401 and its body become the final
    // reply.
    IXMLHTTPRequestPtr request = Get(LocalUrl(server_, "/"));
    EXPECT_EQ(request->get_status(), 401);
    EXPECT_EQ(Body(request), "sign in");
    for (const RecordedHttpRequest& seen : server_.Requests()) {
        EXPECT_EQ(seen.HeaderCount("Authorization"), 0u);
    }
}

TEST_F(NegotiateSignInTest, ARedirectToAnotherHostGetsNoTicket) {
    kdc_.SignIn();
    LoopbackHttpServer start;  // reached as 127.0.0.1, another host than "localhost"
    start.Script({.status = 302,
                  .reason = "Found",
                  .headers = {{"Location", LocalUrl(server_, "/elsewhere")}}});
    IXMLHTTPRequestPtr request = Get(start.Url("/"));
    EXPECT_EQ(request->get_status(), 401);
    ASSERT_FALSE(server_.Requests().empty());
    for (const RecordedHttpRequest& seen : server_.Requests()) {
        EXPECT_EQ(seen.HeaderCount("Authorization"), 0u);
    }
}

}  // namespace
