// Reply heads and bodies from a server, through the loopback server, the XMLHTTP request object
// and the Internet API. The first byte chooses how the rest makes the reply.
//
// Built (even first byte): a well-formed reply made from the input: an optional interim reply,
// a status, a reason, headers with blanks around their values and folded lines, a body given
// with its length, in chunks (sizes, extensions and trailers) or up to the connection's end, and
// encoded with gzip or deflate or not at all. XMLHTTP must show the status, the reason, the
// head's headers in order (each name's values joined by getResponseHeader) and the body as
// sent; the Internet API with decoding on must show the same head without the
// Content-Encoding, and the decoded body.
//
// Raw (odd first byte): the rest is sent as the whole reply. Either request may fail with a
// transfer error, never otherwise; what both read they read alike (status, reason, headers and
// body, the Internet API without decoding), and every getter answers.
//
// A redirect's Location is pointed back at this server, and Kerberos sign-in has no ticket and
// no configuration, so that no input can make a request leave this process's own server.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fakeservice/CompressedBody.h"
#include "fakeservice/LoopbackHttpServer.h"
#include "fuzz/support/FuzzCheck.h"
#include "platform/LastError.h"
#include "platform/net/HttpText.h"
#include "platform/net/HttpTransfer.h"
#include "platform/net/IXMLHTTPRequest.h"
#include "platform/net/WinInet.h"
#include "platform/net/XmlHttpRequest.h"
#include "platform/text/CodePage.h"

