// Small sequential GETs against the loopback server: through the XMLHTTP object (created from
// its ProgID, sent asynchronously and awaited as the request wait does) beside plain libcurl,
// each on a new connection, and libcurl on a kept connection for reference. The added latency
// per request (median of XmlHttpGet minus median of CurlGet) is to stay under 2 ms.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>

#include "fakeservice/LoopbackHttpServer.h"
#include "platform/com/ComActivation.h"
#include "platform/net/IXMLHTTPRequest.h"
#include "platform/system/MessageQueue.h"

namespace {

// Each repetition of the three benchmarks below sends this many GETs, one per iteration.
constexpr int kRequests = 1000;

// The server and its handler are set up once, on the first call; the lambda runs only then, and
// later calls return the same server. Every GET gets the same small JSON reply.
fakeservice::LoopbackHttpServer& Server() {
    static fakeservice::LoopbackHttpServer server;
    static const bool ready = [] {
        server.SetHandler([](const fakeservice::RecordedHttpRequest&) {
            fakeservice::ScriptedHttpReply reply;
            reply.headers = {{"Content-Type", "application/json"}};
            reply.body = R"({"Results":[],"TotalResults":0})";
            return reply;
        });
        return true;
    }();
    benchmark::DoNotOptimize(ready);
    return server;
}

// The object is created as IUnknown from its ProgID and run before being queried for
// IXMLHTTPRequest. It is created once per iteration, so its creation cost is part of each timed
// request.
IXMLHTTPRequestPtr NewRequest() {
    CLSID clsid;
    CLSIDFromProgID(u"msxml2.XMLHTTP", &clsid);
    IUnknownPtr object;
    CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object));
    OleRun(object);
    return IXMLHTTPRequestPtr(object);
}

void XmlHttpGet(benchmark::State& state) {
    const _bstr_t url(Server().Url("/Record?q=1").c_str());
    for (auto _ : state) {
        IXMLHTTPRequestPtr request = NewRequest();
        request->open(u"GET", url, true, u"", u"");
        request->setRequestHeader(u"Accept", u"application/json");
        request->send();
        // A readyState of 4 means the request is complete. Pending messages are dispatched while
        // waiting; when none are queued, the loop blocks in WaitForPostOrWake instead of spinning.
        while (request->get_readyState() != 4) {
            MSG msg;
            if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            } else {
                platform::WaitForPostOrWake(50);
            }
        }
        // The status and body are read so that reading the reply counts in each request's time.
        benchmark::DoNotOptimize(request->get_status());
        benchmark::DoNotOptimize(request->get_responseText().length());
    }
}
BENCHMARK(XmlHttpGet)->Iterations(kRequests)->Repetitions(5)->Unit(benchmark::kMicrosecond);

// Returning the full byte count tells libcurl that all the data was taken; returning less would
// make it fail the transfer.
size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

void Perform(CURL* easy, const std::string& url, curl_slist* headers) {
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_perform(easy);
}

// A new easy handle per iteration gives each GET its own connection, like XmlHttpGet. The header
// list is shared by all the handles and freed only after the loop.
void CurlGet(benchmark::State& state) {
    const std::string url = Server().Url("/Record?q=1");
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    for (auto _ : state) {
        CURL* easy = curl_easy_init();
        Perform(easy, url, headers);
        curl_easy_cleanup(easy);
    }
    curl_slist_free_all(headers);
}
BENCHMARK(CurlGet)->Iterations(kRequests)->Repetitions(5)->Unit(benchmark::kMicrosecond);

// One handle is reused for every iteration, so libcurl can keep the connection open; this isolates
// the cost of setting up a connection.
void CurlGetKeptConnection(benchmark::State& state) {
    const std::string url = Server().Url("/Record?q=1");
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    CURL* easy = curl_easy_init();
    for (auto _ : state) {
        Perform(easy, url, headers);
    }
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
}
BENCHMARK(CurlGetKeptConnection)
    ->Iterations(kRequests)
    ->Repetitions(5)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
