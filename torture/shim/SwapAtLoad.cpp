// Preloaded into the stand-in host program by the torture harness (LD_PRELOAD): as the program
// loads a library (its first dlopen, the filter's, once it read its state), the destination
// LS_TORTURE_SWAP_DEST is renamed to LS_TORTURE_SWAP_ASIDE and LS_TORTURE_SWAP_WITH renamed to
// its path, so that a folder swapped in the program's first moments meets it with no hook in
// the program. The renames are system calls of their own, not counted as the program's.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<bool> swapped{false};

int RenameNow(const char* from, const char* to) {
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
}

void SwapOnce() {
    const char* destination = std::getenv("LS_TORTURE_SWAP_DEST");
    const char* aside = std::getenv("LS_TORTURE_SWAP_ASIDE");
    const char* replacement = std::getenv("LS_TORTURE_SWAP_WITH");
    if (destination == nullptr || aside == nullptr || replacement == nullptr ||
        swapped.exchange(true)) {
        return;
    }
    if (RenameNow(destination, aside) == 0) {
        RenameNow(replacement, destination);
    }
}

}  // namespace

extern "C" {

void* dlopen(const char* file, int mode) noexcept {
    static const auto next =
        reinterpret_cast<void* (*)(const char*, int)>(::dlsym(RTLD_NEXT, "dlopen"));
    if (file != nullptr) {
        SwapOnce();
    }
    return next(file, mode);
}

}  // extern "C"
