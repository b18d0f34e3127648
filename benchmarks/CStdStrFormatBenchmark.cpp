// CStdStr::Format against snprintf of the same text, for a short and a 3,000-character result.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "CorvaneCommon/CStdStr.h"

namespace {

// 2,984 characters plus the 15 that "=250 (0000beef)" adds make a 2,999-character result, or 3,000
// with its terminator.
const std::u16string LongWide(3000 - 16, u'a');
const std::string LongNarrow(3000 - 16, 'a');

void FormatShort(benchmark::State& state) {
    CStdStr s;
    for (auto _ : state) {
        s.Format(u"%s=%d (%08x)", u"pageSize", 250, 0xBEEFu);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(FormatShort);

void SnprintfShort(benchmark::State& state) {
    // The buffer is far larger than the short result, so snprintf never truncates.
    char buffer[2048];
    for (auto _ : state) {
        std::snprintf(buffer, sizeof buffer, "%s=%d (%08x)", "pageSize", 250, 0xBEEFu);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(SnprintfShort);

void FormatLong(benchmark::State& state) {
    CStdStr s;
    for (auto _ : state) {
        s.Format(u"%s=%d (%08x)", LongWide, 250, 0xBEEFu);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(FormatLong);

void SnprintfLong(benchmark::State& state) {
    // The 4096 bytes hold the 2,999 characters and the terminator, so the whole text is written,
    // as FormatLong builds it.
    std::string buffer(4096, '\0');
    for (auto _ : state) {
        std::snprintf(buffer.data(), buffer.size(), "%s=%d (%08x)", LongNarrow.c_str(), 250,
                      0xBEEFu);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(SnprintfLong);

}  // namespace
