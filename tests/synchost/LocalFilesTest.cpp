/*
 * Exercises the local-file helpers: moving a finished download onto its final name, making and
 * clearing download files in a folder, and comparing two files' bytes. Each test works inside a
 * fresh temporary folder that the fixture holds.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "synchost/LocalFiles.h"
#include "tests/support/FileFixture.h"
#include "tests/support/TempDirectory.h"

namespace {

namespace fs = std::filesystem;

class LocalFilesTest : public testing::Test {
protected:
    testsupport::TempDirectory folder_;
};

TEST_F(LocalFilesTest, AFailedMoveTellsWhyAndLeavesNoTemporaryFile) {
    const std::string from = folder_.Write(".kivo-sync-host.download-x", "new");
    fs::create_directories(folder_.File("taken/inside"));
    std::string error;
    // The target is a folder with an entry in it, so the move fails. The error carries the
    // system's reason text, and the source download is gone afterwards.
    EXPECT_FALSE(synchost::MoveIntoPlace(from, folder_.File("taken"), error));
    EXPECT_EQ(error, "File exists");
    EXPECT_FALSE(fs::exists(from));

    // A failed move leaves nothing behind that would stop a later move to a free name.
    const std::string again = folder_.Write(".kivo-sync-host.download-y", "new");
    ASSERT_TRUE(synchost::MoveIntoPlace(again, folder_.File("a.txt"), error));
    EXPECT_EQ(testsupport::FileBytes(folder_.File("a.txt")), "new");
}

TEST_F(LocalFilesTest, DownloadFilesAreNewEachTimeAndLeftOnesAreRemoved) {
    std::string error;
    const std::string first = synchost::NewDownloadFile(folder_.Path(), error);
    const std::string second = synchost::NewDownloadFile(folder_.Path(), error);
    ASSERT_FALSE(first.empty()) << error;
    EXPECT_NE(first, second);
    folder_.Write("kept.txt", "k");
    // Removes both download files made above and keeps the ordinary file beside them.
    synchost::RemoveLeftDownloads(folder_.Path());
    EXPECT_EQ(testsupport::NamesIn(folder_.Path()), std::set<std::string>{"kept.txt"});
}

TEST_F(LocalFilesTest, SameBytesComparesRegularFilesOnly) {
    const std::string file = folder_.Write("a", "same bytes");
    folder_.Write("b", "same bytes");
    folder_.Write("c", "same bytez");
    folder_.Write("d", "same");
    ASSERT_EQ(::symlink(file.c_str(), folder_.File("link").c_str()), 0);
    // Only a regular file with equal bytes matches. A different last byte, a shorter prefix, a
    // link to "a" itself and a missing path all compare false.
    const struct {
        const char* other;
        bool same;
    } cases[] = {{"b", true}, {"c", false}, {"d", false}, {"link", false}, {"missing", false}};
    for (const auto& entry : cases) {
        EXPECT_EQ(synchost::SameBytes(file, folder_.File(entry.other)), entry.same) << entry.other;
    }
}

}  // namespace
