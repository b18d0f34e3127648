/*
 * Turns command-line arguments into TortureOptions, reads replay files of seeds with their kinds
 * and reach conditions, and runs scenarios, printing each outcome. ParseTortureOptions fills the
 * options that RunTorture consumes. RunTorture starts worker threads that share an atomic index
 * counter, failure and run counters, and one printing mutex. Each worker takes the next index,
 * runs one scenario through RunScenario, and prints the outcome under the mutex. In a replay, a
 * condition the seed no longer reaches becomes a violation.
 */
#include "torture/TortureRun.h"

#include <atomic>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "torture/Scenario.h"

namespace torture {
namespace {

using Clock = std::chrono::steady_clock;

// A replay line's conditions: "reach=<condition>,<condition>".
constexpr std::string_view kReach = "reach=";

// Accepts only plain decimal digits, so signs, spaces and empty text give nullopt. The 19-digit
// cap keeps std::stoull from overflowing: the largest 19-digit number is below the uint64 maximum,
// which has 20 digits.
std::optional<std::uint64_t> NumberOf(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos ||
        text.size() > 19) {
        return std::nullopt;
    }
    return std::stoull(std::string(text));
}

// The value of `--name=value` or `--name value` at arguments[*index]; nullopt when it is
// another option.
std::optional<std::string> Value(std::string_view name, int count, const char* const* arguments,
                                 int* index, std::string& error) {
    // The byte after the name must be '=', so "--seed=7" yields "7" while "--seedling" falls
    // through to the next check.
    const std::string_view argument = arguments[*index];
    if (argument.starts_with(name) && argument.size() > name.size() &&
        argument[name.size()] == '=') {
        return std::string(argument.substr(name.size() + 1));
    }
    // Any other argument is some other option, and nullopt lets the caller's chain try the next
    // name.
    if (argument != name) {
        return std::nullopt;
    }
    // A trailing name with no value sets `error` but returns an engaged empty string. The caller's
    // chain therefore stops at this option instead of reporting it as unknown.
    if (*index + 1 >= count) {
        error = std::string(name) + " needs a value";
        return std::string();
    }
    // Advances the caller's index past the value, so the parse loop does not read the value again
    // as an argument.
    return std::string(arguments[++*index]);
}

// The seeds of a replay file into `replays`; false with `error` when it does not read.
bool ReadReplays(const std::string& file, std::vector<TortureReplay>& replays, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "cannot read " + file;
        return false;
    }
    for (std::string line; std::getline(in, line);) {
        // Drops everything from '#' onward. A line that is blank or holds only a comment then has
        // no seed field and is skipped.
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string seed;
        std::string kinds;
        std::string reach;
        if (!(fields >> seed)) {
            continue;
        }
        // The kinds and reach fields are optional. Words after the third field are ignored.
        fields >> kinds >> reach;
        std::vector<std::string> conditions;
        // Example: the line "42 all reach=a,b" gives seed 42 and the conditions {"a", "b"}. A
        // third field without the "reach=" prefix fails the whole file.
        if (reach.starts_with(kReach)) {
            std::istringstream list(reach.substr(kReach.size()));
            for (std::string condition; std::getline(list, condition, ',');) {
                conditions.push_back(condition);
            }
        } else if (!reach.empty()) {
            error = file + ": not \"" + std::string(kReach) + "<conditions>\": " + reach;
            return false;
        }
        const std::optional<std::uint64_t> number = NumberOf(seed);
        // A missing kinds field means the default set. A given field builds a set from empty,
        // switching on each listed kind.
        const std::optional<KindSet> set = kinds.empty()
                                               ? std::optional(DefaultKinds())
                                               : ChangeKinds(KindSet(), kinds, true, error);
        // Replaces any error from ChangeKinds with one naming the line, and keeps the ChangeKinds
        // text in parentheses.
        if (!number || !set) {
            error = file + ": not a seed and its kinds: " + line +
                    (error.empty() ? "" : " (" + error + ")");
            return false;
        }
        replays.push_back({*number, *set, conditions});
    }
    return true;
}

// The command that replays `seed` with `kinds`.
std::string ReplayCommand(std::uint64_t seed, const KindSet& kinds) {
    std::string command = "scripts/torture.sh 0 " + std::to_string(seed);
    // "--kinds" is added only when the set differs from the default, so the printed command stays
    // as short as the run allows.
    if (kinds != DefaultKinds()) {
        command += " --kinds=" + KindList(kinds);
    }
    return command;
}

// Joins the reached conditions with commas, in the order outcome.reached iterates.
std::string Reached(const ScenarioOutcome& outcome) {
    std::string reached;
    for (const std::string& condition : outcome.reached) {
        reached += (reached.empty() ? "" : ",") + condition;
    }
    return reached;
}

// Callers hold the printing mutex. A passing scenario prints one line only with verbose. A failing
// one prints its violations, story, reached conditions, any kept folder, and the replay command.
void Print(std::ostream& out, std::uint64_t seed, const KindSet& kinds,
           const TortureOptions& options, const ScenarioOutcome& outcome, double seconds) {
    if (outcome.violations.empty()) {
        if (options.verbose) {
            out << "ok seed " << seed << " (" << outcome.passes << " passes, "
                << static_cast<int>(seconds) << " s), reached: " << Reached(outcome) << '\n';
        }
        return;
    }
    out << "FAILED seed " << seed << " (" << outcome.passes << " passes, "
        << static_cast<int>(seconds) << " s):\n";
    for (const Violation& violation : outcome.violations) {
        out << "  invariant " << NumberOf(violation.invariant) << ": " << violation.text << '\n';
    }
    out << "  what happened:\n";
    for (const std::string& line : outcome.story) {
        out << "    " << line << '\n';
    }
    out << "  reached: " << Reached(outcome) << '\n';
    if (!outcome.folder.empty()) {
        out << "  kept: " << outcome.folder << '\n';
    }
    out << "  replay: " << ReplayCommand(seed, kinds) << '\n';
}

}  // namespace

std::optional<TortureOptions> ParseTortureOptions(int count, const char* const* arguments,
                                                  std::string& error) {
    TortureOptions options;
    // Stops at the first error. Value may advance `i` past an option's value in the two-token
    // form.
    for (int i = 0; i < count && error.empty(); ++i) {
        const std::string_view argument = arguments[i];
        std::optional<std::string> value;
        // A bad number keeps only the first error message and yields 0. Parsing then stops, so
        // that 0 is never used.
        const auto number = [&](const std::optional<std::string>& text) {
            const std::optional<std::uint64_t> parsed = NumberOf(*text);
            if (!parsed && error.empty()) {
                error = std::string(argument) + ": not a number";
            }
            return parsed.value_or(0);
        };
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--verbose" || argument == "-v") {
            options.verbose = true;
        } else if (argument == "--no-keep") {
            options.keepFailed = false;
        } else if (argument == "--until-failure") {
            options.untilFailure = true;
        } else if ((value = Value("--seconds", count, arguments, &i, error))) {
            options.seconds = static_cast<double>(number(value));
        } else if ((value = Value("--seed", count, arguments, &i, error))) {
            options.seed = number(value);
        } else if ((value = Value("--first-seed", count, arguments, &i, error))) {
            options.firstSeed = number(value);
        } else if ((value = Value("--count", count, arguments, &i, error))) {
            options.count = number(value);
        } else if ((value = Value("--jobs", count, arguments, &i, error))) {
            // At least one job, so "--jobs 0" runs one job.
            options.jobs = std::max(1, static_cast<int>(number(value)));
        } else if ((value = Value("--replay", count, arguments, &i, error))) {
            // Reads the file only when the value itself was present; a missing value has already
            // set `error`.
            if (error.empty()) {
                ReadReplays(*value, options.replays, error);
            }
        } else if ((value = Value("--steps", count, arguments, &i, error))) {
            options.steps = static_cast<int>(number(value));
        } else if ((value = Value("--pass-limit", count, arguments, &i, error))) {
            options.passLimit = std::chrono::seconds(number(value));
        } else if ((value = Value("--program", count, arguments, &i, error))) {
            options.program = *value;
        } else if ((value = Value("--preload", count, arguments, &i, error))) {
            options.preload = *value;
        } else if ((value = Value("--kinds", count, arguments, &i, error))) {
            // "--kinds" replaces the set, while "--on" and "--off" edit the current one, so
            // argument order matters. "--kinds a --on b" gives {a, b}, but "--on b --kinds a"
            // gives {a}.
            if (auto kinds = ChangeKinds(KindSet(), *value, true, error)) {
                options.kinds = *kinds;
            }
        } else if ((value = Value("--on", count, arguments, &i, error))) {
            if (auto kinds = ChangeKinds(options.kinds, *value, true, error)) {
                options.kinds = *kinds;
            }
        } else if ((value = Value("--off", count, arguments, &i, error))) {
            if (auto kinds = ChangeKinds(options.kinds, *value, false, error)) {
                options.kinds = *kinds;
            }
        } else if (error.empty()) {
            error = "unknown argument " + std::string(argument);
        }
    }
    return error.empty() ? std::optional(options) : std::nullopt;
}

const char* TortureUsage() {
    return "usage: kivo-torture [--seconds S] [--seed N | --first-seed N [--count C] |\n"
           "                    --replay FILE] [--kinds LIST]\n"
           "                    [--on LIST] [--off LIST] [--jobs N] [--steps N]\n"
           "                    [--pass-limit S] [--program PATH] [--preload PATH]\n"
           "                    [--no-keep] [--verbose] [--until-failure]\n"
           "\n"
           "Runs random sync scenarios against the fake ServiceAPI for S seconds (default 60),\n"
           "seeds N, N+1, ... from --first-seed (else from the clock), or C seeds from N\n"
           "whatever the time, or replays --seed N, or each seed of FILE (lines\n"
           "\"<seed> <kinds> [reach=<conditions>]\", \"#\" comments) with its kinds; a replay\n"
           "fails when its seed no longer reaches one of its conditions.\n"
           "--until-failure starts no seed once one failed (scripts/torture.sh mutants).\n"
           "--preload names the library of kills and edits preloaded into the program (a copy\n"
           "of the one built with this program).\n"
           "LIST names kinds of step and fault, comma-separated (\"all\" for every one):\n"
           "--kinds sets them, --on and --off change the default set (every kind).\n"
           "Kinds: server-add server-edit server-rename server-move server-delete\n"
           "  server-delete-folder server-checkout local-add local-edit local-delete\n"
           "  local-rename local-new-folder edit-again during-pass conflicts 503 503-slow 500 "
           "timeout\n"
           "  cut-short lost-reply page-cap page-shift kill no-batches incremental quote-names\n"
           "  same-second kill-rename guard-faults search-lag delete-races-edit\n"
           "  edit-during-download proxy-404 credentialed matters incremental-minutes\n"
           "  race-proof-read mass-delete service-titles revise-lost\n"
           "  local-link modes kill-removal edit-before-action both-sides guard-aim\n"
           "  kill-download keep-mtime delete-retitled race-proof-aim kill-removal-back\n"
           "  error-after-write same-user others-metadata move-between delete-during-send\n"
           "  same-user-old closed-parts 503-after-write folder-gone-here mass-during-send\n"
           "  folder-gone-listing second-host folder-gone-changed dest-gone\n"
           "  delete-refused delete-refused-answers removal-under-way dest-swapped\n"
           "  store-outage restore-earlier\n"
           "Exit status: 0 every scenario held, 1 one failed, 2 usage.\n";
}

int RunTorture(const TortureOptions& options, std::ostream& out) {
    // "--seed" wins over "--first-seed". With neither, the first seed is random and below
    // 1000000000.
    const std::uint64_t first =
        options.seed.value_or(options.firstSeed.value_or(std::random_device()() % 1000000000));
    const bool replaying = !options.replays.empty();
    // Replays run once each, a single seed runs once, and "--count" counts only together with
    // "--first-seed". Anything else is unbounded and limited by the clock. For example, "--count
    // 5" alone gives a timed run.
    const std::size_t total = replaying      ? options.replays.size()
                              : options.seed ? 1
                              : options.count && options.firstSeed
                                  ? static_cast<std::size_t>(*options.count)
                                  : SIZE_MAX;
    // Only the unbounded case watches the deadline.
    const bool timed = !replaying && total == SIZE_MAX;
    const Clock::time_point end =
        Clock::now() + std::chrono::milliseconds(static_cast<long>(options.seconds * 1000));
    if (replaying) {
        out << "torture: replaying " << total << " seeds, each with its kinds\n";
    } else {
        out << "torture: kinds " << KindList(options.kinds) << '\n'
            << (options.seed ? "torture: seed " : "torture: seeds from ") << first << '\n';
    }
    out.flush();
    std::atomic<std::size_t> next{0};
    std::atomic<int> failed{0};
    std::atomic<int> ran{0};
    std::mutex printing;
    // Each thread takes indices from the shared atomic counter, so no index runs twice. The `index
    // > 0` test lets the first scenario start even when the deadline has already passed. With
    // untilFailure, scenarios already running still finish.
    const auto job = [&] {
        for (;;) {
            const std::size_t index = next++;
            if (index >= total || (timed && index > 0 && Clock::now() >= end) ||
                (options.untilFailure && failed > 0)) {
                return;
            }
            // Outside replays, index n runs seed first+n, so the seeds are consecutive across all
            // threads.
            const std::uint64_t seed = replaying ? options.replays[index].seed : first + index;
            ScenarioOptions scenario;
            scenario.seed = seed;
            scenario.kinds = replaying ? options.replays[index].kinds : options.kinds;
            scenario.program = options.program;
            scenario.preload = options.preload;
            scenario.keepFailed = options.keepFailed;
            scenario.passLimit = options.passLimit;
            scenario.steps = options.steps;
            const Clock::time_point start = Clock::now();
            ScenarioOutcome outcome = RunScenario(scenario);
            // A replay that no longer reaches a kept condition fails as a Program violation, even
            // if every invariant held.
            if (replaying) {
                for (const std::string& condition : options.replays[index].reach) {
                    if (!outcome.reached.contains(condition)) {
                        outcome.violations.push_back(
                            {Invariant::Program,
                             "the seed no longer reaches \"" + condition +
                                 "\", which it was kept for: choose one that does"});
                    }
                }
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            // The counters are updated before the lock is taken. The lock only keeps one
            // scenario's printed lines from interleaving with another's.
            ++ran;
            failed += outcome.violations.empty() ? 0 : 1;
            std::lock_guard guard(printing);
            Print(out, seed, scenario.kinds, options, outcome, seconds);
            out.flush();
        }
    };
    std::vector<std::thread> jobs;
    // Starts jobs-1 threads, because the calling thread runs the job too.
    for (int i = 1; i < options.jobs; ++i) {
        jobs.emplace_back(job);
    }
    job();
    for (std::thread& thread : jobs) {
        thread.join();
    }
    // Every thread has been joined, so the counts are final. Any failed scenario makes the exit
    // status 1.
    out << "torture: " << ran << " scenarios, " << failed << " failed\n";
    return failed > 0 ? 1 : 0;
}

}  // namespace torture
