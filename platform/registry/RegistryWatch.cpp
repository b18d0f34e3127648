#include "platform/registry/RegistryWatch.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/system/PosixFile.h"

namespace platform {

namespace {

constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                  IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                  IN_ONLYDIR;
// The watch of a folder is gone, or no longer where it was.
constexpr std::uint32_t kFolderGone = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

// Set in a child after fork: the watch's thread and events stay with the parent.
std::atomic<bool> forked{false};

void NoteForks() {
    static std::once_flag registered;
    std::call_once(registered, [] { ::pthread_atfork(nullptr, nullptr, [] { forked = true; }); });
}

struct WatchedFile {
    std::filesystem::path folder;
    std::string name;
    std::atomic<bool> changed{true};
    std::atomic<bool> watched{false};
    int descriptor = -1;  // the watch on `watching`
    std::filesystem::path watching;
};

}  // namespace

struct RegistryWatch::State {
    using Clock = std::chrono::steady_clock;

    PosixFile inotify;
    PosixFile wake;  // readable once the thread is to stop
    std::chrono::milliseconds period{};
    std::mutex lock;  // held while events are taken in and folders watched
    std::vector<std::unique_ptr<WatchedFile>> files;
    std::atomic<bool> everyTime{false};
    std::atomic<bool> stop{false};

    // Watches the file's folder, or the nearest folder above it; marks the file changed.
    void Watch(WatchedFile& file) {
        // Until the watch stands, a check looks at the file itself.
        file.watched = false;
        bool watching = false;
        if (file.folder.is_absolute()) {
            // A folder on the way that appears while the one above it is being watched would
            // go unnoticed: the walk is made again while a deeper folder appeared meanwhile
            // (a bounded number of times; the period's walk catches up with the rest).
            for (int walk = 0; walk < 16; ++walk) {
                watching = WatchNearestFolder(file);
                if (!watching || file.watching == file.folder ||
                    ::access(Below(file.watching, file.folder).c_str(), F_OK) != 0) {
                    break;
                }
            }
        }
        // What changed before the watch stood was not reported.
        file.changed = true;
        file.watched = watching;
    }

    // Watches the deepest folder that exists on the way to the file's folder; false when
    // none can be watched.
    bool WatchNearestFolder(WatchedFile& file) {
        for (std::filesystem::path folder = file.folder;; folder = folder.parent_path()) {
            const int descriptor =
                ::inotify_add_watch(inotify.Descriptor(), folder.c_str(), kEvents);
            if (descriptor >= 0) {
                file.descriptor = descriptor;
                file.watching = folder;
                return true;
            }
            if ((errno != ENOENT && errno != ENOTDIR) || folder == folder.root_path()) {
                return false;
            }
        }
    }

    // The folder one level below `above` on the way to `folder`.
    static std::filesystem::path Below(const std::filesystem::path& above,
                                       const std::filesystem::path& folder) {
        std::filesystem::path below = above;
        auto part = folder.begin();
        for (auto skipped = above.begin(); skipped != above.end(); ++skipped) {
            ++part;
        }
        return below / *part;
    }

    void Handle(const inotify_event& event) {
        for (const auto& file : files) {
            if ((event.mask & IN_Q_OVERFLOW) != 0) {
                file->changed = true;
            } else if (event.wd != file->descriptor) {
                continue;
            } else if ((event.mask & kFolderGone) != 0) {
                Watch(*file);
            } else if (file->watching != file->folder) {
                // A folder on the way to the file's folder may have appeared.
                if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0 && (event.mask & IN_ISDIR) != 0) {
                    Watch(*file);
                }
            } else if (event.len > 0 && file->name == event.name) {
                file->changed = true;
            }
        }
    }

    // Reads the events that are waiting, without blocking. Call under the lock.
    void TakeInEvents() {
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t count = ::read(inotify.Descriptor(), buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                return;
            }
            for (ssize_t at = 0; at < count;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                Handle(*event);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    // Takes in events as they come, and every period (however busy the folders) watches
    // every file again, which marks it as possibly changed; until `stop`.
    void Run() {
        Clock::time_point recheckAt = Clock::now() + period;
        while (!stop) {
            pollfd ready[] = {{inotify.Descriptor(), POLLIN, 0}, {wake.Descriptor(), POLLIN, 0}};
            const int count = ::poll(ready, 2, MillisecondsUntil(recheckAt));
            if (stop) {
                return;
            }
            const std::lock_guard guard(lock);
            if (count > 0 && (ready[0].revents & POLLIN) != 0) {
                TakeInEvents();
            }
            if (Clock::now() >= recheckAt) {
                for (const auto& file : files) {
                    Watch(*file);
                }
                recheckAt = Clock::now() + period;
            }
        }
    }

    // The poll time-out that ends at `when`: 0 when it has passed.
    static int MillisecondsUntil(Clock::time_point when) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
        return static_cast<int>(std::clamp<std::int64_t>(left, 0, INT_MAX));
    }
};

RegistryWatch::RegistryWatch(const std::vector<std::string>& paths,
                             std::chrono::milliseconds period)
    : state_(std::make_unique<State>()) {
    NoteForks();
    state_->period = period;
    state_->inotify = PosixFile(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    state_->wake = PosixFile(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    for (const std::string& path : paths) {
        auto file = std::make_unique<WatchedFile>();
        file->folder = std::filesystem::path(path).parent_path();
        file->name = std::filesystem::path(path).filename().string();
        state_->files.push_back(std::move(file));
    }
    if (!state_->inotify.IsOpen() || !state_->wake.IsOpen()) {
        // Without a thread that can be stopped the watch learns of nothing.
        state_->inotify = PosixFile();
        return;
    }
    const std::lock_guard guard(state_->lock);
    for (const auto& file : state_->files) {
        state_->Watch(*file);
    }
    try {
        thread_ = std::thread([state = state_.get()] { state->Run(); });
    } catch (const std::system_error&) {
        // Without its thread the watch learns of nothing: every check looks at the file.
        state_->inotify = PosixFile();
        for (const auto& file : state_->files) {
            file->watched = false;
        }
    }
}

RegistryWatch::~RegistryWatch() {
    if (!thread_.joinable()) {
        return;
    }
    if (forked) {
        // The thread stayed with the parent.
        thread_.detach();
        return;
    }
    state_->stop = true;
    const std::uint64_t one = 1;
    while (::write(state_->wake.Descriptor(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
}

bool RegistryWatch::MayHaveChanged(std::size_t index) {
    WatchedFile& file = *state_->files[index];
    if (forked || state_->everyTime || !file.watched) {
        return true;
    }
    return file.changed.exchange(false);
}

void RegistryWatch::TakeInEvents() {
    if (forked || !state_->inotify.IsOpen()) {
        return;
    }
    const std::lock_guard guard(state_->lock);
    state_->TakeInEvents();
}

void RegistryWatch::CheckEveryTime(bool everyTime) {
    state_->everyTime = everyTime;
}

}  // namespace platform
