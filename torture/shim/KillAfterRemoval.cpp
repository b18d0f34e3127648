// Preloaded with KillAfterRename.cpp: counts the program's removals of what it keeps in the
// folder LS_TORTURE_REMOVAL_ROOT (files and folders; not its own files, whose names begin with
// ".kivo-sync-host") and kills it
// with SIGKILL right after the one that LS_TORTURE_KILL_AFTER_REMOVAL names (from 1), so that a
// kill lands between a removal and the journal line that tells of it. Each removal that
// succeeded adds its name to the file LS_TORTURE_REMOVAL_LOG, a line each, " killed" after the
// last. With LS_TORTURE_KILL_AFTER_REMOVAL_IN (a folder below the watched one) the kill lands
// right after the first removal in that folder instead.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<long> removals{0};

long KillAfter() {
    static const long after = [] {
        const char* text = std::getenv("LS_TORTURE_KILL_AFTER_REMOVAL");
        return text == nullptr ? 0L : std::atol(text);
    }();
    return after;
}

// The folder `path` is in, as `folder` (a descriptor, or AT_FDCWD) and `path` name it.
std::string FolderOf(int folder, const char* path) {
    std::string full = path;
    if (path[0] != '/') {
        char target[4096];
        const std::string link =
            folder == AT_FDCWD ? "/proc/self/cwd" : "/proc/self/fd/" + std::to_string(folder);
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        full =
            (length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "") + "/" + path;
    }
    return full.substr(0, full.rfind('/'));
}

// A removal in the watched folder of something that is not the host's own.
bool Counts(int folder, const char* path) {
    const char* root = std::getenv("LS_TORTURE_REMOVAL_ROOT");
    const char* slash = std::strrchr(path, '/');
    const char* name = slash == nullptr ? path : slash + 1;
    if (root == nullptr || std::strncmp(name, ".kivo-sync-host", 15) == 0) {
        return false;
    }
    const std::string in = FolderOf(folder, path);
    return in == root || in.starts_with(std::string(root) + "/");
}

void Log(const char* path, bool killed) {
    const char* log = std::getenv("LS_TORTURE_REMOVAL_LOG");
    if (log == nullptr) {
        return;
    }
    const int file = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0) {
        return;
    }
    const std::string line = std::string(path) + (killed ? " killed\n" : "\n");
    [[maybe_unused]] const ssize_t written = ::write(file, line.data(), line.size());
    ::close(file);
}

// The removal is the first in the folder LS_TORTURE_KILL_AFTER_REMOVAL_IN.
bool FirstIn(int folder, const char* path) {
    static std::atomic<bool> seen{false};
    const char* in = std::getenv("LS_TORTURE_KILL_AFTER_REMOVAL_IN");
    if (in == nullptr) {
        return false;
    }
    const std::string from = FolderOf(folder, path);
    return (from == in || from.starts_with(std::string(in) + "/")) && !seen.exchange(true);
}

int Removed(int result, int folder, const char* path) {
    if (result != 0 || !Counts(folder, path)) {
        return result;
    }
    const bool numbered = ++removals == KillAfter();
    const bool kill = FirstIn(folder, path) || numbered;
    Log(path, kill);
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

int unlink(const char* path) noexcept {
    static const auto next = Next<int (*)(const char*)>("unlink");
    return Removed(next(path), AT_FDCWD, path);
}

int unlinkat(int folder, const char* path, int flags) noexcept {
    static const auto next = Next<int (*)(int, const char*, int)>("unlinkat");
    return Removed(next(folder, path, flags), folder, path);
}

int rmdir(const char* path) noexcept {
    static const auto next = Next<int (*)(const char*)>("rmdir");
    return Removed(next(path), AT_FDCWD, path);
}

}  // extern "C"
