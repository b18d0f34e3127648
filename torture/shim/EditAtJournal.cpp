// Preloaded with KillAfterRename.cpp: edits a file here between the program's decision about
// it and its action. The program looks at a file (fstatat) to decide, and marks a removal in
// its journal before it acts; at the n-th journal line (LS_TORTURE_EDIT_AT_JOURNAL, from 1)
// that holds a removal mark, the file it looked at last, when still there, gets the bytes of
// LS_TORTURE_EDIT_BYTES appended, and LS_TORTURE_EDIT_LOG its path and then all its bytes.
// Only files inside LS_TORTURE_REMOVAL_ROOT, and not the host's own, are looked at.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

namespace {

std::mutex lock;
std::string lastLooked;  // the file here last looked at, in full
long marks = 0;

constexpr std::string_view kJournal = "/.kivo-sync-host.journal";
constexpr std::string_view kRemovalMark = "KIVOSyncHost.Removing";

std::string PathOf(int folder, const char* name) {
    if (name[0] == '/') {
        return name;
    }
    char target[4096];
    const std::string link =
        folder == AT_FDCWD ? "/proc/self/cwd" : "/proc/self/fd/" + std::to_string(folder);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) + "/" + name : "";
}

long EditAt() {
    static const long at = [] {
        const char* text = std::getenv("LS_TORTURE_EDIT_AT_JOURNAL");
        return text == nullptr ? 0L : std::atol(text);
    }();
    return at;
}

void Looked(int folder, const char* name, int result, const struct stat* status) {
    const char* root = std::getenv("LS_TORTURE_REMOVAL_ROOT");
    const char* slash = std::strrchr(name, '/');
    const char* leaf = slash == nullptr ? name : slash + 1;
    if (EditAt() == 0 || result != 0 || root == nullptr || !S_ISREG(status->st_mode) ||
        std::strncmp(leaf, ".kivo-sync-host", 15) == 0) {
        return;
    }
    std::string path = PathOf(folder, name);
    if (path.starts_with(std::string(root) + "/")) {
        std::lock_guard guard(lock);
        lastLooked = std::move(path);
    }
}

// Whether all of `bytes` went on the end of the file at `path`; a file gone since it was looked
// at is not made again.
bool Append(const std::string& path, std::string_view bytes) {
    const int file = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    const ssize_t written = ::write(file, bytes.data(), bytes.size());
    ::close(file);
    return written == static_cast<ssize_t>(bytes.size());
}

std::string Read(const std::string& path) {
    std::string bytes;
    const int file = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    char buffer[65536];
    for (ssize_t got; file >= 0 && (got = ::read(file, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (file >= 0) {
        ::close(file);
    }
    return bytes;
}

// A journal line about to be written: the edit, when it is the chosen removal mark.
void Journaled(int descriptor, const void* data, std::size_t size) {
    if (EditAt() == 0) {
        return;
    }
    const std::string_view text(static_cast<const char*>(data), size);
    if (text.find(kRemovalMark) == std::string_view::npos) {
        return;
    }
    if (!PathOf(descriptor, "").ends_with(std::string(kJournal) + "/")) {
        return;
    }
    std::lock_guard guard(lock);
    if (lastLooked.empty() || ++marks != EditAt()) {
        return;
    }
    const char* bytes = std::getenv("LS_TORTURE_EDIT_BYTES");
    const char* log = std::getenv("LS_TORTURE_EDIT_LOG");
    if (bytes == nullptr || log == nullptr) {
        return;
    }
    if (!Append(lastLooked, bytes)) {
        return;  // no edit: nothing to tell
    }
    const std::string entry = lastLooked + "\n" + Read(lastLooked);
    const int told = ::open(log, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (told >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(told, entry.data(), entry.size());
        ::close(told);
    }
}

template <class Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int fstatat(int folder, const char* name, struct stat* status, int flags) noexcept {
    static const auto next = Next<int (*)(int, const char*, struct stat*, int)>("fstatat");
    const int result = next(folder, name, status, flags);
    Looked(folder, name, result, status);
    return result;
}

ssize_t write(int descriptor, const void* data, size_t size) {
    static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
    Journaled(descriptor, data, size);
    return next(descriptor, data, size);
}

}  // extern "C"
