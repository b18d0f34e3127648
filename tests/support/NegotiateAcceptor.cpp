/*
 * Checks one Negotiate token with GSS-API and turns the outcome into an HTTP reply. The base64
 * helpers convert between the header text and the raw token. AcceptNegotiate runs a single accept
 * step. SignedInOrChallenged either sends a 401 challenge or passes the signed-in principal to the
 * caller's answer and adds the server's token to it.
 */
#include "tests/support/NegotiateAcceptor.h"

#include <gssapi/gssapi.h>
#include <openssl/evp.h>

#include <vector>

namespace testsupport {
namespace {

constexpr std::string_view kScheme = "Negotiate ";

std::vector<unsigned char> FromBase64(std::string_view text) {
    // Leaves room for three bytes per four-character group, plus slack; "QQ==" gets 6 bytes of
    // room.
    std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
    const int size =
        EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    if (size < 0) {
        return {};
    }
    // EVP_DecodeBlock counts the padding as bytes.
    size_t padding = 0;
    // Counts at most two trailing '='. "QQ==" decodes to 3 bytes; taking off 2 for padding leaves
    // the 1 real byte.
    for (auto end = text.rbegin(); end != text.rend() && *end == '=' && padding < 2; ++end) {
        ++padding;
    }
    bytes.resize(static_cast<size_t>(size) - padding);
    return bytes;
}

std::string ToBase64(const void* data, size_t size) {
    // Allows four characters for each started group of three bytes, plus the NUL that
    // EVP_EncodeBlock writes. 5 bytes give 9, cut to the 8 written.
    std::string text(4 * ((size + 2) / 3) + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                        static_cast<const unsigned char*>(data), static_cast<int>(size));
    text.resize(static_cast<size_t>(written));
    return text;
}

}  // namespace

NegotiateResult AcceptNegotiate(std::string_view authorization) {
    NegotiateResult result;
    // Any other scheme, and also an absent header (an empty string), leaves the result not
    // accepted.
    if (!authorization.starts_with(kScheme)) {
        return result;
    }
    std::vector<unsigned char> token = FromBase64(authorization.substr(kScheme.size()));
    gss_buffer_desc input{token.size(), token.data()};
    gss_ctx_id_t context = GSS_C_NO_CONTEXT;
    gss_name_t client = GSS_C_NO_NAME;
    gss_buffer_desc output{0, nullptr};
    OM_uint32 minor = 0;
    // Uses a fresh context and the default acceptor credentials. So only a token that completes in
    // this one step is accepted; a status that asks for another round counts as a refusal.
    const OM_uint32 major = gss_accept_sec_context(&minor, &context, GSS_C_NO_CREDENTIAL, &input,
                                                   GSS_C_NO_CHANNEL_BINDINGS, &client, nullptr,
                                                   &output, nullptr, nullptr, nullptr);
    if (major == GSS_S_COMPLETE) {
        gss_buffer_desc name{0, nullptr};
        gss_display_name(&minor, client, &name, nullptr);
        result.accepted = true;
        result.client.assign(static_cast<const char*>(name.value), name.length);
        result.replyToken = ToBase64(output.value, output.length);
        gss_release_buffer(&minor, &name);
    }
    // The output token, the client name and the context are released on both paths, accepted or
    // not.
    gss_release_buffer(&minor, &output);
    gss_release_name(&minor, &client);
    gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
    return result;
}

fakeservice::ScriptedHttpReply SignedInOrChallenged(
    const fakeservice::RecordedHttpRequest& request,
    const std::function<fakeservice::ScriptedHttpReply(const std::string& client)>& answer) {
    const NegotiateResult result = AcceptNegotiate(request.Header("Authorization"));
    if (!result.accepted) {
        // The challenge carries no token, so the client is asked to start the exchange.
        return {.status = 401,
                .reason = "Unauthorized",
                .headers = {{"WWW-Authenticate", "Negotiate"}},
                .body = "sign in"};
    }
    fakeservice::ScriptedHttpReply reply = answer(result.client);
    // Appended after the answer's own headers, so an answer never has to know about the sign-in.
    reply.headers.emplace_back("WWW-Authenticate", "Negotiate " + result.replyToken);
    return reply;
}

}  // namespace testsupport
