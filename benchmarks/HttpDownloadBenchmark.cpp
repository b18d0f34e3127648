// One large download from the loopback server: through the WinInet engine into a file beside
// the curl tool's "curl -o" of the same URL. The engine is to reach at least 80% of curl's
// throughput, and the process's peak resident memory during the engine's download
// (PeakRssMiB, the high-water mark reset before each run) is to stay under 64 MiB whatever
// the size. Arguments: the body size in MiB. Files go to the temporary folder ($TMPDIR, else
// /tmp) and are deleted after each run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "KIVOCommon/http/LSWinInetBase.h"
#include "benchmarks/BenchSupport.h"
#include "fakeservice/LoopbackHttpServer.h"
#include "platform/text/CodePage.h"

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

// The downloaded file, in the temporary folder.
const std::string& DownloadPath() {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("download-benchmark-" + std::to_string(::getpid()) + ".bin"))
                                        .string();
    return path;
}

fakeservice::LoopbackHttpServer& Server() {
    static fakeservice::LoopbackHttpServer server;
    static const bool ready = [] {
        server.SetHandler([](const fakeservice::RecordedHttpRequest& request) {
            fakeservice::ScriptedHttpReply reply;
            reply.streamedBodySize = std::stoull(request.target.substr(1)) * kMiB;
            return reply;
        });
        return true;
    }();
    benchmark::DoNotOptimize(ready);
    return server;
}

// "/<size in MiB>".
std::string Target(const benchmark::State& state) {
    std::string target = std::to_string(state.range(0));
    target.insert(target.begin(), '/');
    return target;
}

void EngineDownload(benchmark::State& state) {
    const std::string url = Server().Url(Target(state));
    const CStdStr path(platform::Utf8ToUtf16(DownloadPath()));
    long peakKiB = 0;
    for (auto _ : state) {
        benchsupport::ResetPeakRss();
        LSWinInetNS::LSWinInetBase engine({}, false, ~0ULL);
        engine.DownloadFile(CStdStr(platform::Utf8ToUtf16(url)), path, {}, false, false, nullptr,
                            u"");
        peakKiB = std::max(peakKiB, benchsupport::StatusKiB("VmHWM"));
        state.PauseTiming();
        if (std::filesystem::file_size(DownloadPath()) != state.range(0) * kMiB) {
            state.SkipWithError("short file");
        }
        std::filesystem::remove(DownloadPath());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * kMiB);
    state.counters["PeakRssMiB"] = static_cast<double>(peakKiB) / 1024;
}
BENCHMARK(EngineDownload)
    ->Arg(64)
    ->Arg(1024)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void CurlToolDownload(benchmark::State& state) {
    std::string url = Server().Url(Target(state));
    std::string file = DownloadPath();
    for (auto _ : state) {
        if (!benchsupport::RunCurlTool({"-o", file, url})) {
            state.SkipWithError("curl failed");
        }
        state.PauseTiming();
        std::filesystem::remove(DownloadPath());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * kMiB);
}
BENCHMARK(CurlToolDownload)
    ->Arg(64)
    ->Arg(1024)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
