// What stands here that a run must not take as it looks: links, names longer than the file
// system takes, and the modes of files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/synchost/EndToEndSyncFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::HasSubstr;
using testing::IsEmpty;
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
    for (const char* name : {"/Plan.txt", "/Linked.txt"}) {
        EXPECT_THAT(pass.out, HasSubstr("FAILED upload of "s + kProject + name +
                                        ": 0x80004005 a symbolic link is not followed\n"));
    }
    for (const fakeservice::FakeServiceRequest& request : service_.Requests()) {
        EXPECT_EQ(request.body.find("Not for the server."), std::string::npos) << request.path;
        EXPECT_FALSE(request.path.ends_with("/Delete")) << request.path;
    }
    EXPECT_TRUE(service_.Model()->records.contains(demo_.documents[0]));
    EXPECT_TRUE(fs::is_symlink(project + "/Plan.txt"));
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
