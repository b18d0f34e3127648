// LSSetting::GetUserDword of an absent value through all four sources, files unchanged.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "CorvaneCommon/LSSetting.h"

namespace {

void WriteRoot(const std::string& path, const char* root) {
    std::ofstream(path) << "Windows Registry Editor Version 5.00\n\n[" << root
                        << "\\SOFTWARE\\Policies\\Corvane\\Corvane Vantrel]\n\"A\"=dword:1\n\n["
                        << root << "\\SOFTWARE\\Corvane\\Corvane Vantrel]\n\"B\"=dword:2\n";
}

void GetUserDwordAbsent(benchmark::State& state) {
    static const std::string folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lssetting-XXXXXX").string();
        mkdtemp(pattern.data());
        WriteRoot(pattern + "/hkcu.reg", "HKEY_CURRENT_USER");
        WriteRoot(pattern + "/hklm.reg", "HKEY_LOCAL_MACHINE");
        setenv("LS_REGISTRY_HKCU", (pattern + "/hkcu.reg").c_str(), 1);
        setenv("LS_REGISTRY_HKLM", (pattern + "/hklm.reg").c_str(), 1);
        return pattern;
    }();
    LSSetting& store = LSSetting::GetInstance();
    const CStdStr name(u"KIVO.Absent");
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.GetUserDword(name, 7));
    }
}
BENCHMARK(GetUserDwordAbsent)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace
