#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fakeservice/FakeServiceReplies.h"
#include "platform/text/CodePage.h"
#include "tests/support/FakeClock.h"
#include "tests/support/HprmFilterTest.h"
#include "tests/support/NegotiateAcceptor.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestKdc.h"
#include "tests/support/TestPropertyMap.h"

namespace {

using fakeservice::FakeFailure;
using fakeservice::ScriptedHttpReply;
using testsupport::HprmFilterTest;
using testsupport::TestPropertyMap;
namespace fs = std::filesystem;

constexpr const char* kSite = "KIVOHPRMSyncFilterImpl::CopyFileToLocal";

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A document with every byte value, longer than one block of the transfer.
std::string BinaryDocument(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 31) % 256);
    }
    return bytes;
}

class DownloadTest : public HprmFilterTest {
protected:
    DownloadTest() {
        // Temporary files go to a folder of the test's own, so that none can be left unseen.
        setenv("TMPDIR", temporary_.Path().c_str(), 1);
        auto model = service_.Model();
        sample_ = fakeservice::SeedSample(*model);
        model->records[sample_.document].document = BinaryDocument(300'000);
    }
    ~DownloadTest() override { unsetenv("TMPDIR"); }

    HRESULT Download(const CStdStr& location, ILSPropertyMap* item) {
        return Filter().CopyFileToLocal(location, Path(), item, u"Budget.docx");
    }
    CStdStr Path() const { return CStdStr(folder_.WideFile("Budget.docx")); }
    CStdStr Document() const { return CStdStr(std::to_string(sample_.document)); }
    CStdStr Folder() const { return CStdStr(std::to_string(sample_.folder)); }
    bool TemporaryFolderIsEmpty() const { return std::filesystem::is_empty(temporary_.Path()); }
    // The names in the local folder.
    std::vector<std::string> LocalNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_.Path())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    // Lists record `uri` as the folder's one item, with its "RecordIsElectronic" as the
    // listing gives it.
    void ListItem(std::int64_t uri, const char16_t* isElectronic) {
        Filter()._itemLocations.push_back(CStdStr(std::to_string(uri)));
        Filter().SetItemProperty(0, u"HPRM-RecordIsElectronic", isElectronic);
    }

    testsupport::TempDirectory folder_;
    testsupport::TempDirectory temporary_;
    fakeservice::FakeSample sample_;
    TestPropertyMap* item_ = TestPropertyMap::Create();
    ILSPropertyMapPtr itemHolder_{item_, false};
};

