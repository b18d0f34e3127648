/*
 * Tests RegistryWatch, which answers for each watched file, by index, whether it may have changed
 * since the last ask. A true answer is given once for a change and then turns false until
 * something new is noticed, and the first ask on a new watch is true. Events reach the watch
 * either through TakeInEvents or through its own thread, and a period forces a fresh look even
 * when no event comes. Other tests check that the thread and descriptors end with the watch, and
 * that an unwatchable path or CheckEveryTime makes every ask true.
 */
#include "platform/registry/RegistryWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/TempDirectory.h"
#include "tests/support/TempRegistry.h"

namespace {

using namespace std::chrono_literals;
using platform::RegistryWatch;
using testsupport::TempRegistry;

// A period that never passes within a test.
constexpr auto kNever = std::chrono::hours(24);

// Whether the watch says, within ten seconds, that file 0 may have changed.
bool NoticedSoon(RegistryWatch& watch) {
    // Polls every millisecond for up to ten seconds rather than waiting once, so a slow background
    // thread still passes while a missing notice fails in bounded time.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (watch.MayHaveChanged(0)) {
            return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

class RegistryWatchTest : public ::testing::Test {
protected:
    testsupport::TempDirectory folder_;
    // The file lies under two folders that do not exist yet, so a watch can be made before its
    // folders are.
    const std::string file_ = folder_.File("a/b/root.reg");
};

TEST_F(RegistryWatchTest, NoticesEachChangeOfTheFileAndNothingElse) {
    RegistryWatch watch({file_, folder_.File("other.reg")}, kNever);
    // A new watch says the file may have changed once and then clears that answer, so each step
    // below starts from false.
    EXPECT_TRUE(watch.MayHaveChanged(0));
    EXPECT_FALSE(watch.MayHaveChanged(0));
    // Each step makes one change on disk and says whether file 0 should be reported; writes to
    // other files of its folder, or to the second watched file, must not count.
    const struct {
        const char* what;
        std::function<void()> change;
        bool noticed;
    } steps[] = {
        {"nothing", [] {}, false},
        {"its folder made", [&] { std::filesystem::create_directories(folder_.File("a/b")); },
         true},
        {"the file written", [&] { TempRegistry::WriteFile(file_, "1"); }, true},
        {"another file of its folder written", [&] { folder_.Write("a/b/x.reg", "x"); }, false},
        {"the other file written", [&] { folder_.Write("other.reg", "x"); }, false},
        {"the file written in place", [&] { std::ofstream(file_, std::ios::app) << "2"; }, true},
        {"the file removed", [&] { std::filesystem::remove(file_); }, true},
        {"its folder removed and made again with the file",
         [&] {
             // Removing the whole a/ tree and building it again checks that the watch still
             // follows the file after the folders it watched were gone.
             std::filesystem::remove_all(folder_.File("a"));
             TempRegistry::WriteFile(file_, "3");
         },
         true},
        {"the file written again", [&] { TempRegistry::WriteFile(file_, "4"); }, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Pulls in pending events on this thread, so the answer does not depend on when the
        // watch's own thread runs.
        watch.TakeInEvents();
        EXPECT_EQ(watch.MayHaveChanged(0), step.noticed);
        // A change is reported once, so asking again at once must give false.
        EXPECT_FALSE(watch.MayHaveChanged(0));
    }
    // The steps only cleared file 0's answers, so file 1's first ask is still true.
    EXPECT_TRUE(watch.MayHaveChanged(1));
}

TEST_F(RegistryWatchTest, ItsThreadNoticesAChangeByItself) {
    std::filesystem::create_directories(folder_.File("a/b"));
    RegistryWatch watch({file_}, kNever);
    EXPECT_TRUE(watch.MayHaveChanged(0));
    // Without TakeInEvents, only the watch's own thread can pass this change on.
    folder_.Write("a/b/root.reg", "1");
    EXPECT_TRUE(NoticedSoon(watch));
}

TEST_F(RegistryWatchTest, EveryPeriodTheFileMayHaveChanged) {
    std::filesystem::create_directories(folder_.File("a/b"));
    // With a 20 ms period the file is reported again though nothing is written.
    RegistryWatch watch({file_}, 20ms);
    EXPECT_TRUE(watch.MayHaveChanged(0));
    EXPECT_TRUE(NoticedSoon(watch));
}

// The periodic look does not wait for a quiet moment: a file behind a symbolic link, whose
// changes reach no watch, is looked at again while its folder stays busy.
TEST_F(RegistryWatchTest, EveryPeriodEvenInABusyFolder) {
    std::filesystem::create_directories(folder_.File("a/b"));
    const std::string target = folder_.Write("elsewhere.reg", "1");
    // file_ becomes a link to elsewhere.reg, so writing the target changes what file_ reads
    // without any event in a/b.
    std::filesystem::create_symlink(target, file_);
    RegistryWatch watch({file_}, 200ms);
    EXPECT_TRUE(watch.MayHaveChanged(0));
    // Two writers keep the folder busy without a pause.
    std::atomic<bool> busy = true;
    const auto write = [&](const std::string& name) {
        for (int i = 0; busy; ++i) {
            std::ofstream(folder_.File("a/b/" + name)) << i;
        }
    };
    std::thread first(write, "busy1.tmp");
    std::thread second(write, "busy2.tmp");
    // Clears the first answer, so only a later look can make NoticedSoon true.
    watch.MayHaveChanged(0);
    folder_.Write("elsewhere.reg", "2");
    const bool noticed = NoticedSoon(watch);
    // The writers stop only after the wait, so the folder stays busy throughout; both are joined
    // before the check so neither outlives the test.
    busy = false;
    first.join();
    second.join();
    EXPECT_TRUE(noticed);
}

// The number of threads of this process.
std::size_t ThreadCount() {
    std::size_t count = 0;
    // Each entry under /proc/self/task is one thread of this process.
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

// The descriptors open in this process.
std::size_t DescriptorCount() {
    std::size_t count = 0;
    // Each entry under /proc/self/fd is one descriptor open in this process.
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// A watch goes with everything it started: nothing of it runs on, nor stays open, after it.
TEST_F(RegistryWatchTest, EndsItsThreadAndClosesItsDescriptors) {
    std::filesystem::create_directories(folder_.File("a/b"));
    // The baselines are taken after the folders exist and before the watch, so they hold nothing
    // of it.
    const std::size_t threads = ThreadCount();
    const std::size_t descriptors = DescriptorCount();
    {
        RegistryWatch watch({file_}, kNever);
        EXPECT_GT(ThreadCount(), threads);
        EXPECT_GT(DescriptorCount(), descriptors);
    }
    // Equal counts after the block mean the destructor ended its thread and closed what it opened.
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(DescriptorCount(), descriptors);
}

TEST_F(RegistryWatchTest, WhatCannotBeWatchedIsCheckedEveryTime) {
    // A relative path cannot be watched, so index 0 answers true on every ask.
    RegistryWatch watch({"relative/root.reg", file_}, kNever);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(watch.MayHaveChanged(0));
    }
    // Uses up file 1's first true, so the next answers come only from CheckEveryTime.
    watch.MayHaveChanged(1);
    watch.CheckEveryTime(true);
    EXPECT_TRUE(watch.MayHaveChanged(1));
    EXPECT_TRUE(watch.MayHaveChanged(1));
    watch.CheckEveryTime(false);
    // With CheckEveryTime off and nothing changed, file 1 goes back to false.
    EXPECT_FALSE(watch.MayHaveChanged(1));
}

}  // namespace
