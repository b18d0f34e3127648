// Peak memory of one large web-service reply read by the filter's ServiceAPI client (fetched
// over loopback and parsed with JsonCpp), as a multiple of the reply's size: a page of 30,000
// records, about 21 MiB. Beside it, in the same run, the same text parsed by JsonCpp alone
// (the tree of values, which any client of JsonCpp holds) and, for reference, the way before:
// the reply taken as UTF-16 text, converted back to UTF-8 and copied by the reader. Each
// measure starts from the resident size with freed memory given back (malloc_trim) and reports
// the growth of its peak (peak_multiple, the high-water mark over the reply's bytes). Blocks
// of a megabyte and more are mapped on their own (a fixed mmap threshold), so that a buffer
// let go goes back at once and the figure counts what is alive at the peak. Bar: at most one
// and a half replies more than JsonCpp's tree alone (the reply that the request object holds
// is one; a copy on the way would be another).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <malloc.h>

#include <cstdint>
#include <memory>
#include <string>

#include "CorvaneCommon/JsonBridge.h"
#include "CorvaneCommon/ModuleAttach.h"
#include "CorvaneCommon/TextHelpers.h"
#include "CorvaneCommon/Utf8Converter.h"
#include "KIVOCommon/http/CLSBaseWS.h"
#include "benchmarks/BenchSupport.h"
#include "benchmarks/SeededContainer.h"
#include "fakeservice/FakeServiceApi.h"
#include "fakeservice/LoopbackHttpServer.h"
#include "tests/support/HprmFilterObject.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TestShutdownInformer.h"

namespace {

constexpr int kRecords = 30000;

size_t Append(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// One page of `kRecords` records as the fake ServiceAPI writes it.
std::string PageOfRecords() {
    fakeservice::FakeServiceApi service;
    const std::int64_t container =
        benchsupport::SeedContainer(*service.Model(), kRecords).container;
    const std::string url = WideToAnsi(testsupport::TestHprmFilter::BuildContentQueryUrl(
                                CStdStr(service.BaseUrl()),
                                u"container:" + CStdStr(std::to_string(container)), false)) +
                            "&pageSize=" + std::to_string(kRecords) + "&start=1";
    std::string body;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    return body;
}

// The reply, served over loopback: each request gets a copy made as it is answered, and let go
// once sent, before the client parses.
struct Served {
    Served() {
        AttachModule(OwnModuleInstance());
        server.SetHandler([this](const fakeservice::RecordedHttpRequest&) {
            return fakeservice::ScriptedHttpReply{
                .headers = {{"Content-Type", "application/json; charset=utf-8"}}, .body = body};
        });
    }

    // Set before anything large is made.
    const int fixedMmapThreshold = mallopt(M_MMAP_THRESHOLD, 1 << 20);
    testsupport::TempRegistry registry;
    const std::string body = PageOfRecords();
    fakeservice::LoopbackHttpServer server;
    const CStdStr url = CStdStr(server.Url("/HPRMServiceAPI/Record"));
    testsupport::TestShutdownInformer* informer = testsupport::TestShutdownInformer::Create();
    ILSShutdownInformerPtr informerHolder{informer, false};
};

Served& TheReply() {
    static Served served;
    return served;
}

// Runs `read` once per iteration and reports its peak growth over the reply's size.
template <class Read>
void MeasurePeak(benchmark::State& state, const Read& read) {
    Served& served = TheReply();
    double multiple = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const long before = benchsupport::StatusKiB("VmRSS");
        benchsupport::ResetPeakRss();
        if (!read(served)) {
            state.SkipWithError("the reply was not read");
        }
        const double growth = static_cast<double>(benchsupport::StatusKiB("VmHWM") - before);
        multiple = std::max(multiple, growth * 1024 / static_cast<double>(served.body.size()));
    }
    state.counters["peak_multiple"] = multiple;
    state.counters["reply_MiB"] = static_cast<double>(served.body.size()) / (1 << 20);
}

void ServiceApiReply(benchmark::State& state) {
    MeasurePeak(state, [](Served& served) {
        Json::Value reply;
        Json::Reader reader;
        return KIVOHPRMSyncFilterImpl::CallServiceApi(served.url, reply, reader, served.informer) ==
                   S_OK &&
               reply["Results"].size() == kRecords;
    });
}
BENCHMARK(ServiceApiReply)->Iterations(2)->Unit(benchmark::kMillisecond);

void JsonCppTreeAlone(benchmark::State& state) {
    MeasurePeak(state, [](Served& served) {
        Json::Value reply;
        Json::Reader reader;
        const std::string& text = served.body;
        return reader.parse(text.data(), text.data() + text.size(), reply) &&
               reply["Results"].size() == kRecords;
    });
}
BENCHMARK(JsonCppTreeAlone)->Iterations(2)->Unit(benchmark::kMillisecond);

void TheWayBefore(benchmark::State& state) {
    MeasurePeak(state, [](Served& served) {
        const std::unique_ptr<ILSHttpRequest> request = CLSBaseWS::CreateHttpRequest();
        request->open(u"GET", served.url.c_str(), _variant_t(true), _variant_t(u""),
                      _variant_t(u""));
        CLSBaseWS::PerformAsyncVariantSend(request, served.url, _variant_t(u""), served.informer);
        const _bstr_t text = request->responseText();
        Json::Value reply;
        Json::Reader reader;
        return reader.parse(GetUtf8Converter().to_bytes(platform::View(text)), reply) &&
               reply["Results"].size() == kRecords;
    });
}
BENCHMARK(TheWayBefore)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