TEST_F(DownloadTest, TheDocumentArrivesExactly) {
    EXPECT_EQ(Download(Document(), item_), S_OK);
    EXPECT_EQ(ReadFile(folder_.File("Budget.docx")), BinaryDocument(300'000));
    EXPECT_TRUE(item_->Calls().empty());
    const auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target,
              "/HPRMServiceAPI/Record/" + std::to_string(sample_.document) + "/file/document");
    EXPECT_GT(sample_.document, 4294967296LL);
    EXPECT_NE(std::find(informer_->Calls().begin(), informer_->Calls().end(),
                        "ReportDownloadProgress Budget.docx 0 300000"),
              informer_->Calls().end());
}

// A record without a document leaves an empty file, whatever the file held before.
TEST_F(DownloadTest, ARecordWithoutADocumentGivesAnEmptyFile) {
    folder_.Write("Budget.docx", "an older copy");
    EXPECT_EQ(Download(Folder(), item_), S_OK);
    EXPECT_TRUE(std::filesystem::exists(folder_.File("Budget.docx")));
    EXPECT_EQ(ReadFile(folder_.File("Budget.docx")), "");
    EXPECT_TRUE(item_->Calls().empty());
}

// The download is written beside the local file and replaces it only when whole: what fails
// leaves the older copy as it was, and nothing beside it.
TEST_F(DownloadTest, AFailedDownloadLeavesTheOlderCopy) {
    const struct {
        const char* name;
        FakeFailure failure;
        std::string message;  // a part of the item's message
    } cases[] = {
        {"cut short", FakeFailure{.ending = ScriptedHttpReply::Ending::CloseMidBody}, ""},
        {"server error", FakeFailure{.status = 500, .body = "broken"}, "(500)"},
        {"not found, the record has a document", FakeFailure{.status = 404}, "(404)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder_.Write("Budget.docx", "an older copy");
        service_.Fail("ReadDocument", c.failure);
        TestPropertyMap* item = TestPropertyMap::Create();
        ILSPropertyMapPtr holder(item, false);
        EXPECT_EQ(Download(Document(), item), E_FAIL);
        EXPECT_EQ(ReadFile(folder_.File("Budget.docx")), "an older copy");
        EXPECT_EQ(LocalNames(), std::vector<std::string>{"Budget.docx"});
        EXPECT_EQ(item->Str(u"Quellix.SyncIssueType"), u"ERRORSUCCESS");
        EXPECT_NE(platform::Utf16ToUtf8(item->Str(u"Quellix.SyncIssueMessage").value_or(u""))
                      .find(c.message),
                  std::string::npos);
    }
}

// Only a status by which the service refuses the read for good marks the item so; the service's
// own error that may pass (its JSON with a 500) is marked apart, which the host takes for a
// refusal when the next read meets it too. Any other failure (a proxy's error, a time-out, a
// connection cut) marks nothing, and the host tries the read again.
TEST_F(DownloadTest, ARefusedReadIsMarkedAndTheServicesErrorApart) {
    const auto serviceError = [](int status, const char* message) {
        return FakeFailure{
            .status = status,
            .body = fakeservice::JsonText(fakeservice::JsonError("ApplicationException", message)),
            .contentType = "application/json; charset=utf-8"};
    };
    const struct {
        const char* name;
        FakeFailure failure;
        bool refused;
        bool serviceError;
    } cases[] = {
        {"access denied", serviceError(403, "Access denied."), true, false},
        {"not found, the record has a document", FakeFailure{.status = 404}, true, false},
        {"the service's own 500", serviceError(500, "The record cannot be read"), false, true},
        {"a proxy's error", fakeservice::ProxyPage(500), false, false},
        {"a gateway's error", fakeservice::ProxyPage(502), false, false},
        {"a time-out", FakeFailure{.status = 408}, false, false},
        {"cut short", FakeFailure{.ending = ScriptedHttpReply::Ending::CloseMidBody}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service_.Fail("ReadDocument", c.failure);
        TestPropertyMap* item = TestPropertyMap::Create();
        ILSPropertyMapPtr holder(item, false);
        EXPECT_EQ(Download(Document(), item), E_FAIL);
        EXPECT_EQ(item->Bool(u"KIVO.ReadRefused").value_or(0) != 0, c.refused);
        EXPECT_EQ(item->Bool(u"KIVO.ReadServiceError").value_or(0) != 0, c.serviceError);
    }
}

TEST_F(DownloadTest, AWholeDownloadReplacesTheCopyAndKeepsItsPermissions) {
    const std::string path = folder_.Write("Budget.docx", "an older copy");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Download(Document(), item_), S_OK);
    EXPECT_EQ(ReadFile(path), BinaryDocument(300'000));
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(LocalNames(), std::vector<std::string>{"Budget.docx"});
}

// A download tried again after a busy server's wait writes only the file it made: a hard link
// put at that file's name during the wait leads nowhere, and the file it leads to keeps its
// bytes (the download is then not put in place).
TEST_F(DownloadTest, ARetriedDownloadWritesOnlyItsOwnFile) {
    const struct {
        const char* name;
        bool linkDuringTheWait;
        HRESULT hr;
        std::string local;
    } cases[] = {
        {"nothing in the way", false, S_OK, BinaryDocument(300'000)},
        {"a hard link at its name", true, E_FAIL, "an older copy"},
    };
    testsupport::FakeClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDirectory outside;
        const std::string kept = outside.Write("kept", "outside bytes");
        folder_.Write("Budget.docx", "an older copy");
        service_.Fail("ReadDocument", FakeFailure{.status = 503, .retryAfterSeconds = 1});
        bool linked = false;
        informer_->OnQuestion([&] {
            const auto& calls = informer_->Calls();
            if (!c.linkDuringTheWait || linked ||
                std::find(calls.begin(), calls.end(), "BeginDelay 1000") == calls.end()) {
                return;
            }
            for (const auto& entry : fs::directory_iterator(folder_.Path())) {
                if (entry.path().extension() == ".partial") {
                    fs::remove(entry.path());
                    fs::create_hard_link(kept, entry.path());
                    linked = true;
                }
            }
        });
        const size_t before = RequestsTo("ReadDocument").size();
        EXPECT_EQ(Download(Document(), item_), c.hr);
        EXPECT_EQ(RequestsTo("ReadDocument").size(), before + 2);
        EXPECT_EQ(linked, c.linkDuringTheWait);
        EXPECT_TRUE(ReadFile(kept) == "outside bytes") << "the file outside was written";
        EXPECT_EQ(fs::hard_link_count(kept), 1u);
        EXPECT_TRUE(ReadFile(folder_.File("Budget.docx")) == c.local);
        EXPECT_EQ(LocalNames(), std::vector<std::string>{"Budget.docx"});
        informer_->OnQuestion({});
    }
}

TEST_F(DownloadTest, AnEmptyLocalPathIsRefusedBeforeAnyRequest) {
    EXPECT_EQ(Filter().CopyFileToLocal(Document(), CStdStr(), item_, u"Budget.docx"), E_INVALIDARG);
    EXPECT_TRUE(service_.Requests().empty());
    EXPECT_TRUE(TemporaryFolderIsEmpty());
    EXPECT_TRUE(item_->Calls().empty());
}

// A 404 empties the local copy only for a record without a document: as the listing says, or,
// for a record that is not listed, as a read of the record says.
TEST_F(DownloadTest, A404EmptiesTheCopyOnlyForARecordWithoutADocument) {
    const struct {
        const char* name;
        const char16_t* listed;  // the listing's "RecordIsElectronic"; null: not listed
        bool hasDocument;        // on the server
        std::optional<FakeFailure> read;
        HRESULT hr;
        size_t reads;
    } cases[] = {
        {"listed without", u"0", true, std::nullopt, S_OK, 0},
        {"listed with", u"1", false, std::nullopt, E_FAIL, 0},
        {"not listed, read without", nullptr, false, std::nullopt, S_OK, 1},
        {"not listed, read with", nullptr, true, std::nullopt, E_FAIL, 1},
        {"listing without the property", u"", false, std::nullopt, S_OK, 1},
        {"the read fails", nullptr, false, FakeFailure{.status = 500}, E_FAIL, 1},
        {"the read finds no record", nullptr, false,
         FakeFailure{.status = 200, .body = R"({"Results":[]})"}, E_FAIL, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder_.Write("Budget.docx", "an older copy");
        Filter()._itemLocations.clear();
        Filter()._itemProperties.clear();
        if (c.listed != nullptr) {
            ListItem(sample_.document, c.listed);
        }
        {
            auto model = service_.Model();
            auto& document = model->records[sample_.document].document;
            document = c.hasDocument ? std::optional<std::string>("bytes") : std::nullopt;
        }
        service_.Fail("ReadDocument", FakeFailure{.status = 404});
        if (c.read) {
            service_.Fail("ReadObject", *c.read);
        }
        service_.ClearRequests();
        TestPropertyMap* item = TestPropertyMap::Create();
        ILSPropertyMapPtr holder(item, false);
        EXPECT_EQ(Download(Document(), item), c.hr);
        EXPECT_EQ(ReadFile(folder_.File("Budget.docx")), c.hr == S_OK ? "" : "an older copy");
        EXPECT_EQ(RequestsTo("ReadObject").size(), c.reads);
        EXPECT_EQ(item->Calls().empty(), c.hr == S_OK);
        EXPECT_EQ(LocalNames(), std::vector<std::string>{"Budget.docx"});
    }
}

// A server that asks for Negotiate: the transfer answers the challenge with the user's ticket
// and the signed-in reply is the document.
TEST_F(DownloadTest, AServerThatAsksForNegotiateGetsTheUsersTicket) {
    testsupport::TempDirectory realm;
    testsupport::TestKdc kdc(realm.Path());
    kdc.SignIn();
    fakeservice::LoopbackHttpServer server;
    server.SetHandler([](const fakeservice::RecordedHttpRequest& request) {
        return testsupport::SignedInOrChallenged(request, [](const std::string&) {
            return ScriptedHttpReply{.body = BinaryDocument(300'000)};
        });
    });
    // Reached as "localhost", the name of the service key.
    Filter()._serviceUrl = CStdStr("http://localhost:" + std::to_string(server.Port()) + "/api");
    EXPECT_EQ(Download(Document(), item_), S_OK);
    EXPECT_EQ(ReadFile(folder_.File("Budget.docx")), BinaryDocument(300'000));
    EXPECT_TRUE(item_->Calls().empty());
    const auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].target, "/api/Record/" + std::to_string(sample_.document) + "/file/document");
    EXPECT_TRUE(seen[1].Header("Authorization").starts_with("Negotiate "));
}

TEST_F(DownloadTest, FailuresMarkTheItemAndAnswerEFail) {
    const struct {
        const char* name;
        std::optional<FakeFailure> failure;
        CStdStr location;
        std::string message;  // a part of the item's message
        bool guardLine;       // the guard's error line is written
    } cases[] = {
        {"server error", FakeFailure{.status = 500, .body = "broken"}, Document(), "(500)", false},
        {"not a uri", std::nullopt, u"12; DROP", "", true},
        {"shutdown", FakeFailure{.delay = std::chrono::seconds(30)}, Document(), "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service_.ClearRequests();
        if (c.failure) {
            service_.Fail("ReadDocument", *c.failure);
        }
        informer_->ShutdownAfter(c.failure && c.failure->delay.count() > 0 ? 2 : -1);
        TestPropertyMap* item = TestPropertyMap::Create();
        ILSPropertyMapPtr holder(item, false);
        testsupport::LogCapture log;
        EXPECT_EQ(Download(c.location, item), E_FAIL);
        ASSERT_EQ(item->Calls().size(), 2u);
        EXPECT_EQ(item->Calls()[0], "put_ItemStr Quellix.SyncIssueType=ERRORSUCCESS");
        const std::u16string message = item->Str(u"Quellix.SyncIssueMessage").value_or(u"");
        EXPECT_FALSE(message.empty());
        EXPECT_NE(platform::Utf16ToUtf8(message).find(c.message), std::string::npos);
        EXPECT_EQ(log.Contains(std::string(kSite) + ": Caught"), c.guardLine);
        if (c.location == u"12; DROP") {
            EXPECT_TRUE(service_.Requests().empty()) << "a location that is no uri is not sent";
        }

        // Without an item map the same failure marks nothing.
        if (c.failure) {
            service_.Fail("ReadDocument", *c.failure);
        }
        EXPECT_EQ(Download(c.location, nullptr), E_FAIL);
    }
}

TEST_F(DownloadTest, ADocumentPastTheDownloadLimitIsNamedOnTheItem) {
    WriteSettings({"\"MaxFileSizeToDownloadMb\"=dword:00000001"});
    service_.Model()->records[sample_.document].document = BinaryDocument((1 << 20) + 1);
    EXPECT_EQ(Download(Document(), item_), E_FAIL);
    EXPECT_EQ(item_->Str(u"Quellix.SyncIssueType"), u"ERRORSUCCESS");
    EXPECT_EQ(item_->Str(u"Quellix.SyncIssueMessage"),
              u"The document is larger than the download limit (1 MB).");
    EXPECT_TRUE(log_.Contains(std::string(kSite) + ": Caught std::exception"));

    // The engine leaves the part it wrote; the hash's temporary file goes all the same.
    CStdStr hash = u"unchanged";
    EXPECT_EQ(Filter().GetRemoteFileHash(Document(), hash, nullptr), E_FAIL);
    EXPECT_EQ(hash, u"unchanged");
    EXPECT_TRUE(TemporaryFolderIsEmpty());
}

TEST_F(DownloadTest, ARemoteHashIsThatOfTheDocumentAndLeavesNoFile) {
    folder_.Write("copy", BinaryDocument(300'000));
    CStdStr expected;
    ASSERT_EQ(Filter().GetHashForLocalFile(CStdStr(folder_.WideFile("copy")), expected), S_OK);

    CStdStr hash;
    EXPECT_EQ(Filter().GetRemoteFileHash(Document(), hash, nullptr), S_OK);
    EXPECT_EQ(hash, expected);
    EXPECT_TRUE(TemporaryFolderIsEmpty());

    EXPECT_EQ(Filter().GetRemoteFileHash(Folder(), hash, nullptr), S_OK);
    EXPECT_EQ(hash, testsupport::TestHprmFilter::HashOfNoData);
    EXPECT_TRUE(TemporaryFolderIsEmpty());
}

TEST_F(DownloadTest, AFailedRemoteHashPassesItsFailureOnAndLeavesNoFile) {
    service_.Fail("ReadDocument", FakeFailure{.status = 500});
    CStdStr hash = u"unchanged";
    EXPECT_EQ(Filter().GetRemoteFileHash(Document(), hash, nullptr), E_FAIL);
    EXPECT_EQ(hash, u"unchanged");
    EXPECT_TRUE(TemporaryFolderIsEmpty());
}

// The download succeeds, the hash is stopped by a shutdown: no hash of no data is given.
class HashStoppingFilter : public testsupport::TestHprmFilter {
public:
    testsupport::TestShutdownInformer* informer = nullptr;

    HRESULT GetHashForDownloadedFile(const CStdStr& localPath, CStdStr& hash) override {
        informer->ShutdownAfter(0);
        return TestHprmFilter::GetHashForDownloadedFile(localPath, hash);
    }
};

TEST_F(DownloadTest, AHashStoppedByShutdownIsPassedOn) {
    using Object = testsupport::HprmObjectOf<HashStoppingFilter>;
    Object* object = Object::Create();
    ILSSyncFilter2Ptr holder(object, false);
    object->informer = informer_;
    object->put_pShutdownInformer(informer_);
    object->_serviceUrl = CStdStr(service_.BaseUrl());
    CStdStr hash = u"unchanged";
    EXPECT_EQ(object->GetRemoteFileHash(Document(), hash, nullptr), E_ABORT);
    EXPECT_EQ(hash, u"unchanged");
    EXPECT_TRUE(TemporaryFolderIsEmpty());
}

}  // namespace
