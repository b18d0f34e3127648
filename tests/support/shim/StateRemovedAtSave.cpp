// Preloaded into the program by tests (LD_PRELOAD): a removal of the destination's contents that
// unlinks the state file while the program writes the next state. Right before the n-th rename
// (LS_REMOVE_STATE_AT_SAVE, from 1) of a new state (".kivo-sync-host.json.new") over the state
// file, the state file and its journal are unlinked from that folder, as a removal under way
// does between the program's look at them and the rename.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> saves{0};

long RemoveAt() {
    const char* text = std::getenv("LS_REMOVE_STATE_AT_SAVE");
    return text == nullptr ? 0L : std::atol(text);
}

bool EndsWith(const char* text, const char* end) {
    const std::size_t length = std::strlen(text);
    const std::size_t endLength = std::strlen(end);
    return length >= endLength && std::strcmp(text + length - endLength, end) == 0;
}

void RemoveStateBefore(int folder, const char* from) {
    if (EndsWith(from, ".kivo-sync-host.json.new") && ++saves == RemoveAt()) {
        ::unlinkat(folder, ".kivo-sync-host.json", 0);
        ::unlinkat(folder, ".kivo-sync-host.journal", 0);
    }
}

template <class Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept {
    static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
    RemoveStateBefore(fromFolder, from);
    return next(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
              unsigned flags) noexcept {
    static const auto next =
        Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    RemoveStateBefore(fromFolder, from);
    return next(fromFolder, from, toFolder, to, flags);
}

}  // extern "C"
