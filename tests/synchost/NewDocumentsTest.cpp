// New local files go up as a host sends them: with the record type that the filter's field set
// gives a new document of their folder, and not at all into a folder that takes none.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>

#include "fakeservice/FakeServiceReplies.h"
#include "tests/synchost/EndToEndSyncFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::HasSubstr;
using testsupport::ChildResult;
using testsupport::EndToEndSync;
using testsupport::kProject;

using NewDocuments = EndToEndSync;

TEST_F(NewDocuments, ANewFileTakesTheDefaultDocumentTypeOfItsFolder) {
    std::int64_t memo = 0;
    {
        // "Document" may not be filed below "Project A" (level 1): its level is 2.
        auto model = service_.Model();
        model->recordTypes.at(demo_.documentType).containerLevel = 2;
        memo = model->AddRecordType({.name = "Memo"}).uri;
    }
    ASSERT_EQ(Sync().exitCode, 0);
    const std::string note = "A note.\n";
    testsupport::WriteFileBytes(destination_ + "/" + kProject + "/Note.txt", note);
    service_.ClearRequests();

    const ChildResult pass = Sync();
    ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    EXPECT_THAT(pass.out, HasSubstr("uploaded new "s + kProject + "/Note.txt"));
    const auto posts = RequestsTo("POST", "/Record");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_THAT(posts[0].body,
                HasSubstr("name=\"RecordRecordType\"\r\n\r\n" + std::to_string(memo) + "\r\n"));
    auto model = service_.Model();
    const auto made = std::find_if(model->records.begin(), model->records.end(),
                                   [](const auto& entry) { return entry.second.title == "Note"; });
    ASSERT_NE(made, model->records.end());
    EXPECT_EQ(made->second.recordType, memo);
    EXPECT_EQ(made->second.container, demo_.projectA);
    EXPECT_EQ(made->second.document, note);
}

TEST_F(NewDocuments, AFolderThatTakesNoDocumentGetsNone) {
    // No document record type may be filed below "Project A" (level 1).
    service_.Model()->recordTypes.at(demo_.documentType).containerLevel = 1;
    ASSERT_EQ(Sync().exitCode, 0);
    testsupport::WriteFileBytes(destination_ + "/Top.txt", "t");
    testsupport::WriteFileBytes(destination_ + "/Demo/Filed.txt", "f");
    testsupport::WriteFileBytes(destination_ + "/" + kProject + "/Note.txt", "n");
    service_.ClearRequests();

    const ChildResult pass = Sync();
    EXPECT_EQ(pass.exitCode, 1) << pass.out << pass.err;
    // The classifications are marked as taking no documents.
    EXPECT_THAT(pass.out, HasSubstr("FAILED upload of Top.txt: 0x80004005 not sendable: the "
                                    "folder takes no documents\n"));
    EXPECT_THAT(pass.out, HasSubstr("FAILED upload of Demo/Filed.txt: 0x80004005 not sendable: "
                                    "the folder takes no documents\n"));
    EXPECT_THAT(pass.out, HasSubstr("FAILED upload of "s + kProject +
                                    "/Note.txt: 0x8007139F not sendable: the folder takes no "
                                    "document record type\n"));
    EXPECT_THAT(RequestsTo("POST", "/Record"), testing::IsEmpty());
    EXPECT_TRUE(fs::exists(destination_ + "/" + kProject + "/Note.txt"));
}

// Folders are not made on the server: one made here stays as it is, with what it holds, and
// each run says so.
TEST_F(NewDocuments, AFolderMadeHereIsKeptAndToldOf) {
    ASSERT_EQ(Sync().exitCode, 0);
    const std::string mine = std::string(kProject) + "/Mine";
    fs::create_directory(destination_ + "/" + mine);
    testsupport::WriteFileBytes(destination_ + "/" + mine + "/Inside.txt", "i");
    service_.ClearRequests();

    for (int run = 1; run <= 2; ++run) {
        const ChildResult pass = Sync();
        EXPECT_EQ(pass.exitCode, 0) << pass.out << pass.err;
        EXPECT_THAT(pass.out, HasSubstr("kept (not a folder of the server's: neither it nor what "
                                        "it holds is sent) " +
                                        mine + "\n"));
    }
    EXPECT_THAT(RequestsTo("POST", "/Record"), testing::IsEmpty());
    EXPECT_EQ(testsupport::FileBytes(destination_ + "/" + mine + "/Inside.txt"), "i");
}

// The service made the new record, then answered 503 with its own error and no Retry-After:
// the upload is not sent again in that run (a second record), and the next run takes the
// record up by its sending mark.
TEST_F(NewDocuments, ANewRecordAnswered503AfterItWasMadeIsMadeOnce) {
    ASSERT_EQ(Sync().exitCode, 0);
    const std::string path = std::string(kProject) + "/Busy.txt";
    testsupport::WriteFileBytes(destination_ + "/" + path, "busy\n");
    std::atomic<bool> answered = false;
    service_.SetRequestHook(
        {.after = [&](const fakeservice::FakeServiceRequest& request, fakeservice::FakeModel&,
                      fakeservice::ScriptedHttpReply& reply) {
            if (request.endpoint != "PostRecord" ||
                request.body.find("filename=") == std::string::npos || answered.exchange(true)) {
                return;
            }
            reply = fakeservice::FailureReply(
                fakeservice::FakeFailure{.status = 503,
                                         .body = fakeservice::JsonText(fakeservice::JsonError(
                                             "ApplicationException", "An unexpected error")),
                                         .contentType = "application/json; charset=utf-8"});
        }});
    const ChildResult busy = Sync();
    service_.SetRequestHook({});
    ASSERT_TRUE(answered);
    EXPECT_EQ(busy.exitCode, 1) << busy.out << busy.err;
    const auto records = [&] {
        auto model = service_.Model();
        return std::count_if(model->records.begin(), model->records.end(),
                             [](const auto& entry) { return entry.second.document == "busy\n"; });
    };
    EXPECT_EQ(records(), 1) << busy.out;

    const ChildResult next = Sync();
    EXPECT_EQ(next.exitCode, 0) << next.out << next.err;
    EXPECT_THAT(next.out, testing::Not(HasSubstr("uploaded new " + path)));
    EXPECT_EQ(records(), 1) << next.out;
    EXPECT_EQ(testsupport::FileBytes(destination_ + "/" + path), "busy\n");
}

}  // namespace