namespace {

using fakeservice::LoopbackHttpServer;
using fakeservice::ScriptedHttpReply;
using fuzzsupport::Printable;
using Headers = std::vector<std::pair<std::string, std::string>>;

// What a client should read of a reply.
struct Expected {
    long status = 0;
    std::string reason;
    Headers headers;       // as the head holds them: values trimmed, folds joined
    std::string sent;      // the body as sent (encoded)
    std::string decoded;   // the body once decoded
    bool encoded = false;  // a Content-Encoding that the Internet API decodes
};

// What one of the two clients read.
struct Read {
    bool completed = false;  // false: a transfer error
    DWORD error = 0;
    long status = 0;
    std::string reason;
    Headers headers;
    std::string body;
};

// ---- the server ----

// The Internet API's numbers of failed transfers (12001 to 12175 and the few above).
bool IsTransferError(DWORD error) {
    return error > 12000 && error < 12200;
}

LoopbackHttpServer& Server() {
    static LoopbackHttpServer* const server = new LoopbackHttpServer;  // kept to the end
    return *server;
}

std::mutex replyLock;
ScriptedHttpReply currentReply;

// Every request, the redirected ones included, gets the reply of the input.
void Serve(ScriptedHttpReply reply) {
    std::lock_guard guard(replyLock);
    currentReply = std::move(reply);
}

void StartServer() {
    Server().SetHandler([](const fakeservice::RecordedHttpRequest&) {
        std::lock_guard guard(replyLock);
        return currentReply;
    });
}

// ---- building a reply ----

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// Bytes a head line may hold: no CR, LF or NUL.
std::string LineText(FuzzedDataProvider& in, size_t most) {
    std::string text = in.ConsumeRandomLengthString(most);
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    return text;
}

std::string Blanks(FuzzedDataProvider& in) {
    static constexpr const char* kBlanks[] = {"", "", " ", "\t", "  ", " \t "};
    return kBlanks[in.ConsumeIntegralInRange<size_t>(0, std::size(kBlanks) - 1)];
}

// A header name of the input's own ("X-" and token characters), or an earlier one in
// another letter case, so that names repeat.
std::string HeaderName(FuzzedDataProvider& in, const Headers& earlier) {
    if (!earlier.empty() && in.ConsumeBool()) {
        std::string name = earlier[in.ConsumeIntegralInRange<size_t>(0, earlier.size() - 1)].first;
        for (char& c : name) {
            c = in.ConsumeBool() ? static_cast<char>(std::toupper(c)) : c;
        }
        return name;
    }
    static constexpr std::string_view kToken =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'*+-.^_`|~";
    std::string name = "X-";
    for (size_t count = in.ConsumeIntegralInRange<size_t>(1, 12); count > 0; --count) {
        name += kToken[in.ConsumeIntegralInRange<size_t>(0, kToken.size() - 1)];
    }
    return name;
}

// Adds "name: value" (blanks around the value, perhaps folded onto more lines) to `head`
// and what a reader makes of it to `expected`.
void AddHeader(FuzzedDataProvider& in, std::string& head, Headers& expected) {
    const std::string name = HeaderName(in, expected);
    const std::string value = LineText(in, 40);
    head += name + ":" + Blanks(in) + value + Blanks(in) + "\r\n";
    std::string seen = Trimmed(value);
    for (int folds = in.ConsumeIntegralInRange(0, 2); folds > 0; --folds) {
        // A fold starts with a blank; its text is the value's next part.
        const std::string more = LineText(in, 20);
        head += (in.ConsumeBool() ? " " : "\t") + Blanks(in) + more + Blanks(in) + "\r\n";
        if (const std::string part = Trimmed(more); !part.empty()) {
            seen += (seen.empty() ? "" : " ") + part;
        }
    }
    expected.emplace_back(name, seen);
}

// The final status: 2xx, 4xx or 5xx, none that means "no body" or "sign in".
long FinalStatus(FuzzedDataProvider& in) {
    long status = in.ConsumeIntegralInRange<long>(200, 599);
    if (status == 204 || status == 205 || (status >= 300 && status < 400) || status == 401 ||
        status == 407) {
        status = 200;
    }
    return status;
}

// The body after the head: in chunks (with extensions and trailers) or as it is.
std::string Chunked(FuzzedDataProvider& in, std::string_view body) {
    std::string wire;
    while (!body.empty()) {
        const size_t size = std::min(body.size(), in.ConsumeIntegralInRange<size_t>(1, 300));
        char digits[32];
        std::snprintf(digits, sizeof digits, in.ConsumeBool() ? "%zx" : "%03zX", size);
        wire += digits;
        wire += in.ConsumeBool() ? ";ext=\"a b\"" : "";
        wire += "\r\n";
        wire += body.substr(0, size);
        wire += "\r\n";
        body.remove_prefix(size);
    }
    wire += "0\r\n";
    for (int trailers = in.ConsumeIntegralInRange(0, 2); trailers > 0; --trailers) {
        wire += "X-Trailer: " + LineText(in, 20) + "\r\n";
    }
    return wire + "\r\n";
}

// The reply to send and what the clients must read of it.
std::pair<ScriptedHttpReply, Expected> BuildReply(FuzzedDataProvider& in) {
    Expected expected;
    std::string wire;
    if (in.ConsumeBool()) {
        wire += "HTTP/1.1 100 Continue\r\nX-Interim: yes\r\n\r\n";
    }
    expected.status = FinalStatus(in);
    const std::string reason = LineText(in, 30);
    expected.reason = Trimmed(reason);
    wire += "HTTP/1.1 " + std::to_string(expected.status) + " " + reason + "\r\n";
    std::string head;
    for (int count = in.ConsumeIntegralInRange(0, 6); count > 0; --count) {
        AddHeader(in, head, expected.headers);
    }

    static constexpr std::pair<const char*, int> kEncodings[] = {
        {"", 0}, {"gzip", 15 + 16}, {"x-gzip", 15 + 16}, {"deflate", 15}, {"Deflate", -15}};
    const auto& [encoding, windowBits] =
        kEncodings[in.ConsumeIntegralInRange<size_t>(0, std::size(kEncodings) - 1)];
    const int framing = in.ConsumeIntegralInRange(0, 2);  // length, chunks, connection's end
    expected.decoded = in.ConsumeRandomLengthString(2000);
    expected.sent = windowBits == 0 ? expected.decoded
                                    : fakeservice::CompressedBody(expected.decoded, windowBits);
    expected.encoded = windowBits != 0;

    Headers framingHeaders;
    if (expected.encoded) {
        framingHeaders.emplace_back("Content-Encoding", encoding);
    }
    if (framing == 0) {
        framingHeaders.emplace_back("Content-Length", std::to_string(expected.sent.size()));
    } else if (framing == 1) {
        framingHeaders.emplace_back("Transfer-Encoding", "chunked");
    } else {
        framingHeaders.emplace_back("Connection", "close");
    }
    for (const auto& [name, value] : framingHeaders) {
        head += name + ": " + value + "\r\n";
        expected.headers.emplace_back(name, value);
    }
    wire += head + "\r\n";
    wire += framing == 1 ? Chunked(in, expected.sent) : expected.sent;

    ScriptedHttpReply reply;
    reply.raw = std::move(wire);
    reply.close = framing == 2;
    return {std::move(reply), std::move(expected)};
}

// The input as a reply, with every Location header line pointed back at this server (a fold
// after it dropped), so that a redirect comes back here.
ScriptedHttpReply RawReply(std::string_view bytes) {
    std::string wire;
    bool afterLocation = false;
    while (!bytes.empty()) {
        const size_t end = std::min(bytes.find('\n'), bytes.size() - 1) + 1;
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end);
        if (afterLocation && !line.empty() && IsBlank(line.front())) {
            continue;
        }
        afterLocation =
            line.size() >= 9 && platform::EqualsAsciiNoCase(line.substr(0, 9), "location:");
        wire += afterLocation ? std::string("Location: /again\r\n") : std::string(line);
    }
    ScriptedHttpReply reply;
    reply.raw = wire.empty() ? std::string(" ") : wire;
    reply.close = true;
    return reply;
}

