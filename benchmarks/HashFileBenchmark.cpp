// Hashing a 1 GiB file with CLSHash::GetHashForLocalFile beside `openssl dgst -md5` of the
// same file. Bytes per second compare the throughput; the counter peak_rss_growth_KiB shows
// that the hash's memory does not grow with the file. The file is written once to the
// temporary folder (LS_HASH_BENCH_DIR, else $TMPDIR, else /tmp) and deleted at exit.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "CorvaneCommon/CLSHash.h"
#include "platform/text/CodePage.h"

namespace {

constexpr std::int64_t FileSize = std::int64_t{1} << 30;

class LargeFile {
public:
    static const std::string& Path() {
        static const LargeFile file;
        return file.path_;
    }

private:
    LargeFile() {
        const char* folder = std::getenv("LS_HASH_BENCH_DIR");
        if (folder == nullptr) {
            folder = std::getenv("TMPDIR");
        }
        path_ = std::string(folder == nullptr ? "/tmp" : folder) + "/ls-hash-bench-" +
                std::to_string(::getpid()) + ".bin";
        std::vector<char> chunk(1 << 20);
        unsigned state = 12345;
        for (char& byte : chunk) {
            state = state * 1103515245u + 12345u;
            byte = static_cast<char>(state >> 24);
        }
        std::ofstream out(path_, std::ios::binary);
        for (std::int64_t written = 0; written < FileSize; written += chunk.size()) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        }
    }
    ~LargeFile() { std::remove(path_.c_str()); }

    std::string path_;
};

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void GetHashForLocalFile(benchmark::State& state) {
    const CStdStr path = platform::Utf8ToUtf16(LargeFile::Path());
    const long before = PeakRssKiB();
    for (auto _ : state) {
        CStdStr hash = CLSHash::GetHashForLocalFile(path, [] { return false; });
        if (hash.empty()) {
            state.SkipWithError("no hash");
        }
        benchmark::DoNotOptimize(hash.data());
    }
    state.SetBytesProcessed(state.iterations() * FileSize);
    state.counters["peak_rss_growth_KiB"] = static_cast<double>(PeakRssKiB() - before);
}
BENCHMARK(GetHashForLocalFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

void OpensslDgstMd5(benchmark::State& state) {
    const std::string command = "openssl dgst -md5 '" + LargeFile::Path() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("openssl dgst failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * FileSize);
}
BENCHMARK(OpensslDgstMd5)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

}  // namespace
