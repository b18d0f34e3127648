// LSSetting::GetUserDword of an absent value through all four sources, files unchanged: as
// the store checks its files now (its watch tells it of changes), beside the way before, a
// check of the file (a stat) at every registry query. Bar: a lookup under 2 us.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "CorvaneCommon/LSSetting.h"
#include "platform/registry/RegistryStore.h"

namespace {

void WriteRoot(const std::string& path, const char* root) {
    std::ofstream(path) << "Windows Registry Editor Version 5.00\n\n[" << root
                        << "\\SOFTWARE\\Policies\\Corvane\\Corvane Vantrel]\n\"A\"=dword:1\n\n["
                        << root << "\\SOFTWARE\\Corvane\\Corvane Vantrel]\n\"B\"=dword:2\n";
}

// Both roots in a temporary folder, for the whole run.
class BenchmarkRegistry {
public:
    BenchmarkRegistry() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lssetting-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        WriteRoot(folder_ + "/hkcu.reg", "HKEY_CURRENT_USER");
        WriteRoot(folder_ + "/hklm.reg", "HKEY_LOCAL_MACHINE");
        ::setenv("LS_REGISTRY_HKCU", (folder_ + "/hkcu.reg").c_str(), 1);
        ::setenv("LS_REGISTRY_HKLM", (folder_ + "/hklm.reg").c_str(), 1);
    }
    ~BenchmarkRegistry() { std::filesystem::remove_all(folder_); }

private:
    std::string folder_;
};

void Lookups(benchmark::State& state, bool checkFilesAtEveryQuery) {
    static BenchmarkRegistry registry;
    LSSetting& store = LSSetting::GetInstance();
    platform::RegistryStore::Instance().CheckFilesAtEveryQuery(checkFilesAtEveryQuery);
    const CStdStr name(u"KIVO.Absent");
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.GetUserDword(name, 7));
    }
}

void GetUserDwordAbsent(benchmark::State& state) {
    Lookups(state, false);
}
BENCHMARK(GetUserDwordAbsent)->Repetitions(10)->ReportAggregatesOnly(true);

void GetUserDwordAbsentCheckingFilesAtEveryQuery(benchmark::State& state) {
    Lookups(state, true);
}
BENCHMARK(GetUserDwordAbsentCheckingFilesAtEveryQuery)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace
