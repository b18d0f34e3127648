#include "torture/HostPass.h"

#include <signal.h>
#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "synchost/ReportLines.h"
#include "tests/support/ChildProcess.h"

namespace torture {
namespace {

namespace report = synchost::report;

// A file kept here, and reported, because the server deleted its folder: a conflict too.
const std::string kKeptInDeletedFolder[] = {report::KeptLine(report::kChangedInGoneFolder),
                                            report::KeptLine(report::kNeverSentInGoneFolder),
                                            report::KeptLine(report::kChangedInMovedFolder),
                                            report::KeptLine(report::kNeverSentInMovedFolder)};
// A folder here that the server does not list, kept and reported with what it holds.
const std::string kKeptFolder = report::KeptLine(report::kNotAServerFolder);

// The path of a file held back on `line` until the user keeps either it or the record its
// upload made; none for another line.
std::optional<std::string> ToChoose(const std::string& line) {
    const std::string told = report::FoundHoldsOtherBytes("\n");
    const std::string reason = ": " + told.substr(0, told.find('\n'));
    const std::size_t at = line.find(reason);
    if (!line.starts_with(report::kHeldBack) || at == std::string::npos ||
        !line.ends_with(told.substr(told.find('\n') + 1))) {
        return std::nullopt;
    }
    return line.substr(report::kHeldBack.size(), at - report::kHeldBack.size());
}

// The lines of a transfer, each with the count it adds to.
struct Transfer {
    std::string_view start;
    int PassReport::*count;
};
constexpr Transfer kTransfers[] = {{report::kDownloaded, &PassReport::downloads},
                                   {report::kUploadedNew, &PassReport::uploads},
                                   {report::kUploadedChange, &PassReport::uploads},
                                   {report::kDeletedLocally, &PassReport::deletions},
                                   {report::kDeletedOnServer, &PassReport::deletions},
                                   {report::kMoved, &PassReport::deletions}};

// The path after `start` when `line` begins with it.
std::optional<std::string> After(const std::string& line, std::string_view start) {
    return line.starts_with(start) ? std::optional(line.substr(start.size())) : std::nullopt;
}

}  // namespace

HostPass::HostPass(std::string program, std::string folder, std::string destination,
                   std::string serviceUrl,
                   std::map<std::string, std::optional<std::string>> environment)
    : program_(std::move(program)),
      folder_(std::move(folder)),
      destination_(std::move(destination)),
      serviceUrl_(std::move(serviceUrl)),
      environment_(std::move(environment)) {
    environment_["LS_REGISTRY_HKCU"] = folder_ + "/hkcu.reg";
    environment_["LS_REGISTRY_HKLM"] = folder_ + "/hklm.reg";
    environment_["XDG_DOCUMENTS_DIR"] = folder_ + "/docs";
    environment_["TMPDIR"] = folder_ + "/tmp";
    environment_["LS_SYSTEM_DIR"] = std::nullopt;
    // A child built with the sanitizers skips the leak check at its exit (it can crash on a
    // transfer thread that is ending just then), and takes the preloaded library that kills it
    // after a rename ahead of the sanitizers' runtime (the one built beside the harness unless
    // `environment` names another); its own checks stay.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    environment_["ASAN_OPTIONS"] =
        (sanitizer != nullptr ? std::string(sanitizer) + ":" : std::string()) +
        "detect_leaks=0:verify_asan_link_order=0";
    environment_.try_emplace("LD_PRELOAD", LS_KILL_AFTER_RENAME_LIBRARY);
    std::error_code error;
    std::filesystem::create_directories(folder_ + "/tmp", error);
}

PassReport HostPass::Run(std::atomic<int>& pid, std::chrono::seconds limit,
                         const std::map<std::string, std::optional<std::string>>& environment,
                         bool allowMassDelete) const {
    std::map<std::string, std::optional<std::string>> variables = environment;
    variables.insert(environment_.begin(), environment_.end());
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    bool hung = false;
    std::thread watchdog([&] {
        std::unique_lock guard(lock);
        if (!changed.wait_for(guard, limit, [&] { return done; })) {
            hung = true;
            if (const int running = pid.load(); running > 0) {
                ::kill(running, SIGKILL);
            }
        }
    });
    // The scenario's local deletions are the user's own: a run sends them however many, unless
    // the scenario checks the guard.
    std::vector<std::string> arguments = {"--service-url", serviceUrl_, destination_};
    if (allowMassDelete) {
        arguments.insert(arguments.begin(), "--allow-mass-delete");
    }
    testsupport::StartedChild child(program_, arguments, variables);
    pid = child.Pid();
    const testsupport::ChildResult result = child.Wait();
    pid = 0;
    {
        std::lock_guard guard(lock);
        done = true;
    }
    changed.notify_all();
    watchdog.join();
    PassReport report;
    report.exitCode = result.exitCode;
    report.signal = result.signal;
    report.hung = hung;
    report.out = result.out;
    report.err = result.err;
    ReadReport(result.out, report);
    return report;
}

void ReadReport(const std::string& out, PassReport& result) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (const auto path = After(line, report::kConflict)) {
            result.conflicts.insert(*path);
        } else if (const auto folder = After(line, kKeptFolder)) {
            result.keptFolders.insert(*folder);
        } else if (line.starts_with(report::kHeldBack)) {
            result.waiting.push_back(line);
            if (const auto path = ToChoose(line)) {
                result.toChoose.insert(*path);
            }
        } else if (line.starts_with(report::kFailed)) {
            result.failures.push_back(line);
            result.heldBack |= line.find(report::kMassDeletionHeldBack) != std::string::npos;
        } else if (line.starts_with(report::kSummary)) {
            result.summarized = true;
        }
        for (const std::string& kept : kKeptInDeletedFolder) {
            if (const auto path = After(line, kept)) {
                result.kept.insert(*path);
            }
        }
        for (const Transfer& transfer : kTransfers) {
            if (line.starts_with(transfer.start)) {
                result.transfers.push_back(line);
                ++(result.*transfer.count);
            }
        }
    }
}

}  // namespace torture