// ---- the XMLHTTP request object ----

std::string Narrow(BSTR text) {
    return platform::Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
}

// A BSTR out value of a getter that must answer.
template <class Getter>
std::string Text(const char* what, Getter getter) {
    BSTR text = nullptr;
    const HRESULT hr = getter(&text);
    LS_FUZZ_CHECK(hr == S_OK, std::string(what) + " failed with " + std::to_string(hr));
    const std::string narrow = Narrow(text);
    SysFreeString(text);
    return narrow;
}

// "name: value" lines, split back into headers.
Headers SplitHeaderBlock(const std::string& block) {
    Headers headers;
    size_t at = 0;
    while (at < block.size()) {
        const size_t end = block.find("\r\n", at);
        LS_FUZZ_CHECK(end != std::string::npos, "a header line without CRLF: " + Printable(block));
        const std::string line = block.substr(at, end - at);
        const size_t colon = line.find(": ");
        LS_FUZZ_CHECK(colon != std::string::npos,
                      "a header line without \": \": " + Printable(line));
        headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        at = end + 2;
    }
    return headers;
}

Read ReadWithXmlHttp(const std::string& url) {
    IXMLHTTPRequestPtr request;
    request.Attach(platform::XmlHttpRequest::Create());
    _variant_t sync(false);
    LS_FUZZ_CHECK(request->raw_open(_bstr_t(u"GET"), _bstr_t(platform::Utf8ToUtf16(url).c_str()),
                                    sync, vtMissing, vtMissing) == S_OK,
                  "open failed");
    const HRESULT sent = request->raw_send(vtMissing);
    Read read;
    LONG state = 0;
    request->raw_get_readyState(&state);
    LS_FUZZ_CHECK(state == 4, "a synchronous send returned at readyState " + std::to_string(state));
    LONG status = 0;
    LS_FUZZ_CHECK(request->raw_get_status(&status) == S_OK, "no status");
    read.status = status;
    if (FAILED(sent)) {
        LS_FUZZ_CHECK(
            sent == HRESULT_FROM_WIN32(static_cast<DWORD>(status)) &&
                (IsTransferError(static_cast<DWORD>(status)) || status == kXmlHttpReplyTooLarge),
            "send failed with " + std::to_string(sent) + ", status " + std::to_string(status));
        read.error = static_cast<DWORD>(status);
    }
    read.completed = SUCCEEDED(sent);
    read.reason = Text("statusText", [&](BSTR* out) { return request->raw_get_statusText(out); });
    const std::string block = Text("getAllResponseHeaders", [&](BSTR* out) {
        return request->raw_getAllResponseHeaders(out);
    });
    read.headers = SplitHeaderBlock(block);
    for (const auto& [name, value] : read.headers) {
        std::string joined;
        bool found = false;
        for (const auto& [other, text] : read.headers) {
            if (platform::EqualsAsciiNoCase(name, other)) {
                joined += (found ? ", " : "") + text;
                found = true;
            }
        }
        const _bstr_t asked(platform::Utf8ToUtf16(name).c_str());
        const std::string got = Text("getResponseHeader", [&](BSTR* out) {
            return request->raw_getResponseHeader(asked, out);
        });
        LS_FUZZ_CHECK(got == joined, "getResponseHeader(" + Printable(name) + ") gave " +
                                         Printable(got) + ", not " + Printable(joined));
    }
    _variant_t body;
    LS_FUZZ_CHECK(request->raw_get_responseBody(&body) == S_OK, "no responseBody");
    LS_FUZZ_CHECK(body.vt == (VT_ARRAY | VT_UI1), "responseBody is no byte array");
    read.body.assign(static_cast<const char*>(body.parray->pvData),
                     body.parray->rgsabound[0].cElements);
    Text("responseText", [&](BSTR* out) { return request->raw_get_responseText(out); });
    IDispatchPtr document;
    LS_FUZZ_CHECK(request->raw_get_responseXML(&document) == S_OK && document, "no responseXML");
    _variant_t stream;
    LS_FUZZ_CHECK(request->raw_get_responseStream(&stream) == S_OK, "no responseStream");
    return read;
}

