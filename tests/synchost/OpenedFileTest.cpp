// Reads of local files: only a regular file is opened, never through a link, and two files are
// compared by their bytes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "synchost/OpenedFile.h"
#include "tests/support/TempDirectory.h"

namespace {

TEST(OpenedFile, SameBytesComparesRegularFilesOnly) {
    testsupport::TempDirectory folder;
    const std::string file = folder.Write("a", "same bytes");
    folder.Write("b", "same bytes");
    folder.Write("c", "same bytez");
    folder.Write("d", "same");
    ASSERT_EQ(::symlink(file.c_str(), folder.File("link").c_str()), 0);
    const struct {
        const char* other;
        bool same;
    } cases[] = {{"b", true}, {"c", false}, {"d", false}, {"link", false}, {"missing", false}};
    std::string error;
    const synchost::OpenedFile opened = synchost::OpenedFile::Open(AT_FDCWD, file, error);
    for (const auto& entry : cases) {
        EXPECT_EQ(synchost::SameBytes(opened, synchost::OpenedFile::Open(
                                                  AT_FDCWD, folder.File(entry.other), error)),
                  entry.same)
            << entry.other;
    }
}

}  // namespace
