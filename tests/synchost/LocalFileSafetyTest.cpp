// What stands here that a run must not take as it looks: links, names longer than the file
// system takes, and the modes of files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/synchost/EndToEndSyncFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testsupport::ChildResult;
using testsupport::EndToEndSync;
using testsupport::kProject;

using LocalFileSafety = EndToEndSync;

TEST_F(LocalFileSafety, ALinkIsNeitherFollowedNorSent) {
    ASSERT_EQ(Sync().exitCode, 0);
    const std::string secret = folder_.Write("secret.txt", "Not for the server.\n");
    const std::string project = destination_ + "/" + kProject;
    // A held document became a link, and a new one appeared.
    fs::remove(project + "/Plan.txt");
    fs::create_symlink(secret, project + "/Plan.txt");
    fs::create_symlink(secret, project + "/Linked.txt");
    service_.ClearRequests();

    const ChildResult pass = Sync();
    EXPECT_EQ(pass.exitCode, 1) << pass.out << pass.err;
    EXPECT_THAT(pass.out, HasSubstr("FAILED upload of "s + kProject +
                                    "/Linked.txt: 0x80004005 a symbolic link is not followed\n"));
    EXPECT_THAT(pass.out,
                HasSubstr("kept (a symbolic link, not followed) "s + kProject + "/Plan.txt\n"));
    for (const fakeservice::FakeServiceRequest& request : service_.Requests()) {
        EXPECT_EQ(request.body.find("Not for the server."), std::string::npos) << request.path;
        EXPECT_FALSE(request.path.ends_with("/Delete")) << request.path;
    }
    EXPECT_TRUE(service_.Model()->records.contains(demo_.documents[0]));
    EXPECT_TRUE(fs::is_symlink(project + "/Plan.txt"));
}

// A held document or folder that became a link is left as it is, each run, and is no failure.
TEST_F(LocalFileSafety, AHeldDocumentOrFolderThatBecameALinkIsKept) {
    ASSERT_EQ(Sync().exitCode, 0);
    const std::string project = destination_ + "/" + kProject;
    const std::string secret = folder_.Write("secret.txt", "Not for the server.\n");
    const std::string elsewhere = folder_.File("elsewhere");
    fs::create_directories(elsewhere);
    fs::remove(project + "/Plan.txt");
    fs::create_symlink(secret, project + "/Plan.txt");
    const std::string drafts = "/Drafts [PA-1 1]";
    fs::remove_all(project + drafts);
    fs::create_directory_symlink(elsewhere, project + drafts);
    for (int run = 1; run <= 2; ++run) {
        const ChildResult pass = Sync();
        EXPECT_EQ(pass.exitCode, 0) << pass.out << pass.err;
        for (const std::string name : {"/Plan.txt", drafts.c_str()}) {
            EXPECT_THAT(pass.out, HasSubstr("kept (a symbolic link, not followed) "s + kProject +
                                            name + "\n"));
        }
        EXPECT_THAT(pass.out, Not(HasSubstr("FAILED")));
    }
    EXPECT_THAT(testsupport::NamesIn(elsewhere), IsEmpty());
    EXPECT_EQ(testsupport::FileBytes(secret), "Not for the server.\n");
    EXPECT_TRUE(service_.Model()->records.contains(demo_.documents[0]));
}

// A link put where a download is being written, while it is: what stands outside is neither
// written, flushed nor changed in mode, and the document comes down next run.
TEST_F(LocalFileSafety, ALinkSwappedInDuringADownloadIsNotFollowed) {
    const std::string outside = folder_.Write("outside.txt", "Outside DEST.\n");
    ASSERT_EQ(::chmod(outside.c_str(), 0644), 0);
    service_.Fail("ReadDocument", fakeservice::FakeFailure{.delay = std::chrono::seconds(3)});
    {
        const auto run = StartSync();
        ASSERT_TRUE(AwaitRequests("ReadDocument", 1));
        // The file the download is written to, beside where the document lands.
        std::string written;
        for (int look = 0; look < 200 && written.empty(); ++look) {
            for (const auto& entry : fs::recursive_directory_iterator(destination_)) {
                if (entry.path().string().ends_with(".partial")) {
                    written = entry.path().string();
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(written.empty());
        fs::create_symlink(outside, written + ".swap");
        fs::rename(written + ".swap", written);
        const ChildResult pass = run->Wait();
        EXPECT_EQ(pass.exitCode, 1) << pass.out << pass.err;
        EXPECT_THAT(pass.out, HasSubstr("FAILED download of "));
    }
    EXPECT_EQ(testsupport::FileBytes(outside), "Outside DEST.\n");
    EXPECT_EQ(testsupport::PermissionsOf(outside), 0644u);
    const ChildResult again = Sync();
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_EQ(LocalTree(), SeedTree());
}

// A new document takes its mode from the umask, as any new file; a refreshed one keeps its own.
TEST_F(LocalFileSafety, NewDocumentsTakeTheUmaskAndARefreshKeepsTheMode) {
    const testsupport::ScopedUmask umask(027);
    ASSERT_EQ(Sync().exitCode, 0);
    const std::string project = destination_ + "/" + kProject;
    EXPECT_EQ(testsupport::PermissionsOf(project + "/Plan.txt"), 0640u);
    EXPECT_EQ(testsupport::PermissionsOf(project), 0750u);

    ASSERT_EQ(::chmod((project + "/Plan.txt").c_str(), 0604), 0);
    fakeservice::ReviseDemoDocument(*service_.Model(), demo_.documents[0], "Second revision\n");
    const ChildResult pass = Sync();
    ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    ASSERT_EQ(testsupport::FileBytes(project + "/Plan.txt"), "Second revision\n") << pass.out;
    EXPECT_EQ(testsupport::PermissionsOf(project + "/Plan.txt"), 0604u);
}

TEST_F(LocalFileSafety, ANameTooLongForTheFileSystemIsCutShort) {
    fakeservice::FakeDemo demo = demo_;
    // 300 characters of 2 bytes each.
    std::string title;
    for (int i = 0; i < 300; ++i) {
        title += "\xC3\xA9";
    }
    for (const char* content : {"first", "second"}) {
        fakeservice::AddDemoDocument(*service_.Model(), demo, demo.projectA, title, "txt", content);
    }
    ChildResult pass = Sync();
    ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    // Cut to the 255 bytes of a name, at a whole character, keeping the extension and number.
    const std::string in = std::string(kProject) + "/";
    const std::string cut = in + title.substr(0, 250) + ".txt";
    const std::string numbered = in + title.substr(0, 246) + " (2).txt";
    testsupport::Tree tree = LocalTree();
    ASSERT_TRUE(tree.contains(cut) && tree.contains(numbered)) << pass.out;
    EXPECT_THAT((std::vector<std::string>{tree[cut], tree[numbered]}),
                testing::UnorderedElementsAre("first", "second"));

    pass = Sync();
    ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    EXPECT_THAT(DownloadedPaths(pass.out), IsEmpty());
    EXPECT_EQ(LocalTree(), tree);
}

}  // namespace
