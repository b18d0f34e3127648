#pragma once
// Helpers of the benchmarks: the process's resident memory as /proc/self/status reports it
// (for benchmarks that bound their peak memory), and the curl tool as the peer to measure
// against.

#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace benchsupport {

// A line of /proc/self/status in KiB ("VmHWM", "VmRSS"); -1 when absent.
inline long StatusKiB(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(name + ":")) {
            return std::stol(line.substr(name.size() + 1));
        }
    }
    return -1;
}

// Starts the peak (VmHWM) again from the present resident size.
inline void ResetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Runs "curl -s --noproxy * " and `arguments`, waiting for it; true when it succeeded.
inline bool RunCurlTool(const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {"curl", "-s", "--noproxy", "*"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    int status = 0;
    return posix_spawnp(&child, "curl", nullptr, nullptr, argv.data(), environ) == 0 &&
           waitpid(child, &status, 0) == child && status == 0;
}

}  // namespace benchsupport
