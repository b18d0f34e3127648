// Preloaded into a program by tests (LD_PRELOAD): a folder whose file system is out of inodes.
// A new file in the folder that LS_FULL_FOLDER names (an absolute path) cannot be made: open,
// openat and creat fail there with ENOSPC when they would create one. Everything else, the
// access check too, goes on as before.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <string>

namespace {

// The folder of `path` as the program named it from `folder`, without trailing slashes.
std::string FolderOf(int folder, const char* path) {
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        std::string base = ".";
        if (folder != AT_FDCWD) {
            base = "/proc/self/fd/" + std::to_string(folder);
        }
        char resolved[4096];
        const ssize_t length =
            ::readlink(base == "." ? "/proc/self/cwd" : base.c_str(), resolved, sizeof resolved);
        full = (length > 0 ? std::string(resolved, length) : std::string()) + "/" + full;
    }
    std::size_t slash = full.rfind('/');
    while (slash > 0 && full[slash - 1] == '/') {
        --slash;
    }
    return full.substr(0, slash);
}

// True when the call would make a new file in the full folder.
bool Refused(int folder, const char* path, int flags) {
    const char* full = std::getenv("LS_FULL_FOLDER");
    if (full == nullptr || (flags & O_CREAT) == 0) {
        return false;
    }
    struct stat status {};
    if (::fstatat(folder, path, &status, AT_SYMLINK_NOFOLLOW) == 0 ||
        FolderOf(folder, path) != full) {
        return false;
    }
    errno = ENOSPC;
    return true;
}

template <class Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

mode_t ModeOf(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
    return Refused(folder, path, flags) ? -1 : next(folder, path, flags, mode);
}

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    return openat(AT_FDCWD, path, flags, mode);
}

int creat(const char* path, mode_t mode) {
    return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

}  // extern "C"
