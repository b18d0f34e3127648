// Registry queries of an absent value with unchanged files: one open and query, and the four
// queries of a settings lookup (user policy, machine policy, user settings, machine settings),
// each as the store checks its files now (its watch tells it of changes) and beside it the way
// before, a check of the file (a stat) at every query.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryStore.h"

namespace {

constexpr LPCWSTR kPolicy = u"SOFTWARE\\Policies\\Corvane\\Corvane Vantrel";
constexpr LPCWSTR kSettings = u"SOFTWARE\\Corvane\\Corvane Vantrel";

// Both roots in a temporary folder, each with a policy and a settings key of 40 values.
class BenchmarkRegistry {
public:
    BenchmarkRegistry() {
        std::string pattern = (std::filesystem::temp_directory_path() / "registry-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        WriteRoot("HKEY_CURRENT_USER", "LS_REGISTRY_HKCU", "/hkcu.reg");
        WriteRoot("HKEY_LOCAL_MACHINE", "LS_REGISTRY_HKLM", "/hklm.reg");
    }
    ~BenchmarkRegistry() { std::filesystem::remove_all(folder_); }

private:
    void WriteRoot(const std::string& root, const char* variable, const std::string& name) {
        std::ofstream file(folder_ + name);
        file << "Windows Registry Editor Version 5.00\n";
        for (const char* key : {"SOFTWARE\\Policies\\Corvane\\Corvane Vantrel",
                                "SOFTWARE\\Corvane\\Corvane Vantrel"}) {
            file << "\n[" << root << "\\" << key << "]\n";
            for (int i = 0; i < 40; ++i) {
                file << "\"HPRMSync.Setting" << i << "\"=dword:" << std::hex << i << std::dec
                     << "\n";
            }
        }
        ::setenv(variable, (folder_ + name).c_str(), 1);
    }

    std::string folder_;
};

void Prepare(bool checkFilesAtEveryQuery) {
    static BenchmarkRegistry registry;
    platform::RegistryStore::Instance().CheckFilesAtEveryQuery(checkFilesAtEveryQuery);
}

void OpenAndQuery(benchmark::State& state, bool checkFilesAtEveryQuery) {
    Prepare(checkFilesAtEveryQuery);
    for (auto _ : state) {
        HKEY key = nullptr;
        LONG error = RegOpenKeyExW(HKEY_CURRENT_USER, kSettings, 0, KEY_READ, &key);
        DWORD type = 0;
        DWORD size = 4;
        BYTE data[4];
        error |= RegQueryValueExW(key, u"HPRMSync.Absent", nullptr, &type, data, &size);
        RegCloseKey(key);
        benchmark::DoNotOptimize(error);
    }
}

void OpenAndQueryAbsentValue(benchmark::State& state) {
    OpenAndQuery(state, false);
}
BENCHMARK(OpenAndQueryAbsentValue)->Repetitions(10)->ReportAggregatesOnly(true);

void OpenAndQueryAbsentValueCheckingFilesAtEveryQuery(benchmark::State& state) {
    OpenAndQuery(state, true);
}
BENCHMARK(OpenAndQueryAbsentValueCheckingFilesAtEveryQuery)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

void FourSourceLookup(benchmark::State& state, bool checkFilesAtEveryQuery) {
    Prepare(checkFilesAtEveryQuery);
    std::array<HKEY, 4> keys{};
    RegOpenKeyExW(HKEY_CURRENT_USER, kPolicy, 0, KEY_READ, &keys[0]);
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPolicy, 0, KEY_READ, &keys[1]);
    RegOpenKeyExW(HKEY_CURRENT_USER, kSettings, 0, KEY_READ | KEY_WRITE, &keys[2]);
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettings, 0, KEY_READ, &keys[3]);
    for (auto _ : state) {
        LONG found = 0;
        for (HKEY key : keys) {
            DWORD type = 0;
            DWORD size = 4;
            BYTE data[4];
            found += RegQueryValueExW(key, u"HPRMSync.Absent", nullptr, &type, data, &size) ==
                     ERROR_SUCCESS;
        }
        benchmark::DoNotOptimize(found);
    }
    for (HKEY key : keys) {
        RegCloseKey(key);
    }
}

void FourSourceLookupOfAbsentValue(benchmark::State& state) {
    FourSourceLookup(state, false);
}
BENCHMARK(FourSourceLookupOfAbsentValue)->Repetitions(10)->ReportAggregatesOnly(true);

void FourSourceLookupOfAbsentValueCheckingFilesAtEveryQuery(benchmark::State& state) {
    FourSourceLookup(state, true);
}
BENCHMARK(FourSourceLookupOfAbsentValueCheckingFilesAtEveryQuery)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

}  // namespace
