// Preloaded into the stand-in host program by the torture harness (LD_PRELOAD): counts the
// program's renames and kills it with SIGKILL right after the one that
// LS_TORTURE_KILL_AFTER_RENAME names (from 1), so that a kill lands between a rename (of a
// download into place, of the state) and the journal line that tells of it, with no hook in
// the program. Each rename that succeeded adds its target to the file LS_TORTURE_RENAME_LOG, a
// line each, " killed" after the last, so that the harness knows how many a pass made and
// after which one it was killed.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<long> renames{0};

long KillAfter() {
    static const long after = [] {
        const char* text = std::getenv("LS_TORTURE_KILL_AFTER_RENAME");
        return text == nullptr ? 0L : std::atol(text);
    }();
    return after;
}

void Log(const char* target, bool killed) {
    const char* log = std::getenv("LS_TORTURE_RENAME_LOG");
    if (log == nullptr) {
        return;
    }
    const int file = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0) {
        return;
    }
    const std::string line = std::string(target) + (killed ? " killed\n" : "\n");
    [[maybe_unused]] const ssize_t written = ::write(file, line.data(), line.size());
    ::close(file);
}

int Renamed(int result, const char* target) {
    if (result != 0) {
        return result;
    }
    const bool kill = ++renames == KillAfter();
    Log(target, kill);
    if (kill) {
        ::kill(::getpid(), SIGKILL);
    }
    return result;
}

template <class Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to) noexcept {
    static const auto next = Next<int (*)(const char*, const char*)>("rename");
    return Renamed(next(from, to), to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept {
    static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
    return Renamed(next(fromFolder, from, toFolder, to), to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
              unsigned flags) noexcept {
    static const auto next =
        Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return Renamed(next(fromFolder, from, toFolder, to, flags), to);
}

}  // extern "C"