// ---- the Internet API ----

// The completions of one request's operations.
class Completions {
public:
    static void Callback(HINTERNET, DWORD_PTR context, DWORD status, void* information, DWORD) {
        if (status != INTERNET_STATUS_REQUEST_COMPLETE) {
            return;
        }
        auto& self = *reinterpret_cast<Completions*>(context);
        const auto& result = *static_cast<const INTERNET_ASYNC_RESULT*>(information);
        std::lock_guard guard(self.lock_);
        self.errors_.push_back(result.dwResult ? 0 : result.dwError);
        self.changed_.notify_all();
    }

    DWORD_PTR Context() { return reinterpret_cast<DWORD_PTR>(this); }

    // The error of the next completion (0: it succeeded).
    DWORD Next() {
        std::unique_lock guard(lock_);
        LS_FUZZ_CHECK(changed_.wait_for(guard, std::chrono::seconds(20),
                                        [this] { return errors_.size() > taken_; }),
                      "an operation never completed");
        return errors_[taken_++];
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<DWORD> errors_;
    size_t taken_ = 0;
};

// An operation's result: 0, or the error it failed with, waiting when it went pending.
DWORD Finish(BOOL done, Completions& completions) {
    if (done) {
        return 0;
    }
    const DWORD error = GetLastError();
    return error == ERROR_IO_PENDING ? completions.Next() : error;
}

std::optional<std::string> Query(HINTERNET request, DWORD level) {
    DWORD size = 0;
    if (HttpQueryInfoW(request, level, nullptr, &size, nullptr)) {
        return std::string();
    }
    if (GetLastError() == ERROR_HTTP_HEADER_NOT_FOUND) {
        return std::nullopt;
    }
    LS_FUZZ_CHECK(GetLastError() == ERROR_INSUFFICIENT_BUFFER,
                  "a query failed with " + std::to_string(GetLastError()));
    std::u16string text(size / 2, u'\0');
    LS_FUZZ_CHECK(HttpQueryInfoW(request, level, text.data(), &size, nullptr),
                  "a query failed with room enough");
    text.resize(size / 2);
    return platform::Utf16ToUtf8(text);
}

// The header lines of HTTP_QUERY_RAW_HEADERS_CRLF, without its status line.
Headers RawHeaders(HINTERNET request) {
    std::string raw = Query(request, HTTP_QUERY_RAW_HEADERS_CRLF).value_or("");
    const size_t lineEnd = raw.find("\r\n");
    LS_FUZZ_CHECK(lineEnd != std::string::npos && raw.ends_with("\r\n\r\n"),
                  "raw headers of another form: " + Printable(raw));
    return SplitHeaderBlock(raw.substr(lineEnd + 2, raw.size() - lineEnd - 4));
}

struct Handles {
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
    ~Handles() {
        for (HINTERNET handle : {request, connection, session}) {
            if (handle != nullptr) {
                InternetCloseHandle(handle);
            }
        }
    }
};

Read ReadWithInternetApi(bool decoding) {
    Completions completions;
    Handles h;
    h.session =
        InternetOpenW(u"fuzz", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_ASYNC);
    InternetSetStatusCallbackW(h.session, &Completions::Callback);
    BOOL decode = decoding ? TRUE : FALSE;
    InternetSetOptionW(h.session, INTERNET_OPTION_HTTP_DECODING, &decode, sizeof decode);
    h.connection = InternetConnectW(h.session, u"127.0.0.1", Server().Port(), nullptr, nullptr,
                                    INTERNET_SERVICE_HTTP, 0, completions.Context());
    LPCWSTR accept[] = {u"*/*", nullptr};
    h.request = HttpOpenRequestW(h.connection, u"GET", u"/reply", nullptr, nullptr, accept, 0,
                                 completions.Context());
    LS_FUZZ_CHECK(h.request != nullptr, "no request handle");
    Read read;
    read.error = Finish(HttpSendRequestW(h.request, nullptr, 0, nullptr, 0), completions);
    if (read.error != 0) {
        LS_FUZZ_CHECK(IsTransferError(read.error),
                      "the send failed with " + std::to_string(read.error));
        return read;
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    LS_FUZZ_CHECK(HttpQueryInfoW(h.request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                                 &status, &size, nullptr),
                  "no status code");
    read.status = static_cast<long>(status);
    read.reason = Query(h.request, HTTP_QUERY_STATUS_TEXT).value_or("");
    read.headers = RawHeaders(h.request);
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        read.error = Finish(InternetReadFile(h.request, buffer, sizeof buffer, &got), completions);
        if (read.error != 0) {
            LS_FUZZ_CHECK(IsTransferError(read.error),
                          "a read failed with " + std::to_string(read.error));
            return read;
        }
        if (got == 0) {
            break;
        }
        read.body.append(buffer, got);
    }
    read.completed = true;
    return read;
}

// ---- the properties ----

std::string Describe(const Headers& headers) {
    std::string text;
    for (const auto& [name, value] : headers) {
        text += Printable(name) + ": " + Printable(value) + " | ";
    }
    return text;
}

// The header values as the clients give them: text that is not UTF-8 comes back as the
// replacement the conversion makes.
Headers AsReturned(Headers headers) {
    for (auto& [name, value] : headers) {
        value = platform::Utf16ToUtf8(platform::Utf8ToUtf16(value));
    }
    return headers;
}

void CheckRead(const char* who, const Read& read, const Expected& expected, const Headers& headers,
               const std::string& body) {
    LS_FUZZ_CHECK(read.completed, std::string(who) + " failed with " + std::to_string(read.error));
    LS_FUZZ_CHECK(read.status == expected.status,
                  std::string(who) + " read the status " + std::to_string(read.status));
    const std::string reason = platform::Utf16ToUtf8(platform::Utf8ToUtf16(expected.reason));
    LS_FUZZ_CHECK(read.reason == reason, std::string(who) + " read the reason " +
                                             Printable(read.reason) + ", not " + Printable(reason));
    LS_FUZZ_CHECK(read.headers == AsReturned(headers), std::string(who) + " read the headers " +
                                                           Describe(read.headers) + "not " +
                                                           Describe(headers));
    LS_FUZZ_CHECK(read.body == body, std::string(who) + " read " +
                                         std::to_string(read.body.size()) + " bytes of body, not " +
                                         std::to_string(body.size()));
}

void CheckBuilt(FuzzedDataProvider& in) {
    auto [reply, expected] = BuildReply(in);
    Serve(std::move(reply));
    CheckRead("XMLHTTP", ReadWithXmlHttp(Server().Url("/reply")), expected, expected.headers,
              expected.sent);
    Headers decodedHeaders = expected.headers;
    if (expected.encoded) {
        std::erase_if(decodedHeaders, [](const auto& header) {
            return platform::EqualsAsciiNoCase(header.first, "content-encoding");
        });
    }
    CheckRead("the Internet API", ReadWithInternetApi(true), expected, decodedHeaders,
              expected.decoded);
}

void CheckRaw(std::string_view bytes) {
    Serve(RawReply(bytes));
    const Read xml = ReadWithXmlHttp(Server().Url("/reply"));
    const Read internet = ReadWithInternetApi(false);
    if (!xml.completed || !internet.completed) {
        return;  // a reply that one of them took as failed: a transfer error, checked above
    }
    LS_FUZZ_CHECK(xml.status == internet.status && xml.reason == internet.reason &&
                      xml.headers == internet.headers && xml.body == internet.body,
                  "XMLHTTP read " + std::to_string(xml.status) + " " + Printable(xml.reason) + " " +
                      Describe(xml.headers) + std::to_string(xml.body.size()) +
                      " bytes, the Internet API " + std::to_string(internet.status) + " " +
                      Printable(internet.reason) + " " + Describe(internet.headers) +
                      std::to_string(internet.body.size()) + " bytes");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Sign-in finds no ticket and no realm, at once and without the network.
    setenv("KRB5CCNAME", "FILE:/nonexistent/ls-fuzz-ccache", 1);
    setenv("KRB5_CONFIG", "/dev/null", 1);
    // Long enough for a loaded machine to answer on the loopback; the two requests of an input
    // still fail within libFuzzer's time limit (scripts/fuzz.sh: 25 s) when a reply stalls.
    platform::HttpTransfer::SetTimeouts({10000, 10000});
    StartServer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    if ((data[0] & 1) == 0) {
        FuzzedDataProvider in(data + 1, size - 1);
        CheckBuilt(in);
    } else {
        CheckRaw(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    }
    return 0;
}
