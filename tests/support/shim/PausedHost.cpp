// The stand-in host program for tests that act at a run's start: once it has read the
// destination's state, before the library loads, it makes the file that LS_PAUSED_AT names and
// waits (a minute at most) until the test removes it.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include "synchost/HostProgram.h"

namespace {

void PauseAt(const char* file) {
    if (file == nullptr) {
        return;
    }
    std::ofstream(file).close();
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (::access(file, F_OK) == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* pausedAt = std::getenv("LS_PAUSED_AT");
    return synchost::RunHost(argc - 1, argv + 1, std::cout, std::cerr, [&] { PauseAt(pausedAt); });
}
