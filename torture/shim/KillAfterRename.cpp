// Preloaded into the stand-in host program by the torture harness (LD_PRELOAD): counts the
// program's renames and kills it with SIGKILL right after the one that
// LS_TORTURE_KILL_AFTER_RENAME names (from 1), so that a kill lands between a rename (of a
// download into place, of the state) and the journal line that tells of it, with no hook in
// the program. Each rename that succeeded adds its target (a name in a folder with that folder's
// path before it) to the file LS_TORTURE_RENAME_LOG, a line each, " killed" after the last, so that
// the harness knows how many a pass made and after which one it was killed.
// LS_TORTURE_KILL_AFTER_DOWNLOAD names instead (from 1) the rename of a document into place to be
// killed after: one of a name in a folder (renameat, renameat2) that is not one of the program's
// own files. LS_TORTURE_KILL_AFTER_REFRESH names alike the rename of a document over a file
// that was there, below the folder LS_TORTURE_REMOVAL_ROOT (a refresh of a copy).

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<long> renames{0};
std::atomic<long> documents{0};
std::atomic<long> refreshes{0};

long Setting(const char* name) {
    const char* text = std::getenv(name);
    return text == nullptr ? 0L : std::atol(text);
}

long KillAfter() {
    static const long after = Setting("LS_TORTURE_KILL_AFTER_RENAME");
    return after;
}

long KillAfterDownload() {
    static const long after = Setting("LS_TORTURE_KILL_AFTER_DOWNLOAD");
    return after;
}

long KillAfterRefresh() {
    static const long after = Setting("LS_TORTURE_KILL_AFTER_REFRESH");
    return after;
}

// True when something stands at `name` in the open folder `folder`.
bool Exists(int folder, const char* name) {
    struct stat there {};
    return ::fstatat(folder, name, &there, AT_SYMLINK_NOFOLLOW) == 0;
}

// True when `target` is below the synced folder.
bool InSyncedFolder(const std::string& target) {
    const char* root = std::getenv("LS_TORTURE_REMOVAL_ROOT");
    return root != nullptr && target.starts_with(std::string(root) + "/");
}

// True when `target` (a name in a folder) is a document's: not one of the program's own files.
bool IsDocument(const char* target) {
    const char* slash = std::strrchr(target, '/');
    return std::strncmp(slash == nullptr ? target : slash + 1, ".kivo-sync-host", 15) != 0;
}

// The path of `name` in the open folder `folder`.
std::string PathIn(int folder, const char* name) {
    if (name[0] == '/' || folder == AT_FDCWD) {
        return name;
    }
    const std::string link = "/proc/self/fd/" + std::to_string(folder);
    char path[4096];
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path);
    return length <= 0 ? std::string(name) : std::string(path, length) + "/" + name;
}

void Log(const std::string& target, bool killed) {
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

// `over`: something stood at the target before the rename.
int Renamed(int result, const std::string& target, bool inFolder = false, bool over = false) {
    if (result != 0) {
        return result;
    }
    const bool document = inFolder && IsDocument(target.c_str());
    const bool kill =
        ++renames == KillAfter() || (document && ++documents == KillAfterDownload()) ||
        (document && over && InSyncedFolder(target) && ++refreshes == KillAfterRefresh());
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
    const bool over = Exists(toFolder, to);
    return Renamed(next(fromFolder, from, toFolder, to), PathIn(toFolder, to), true, over);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
              unsigned flags) noexcept {
    static const auto next =
        Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    const bool over = Exists(toFolder, to);
    return Renamed(next(fromFolder, from, toFolder, to, flags), PathIn(toFolder, to), true, over);
}

}  // extern "C"
