// Hashing a 1 GiB file with CLSHash::GetHashForLocalFile beside `openssl dgst -md5` of the
// same file. Bytes per second compare the throughput; the counter peak_rss_growth_KiB shows
// that the hash's memory does not grow with the file. The file is written once to the
// temporary folder ($TMPDIR, else /tmp) and deleted at exit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CorvaneCommon/CLSHash.h"
#include "platform/text/CodePage.h"

extern char** environ;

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
        path_ = (std::filesystem::temp_directory_path() /
                 ("ls-hash-bench-" + std::to_string(::getpid()) + ".bin"))
                    .string();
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
    // Run without a shell, its output dropped, so that no path can change the command.
    std::string path = LargeFile::Path();
    char openssl[] = "openssl";
    char dgst[] = "dgst";
    char md5[] = "-md5";
    char* arguments[] = {openssl, dgst, md5, path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t child = 0;
        int status = 0;
        if (posix_spawnp(&child, "openssl", &actions, nullptr, arguments, environ) != 0 ||
            waitpid(child, &status, 0) != child || status != 0) {
            state.SkipWithError("openssl dgst failed");
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    state.SetBytesProcessed(state.iterations() * FileSize);
}
BENCHMARK(OpensslDgstMd5)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

}  // namespace
