// A container of 10,000 and of 100,000 records synced whole from the fake ServiceAPI over
// loopback: pass after pass as the host makes them (start point, listing of one page of 1000,
// post-content folder update) until no more items are available. Beside it, in the same run,
// the same pages fetched with libcurl (a new connection each, as the filter's requests) and
// parsed with JsonCpp. Bars: the filter's walk of 100,000 records takes at most twice the
// baseline's, and its peak resident memory growth (peak_growth_KiB, the high-water mark reset
// before each walk) with 100,000 records stays within 1.5 times that with 10,000. The CPU
// figures are those of the whole process, the fake's server threads included. Where page
// faults are dear (a virtual machine), the large reply buffers, mapped and unmapped at each
// page, weigh on both sides; GLIBC_TUNABLES=glibc.malloc.mmap_threshold=268435456:
// glibc.malloc.trim_threshold=536870912 runs them with the freed memory kept for reuse.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>
#include <string>

#include "CorvaneCommon/ModuleAttach.h"
#include "CorvaneCommon/TextHelpers.h"
#include "benchmarks/BenchSupport.h"
#include "benchmarks/SeededContainer.h"
#include "fakeservice/FakeServiceApi.h"
#include "fakeservice/FakeServiceReplies.h"
#include "tests/support/FileFixture.h"
#include "tests/support/HprmFilterObject.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TestPropertyMap.h"
#include "tests/support/TestShutdownInformer.h"

namespace {

using testsupport::HprmFilterObject;
using testsupport::TestPropertyMap;

constexpr int kPageSize = 1000;  // the default

struct Fixture {
    explicit Fixture(int count)
        : container(benchsupport::SeedContainer(*service.Model(), count).container) {
        AttachModule(OwnModuleInstance());
        filter->put_pShutdownInformer(informer);
        filter->_serviceUrl = CStdStr(service.BaseUrl());
        // The folder's record type is known: no request but the pages.
        auto model = service.Model();
        std::u16string types;
        for (const auto& [uri, type] : model->recordTypes) {
            types += u"<RecordType Name='" + std::u16string(CStdStr(type.name)) + u"' Uri='" +
                     std::u16string(CStdStr(std::to_string(uri))) + u"' UsualBehaviour='" +
                     std::u16string(CStdStr(type.usualBehaviour)) + u"' ContainerLevel='" +
                     std::u16string(CStdStr(std::to_string(type.containerLevel))) + u"'/>";
        }
        repository->SetStr(u"CTInfo", u"<metadata version='2'><RecordTypes>" + types +
                                          u"</RecordTypes></metadata>");
        filter->_repositoryMap = repository;
        location = filter->_serviceUrl + u";" + CStdStr(std::to_string(container));
        folder->SetStr(u"Quellix.FolderLocation", location);
        folder->SetStr(u"KIVO.RecordType",
                       CStdStr(std::to_string(model->records.at(container).recordType)));
    }
    // One walk of the container; the number of records listed.
    size_t Walk() {
        size_t listed = 0;
        LONG more = 1;
        while (more != 0) {
            if (filter->raw_SetSyncStartPoint(folder, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE,
                                              1, VARIANT_FALSE) != S_OK ||
                filter->raw_PostContentSyncFolderUpdate(folder) != S_OK ||
                filter->raw_HasMoreItemsAvailable(&more) != S_OK) {
                return 0;
            }
            listed += filter->_itemNames.size() + filter->_subFolderNames.size();
            // What the host keeps of each pass is not the filter's: let it go.
            const CStdStr batch =
                u"KIVOBatch" + CStdStr(folder->CustomStr(u"KIVONumBatches").value_or(u""));
            folder->SetCustomStr(batch.c_str(), u"");
            folder->ClearCalls();
            service.ClearRequests();
        }
        return listed;
    }

    testsupport::TempRegistry registry;
    fakeservice::FakeServiceApi service;
    const std::int64_t container;
    // Each object made is held by the holder after it, released before the service stops.
    testsupport::TestShutdownInformer* informer = testsupport::TestShutdownInformer::Create();
    ILSShutdownInformerPtr informerHolder{informer, false};
    HprmFilterObject* filter = HprmFilterObject::Create();
    ILSSyncFilter2Ptr filterHolder{filter, false};
    TestPropertyMap* repository = TestPropertyMap::Create();
    ILSPropertyMapPtr repositoryHolder{repository, false};
    TestPropertyMap* folder = TestPropertyMap::Create();
    ILSPropertyMapPtr folderHolder{folder, false};
    CStdStr location;
};

void FolderListing(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Fixture fixture(count);
    long peakGrowthKiB = 0;
    for (auto _ : state) {
        const long before = benchsupport::StatusKiB("VmRSS");
        benchsupport::ResetPeakRss();
        if (fixture.Walk() != static_cast<size_t>(count)) {
            state.SkipWithError("the container was not listed whole");
        }
        peakGrowthKiB = std::max(peakGrowthKiB, benchsupport::StatusKiB("VmHWM") - before);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["peak_growth_KiB"] = static_cast<double>(peakGrowthKiB);
}
BENCHMARK(FolderListing)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

size_t Append(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

void CurlAndJsonCppBaseline(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Fixture fixture(count);
    const std::string pages =
        WideToAnsi(testsupport::TestHprmFilter::BuildContentQueryUrl(
            fixture.filter->_serviceUrl, u"container:" + CStdStr(std::to_string(fixture.container)),
            false)) +
        "&pageSize=" + std::to_string(kPageSize);
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    for (auto _ : state) {
        size_t listed = 0;
        bool more = true;
        for (int start = 1; more; start += kPageSize) {
            const std::string url = pages + "&start=" + std::to_string(start);
            std::string body;
            CURL* easy = curl_easy_init();
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Append);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
            curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
            const CURLcode done = curl_easy_perform(easy);
            curl_easy_cleanup(easy);
            Json::Value reply;
            if (done != CURLE_OK || !Json::Reader().parse(body, reply)) {
                state.SkipWithError("a page failed");
                break;
            }
            listed += reply["Results"].size();
            more = reply["HasMoreItems"].asBool();
            fixture.service.ClearRequests();
        }
        if (listed != static_cast<size_t>(count)) {
            state.SkipWithError("the container was not fetched whole");
        }
    }
    curl_slist_free_all(headers);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(CurlAndJsonCppBaseline)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
