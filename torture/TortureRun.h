#pragma once
// The torture run: scenarios one seed after another (or one seed, replayed) for a number of
// seconds, some at a time; each failing seed is printed with what broke, its story and the one
// command that replays it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "torture/ScenarioKinds.h"

namespace torture {

// One seed to replay with the kinds it failed with, and the conditions it must still reach
// (ScenarioOutcome::reached) to test what it was kept for.
struct TortureReplay {
    std::uint64_t seed = 0;
    KindSet kinds{};
    std::vector<std::string> reach{};
};

struct TortureOptions {
    double seconds = 60;
    std::optional<std::uint64_t> seed{};       // replay this one seed
    std::optional<std::uint64_t> firstSeed{};  // else one from the clock
    // With a first seed: this many seeds from it, whatever the seconds.
    std::optional<std::uint64_t> count{};
    // Else these seeds, each once (from --replay FILE: lines "<seed> <kinds>", "#" comments).
    std::vector<TortureReplay> replays{};
    KindSet kinds = DefaultKinds();
    int jobs = 1;
    int steps = 0;  // 0: as the seed says
    std::string program{};
    std::string preload{};  // empty: the library built beside the harness
    std::chrono::seconds passLimit{180};
    bool keepFailed = true;
    bool verbose = false;  // every scenario's line, not only failures
    // No seed started once one failed (to tell whether a fault is caught at all).
    bool untilFailure = false;
    bool help = false;
};

// Reads the options (argv without the program name); nullopt with `error` for a bad one.
std::optional<TortureOptions> ParseTortureOptions(int count, const char* const* arguments,
                                                  std::string& error);
const char* TortureUsage();

// Runs the scenarios; 0 when every one held, 1 when one failed.
int RunTorture(const TortureOptions& options, std::ostream& out);

}  // namespace torture
