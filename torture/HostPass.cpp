#include "torture/HostPass.h"

#include <signal.h>
#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "tests/support/ChildProcess.h"

namespace torture {
namespace {

constexpr std::string_view kConflict = "conflict (changed on both sides, kept as it is) ";
// A file kept here, and reported, because the server deleted its folder: a conflict too.
constexpr std::string_view kKept = "kept (";
constexpr std::string_view kKeptInDeletedFolder = ", its folder deleted on the server) ";
// A folder here that the server does not list, kept and reported with what it holds.
constexpr std::string_view kKeptFolder =
    "kept (not a folder of the server's: neither it nor what it holds is sent) ";
// A file held back a pass: its last upload may have made its record.
constexpr std::string_view kWaiting = ": not sent again yet, ";
constexpr std::string_view kTransfers[] = {"downloaded ", "uploaded new ", "uploaded change ",
                                           "deleted locally (gone from the server) ",
                                           "deleted on the server "};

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
    // after a rename ahead of the sanitizers' runtime; its own checks stay.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    environment_["ASAN_OPTIONS"] =
        (sanitizer != nullptr ? std::string(sanitizer) + ":" : std::string()) +
        "detect_leaks=0:verify_asan_link_order=0";
    environment_["LD_PRELOAD"] = LS_KILL_AFTER_RENAME_LIBRARY;
    std::error_code error;
    std::filesystem::create_directories(folder_ + "/tmp", error);
}

PassReport HostPass::Run(
    std::atomic<int>& pid, std::chrono::seconds limit,
    const std::map<std::string, std::optional<std::string>>& environment) const {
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
    // The scenario's local deletions are the user's own: a run sends them however many.
    testsupport::StartedChild child(
        program_, {"--allow-mass-delete", "--service-url", serviceUrl_, destination_}, variables);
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

void ReadReport(const std::string& out, PassReport& report) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(kConflict)) {
            report.conflicts.insert(line.substr(kConflict.size()));
        } else if (const std::size_t why = line.find(kKeptInDeletedFolder);
                   line.starts_with(kKept) && why != std::string::npos) {
            report.kept.insert(line.substr(why + kKeptInDeletedFolder.size()));
        } else if (line.starts_with(kKeptFolder)) {
            report.keptFolders.insert(line.substr(kKeptFolder.size()));
        } else if (line.find(kWaiting) != std::string::npos) {
            report.waiting.push_back(line);
        } else if (line.starts_with("FAILED ")) {
            report.failures.push_back(line);
        } else if (line.starts_with("summary: ")) {
            report.summarized = true;
        }
        for (const std::string_view transfer : kTransfers) {
            if (line.starts_with(transfer)) {
                report.transfers.push_back(line);
                (transfer.starts_with("down") ? report.downloads
                 : transfer.starts_with("up") ? report.uploads
                                              : report.deletions)++;
            }
        }
    }
}

}  // namespace torture
