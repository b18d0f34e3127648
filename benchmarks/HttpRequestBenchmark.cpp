// Small sequential GETs against the loopback server: through the request interface (the real
// request, sent with CLSBaseWS::PerformAsyncVariantSend, its wait, evaluation and reply read)
// beside plain libcurl, each on a new connection. Each repetition reports the median latency
// of its requests (median_us); the added latency per request is the median_us of
// RequestInterfaceGet minus that of CurlGet, to stay under 2 ms.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "KIVOCommon/http/CLSBaseWS.h"
#include "KIVOCommon/http/LSHttpRequest.h"
#include "fakeservice/LoopbackHttpServer.h"
#include "tests/support/TempRegistry.h"

namespace {

constexpr int kRequests = 1000;

fakeservice::LoopbackHttpServer& Server() {
    // The settings the send reads come from a registry of the benchmark's own.
    static testsupport::TempRegistry registry;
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

// Runs `request` once per iteration and reports the median of the iterations' latencies.
template <class Request>
void TimeEach(benchmark::State& state, Request request) {
    std::vector<double> micros;
    micros.reserve(kRequests);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        request();
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
}

void RequestInterfaceGet(benchmark::State& state) {
    const std::string target = Server().Url("/Record?q=1");
    const CStdStr url(target);
    TimeEach(state, [&] {
        const std::unique_ptr<ILSHttpRequest> request = std::make_unique<LSHttpRequest>();
        request->open(u"GET", url.c_str(), _variant_t(true), _variant_t(u""), _variant_t(u""));
        request->setRequestHeader(u"Accept", u"application/json");
        CLSBaseWS::PerformAsyncVariantSend(request, url, _variant_t(), nullptr);
        benchmark::DoNotOptimize(request->status());
        benchmark::DoNotOptimize(request->responseText().length());
    });
}
BENCHMARK(RequestInterfaceGet)
    ->Iterations(kRequests)
    ->Repetitions(5)
    ->Unit(benchmark::kMicrosecond);

size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

void CurlGet(benchmark::State& state) {
    const std::string url = Server().Url("/Record?q=1");
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    TimeEach(state, [&] {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
        curl_easy_perform(easy);
        curl_easy_cleanup(easy);
    });
    curl_slist_free_all(headers);
}
BENCHMARK(CurlGet)->Iterations(kRequests)->Repetitions(5)->Unit(benchmark::kMicrosecond);

}  // namespace
