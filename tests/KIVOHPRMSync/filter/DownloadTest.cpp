#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/text/CodePage.h"
#include "tests/support/HprmFilterTest.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestPropertyMap.h"

namespace {

using testsupport::FakeFailure;
using testsupport::HprmFilterTest;
using testsupport::TestPropertyMap;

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
        sample_ = testsupport::SeedSample(*model);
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

    testsupport::TempDirectory folder_;
    testsupport::TempDirectory temporary_;
    testsupport::FakeSample sample_;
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
    EXPECT_EQ(Filter().GetRemoteFileHash(Document(), hash), E_FAIL);
    EXPECT_EQ(hash, u"unchanged");
    EXPECT_TRUE(TemporaryFolderIsEmpty());
}

TEST_F(DownloadTest, ARemoteHashIsThatOfTheDocumentAndLeavesNoFile) {
    folder_.Write("copy", BinaryDocument(300'000));
    CStdStr expected;
    ASSERT_EQ(Filter().GetHashForLocalFile(CStdStr(folder_.WideFile("copy")), expected), S_OK);

    CStdStr hash;
    EXPECT_EQ(Filter().GetRemoteFileHash(Document(), hash), S_OK);
    EXPECT_EQ(hash, expected);
    EXPECT_TRUE(TemporaryFolderIsEmpty());

    EXPECT_EQ(Filter().GetRemoteFileHash(Folder(), hash), S_OK);
    EXPECT_EQ(hash, testsupport::TestHprmFilter::HashOfNoData);
    EXPECT_TRUE(TemporaryFolderIsEmpty());
}

TEST_F(DownloadTest, AFailedRemoteHashPassesItsFailureOnAndLeavesNoFile) {
    service_.Fail("ReadDocument", FakeFailure{.status = 500});
    CStdStr hash = u"unchanged";
    EXPECT_EQ(Filter().GetRemoteFileHash(Document(), hash), E_FAIL);
    EXPECT_EQ(hash, u"unchanged");
    EXPECT_TRUE(TemporaryFolderIsEmpty());
}

// The download succeeds, the hash is stopped by a shutdown: no hash of no data is given.
class HashStoppingFilter : public testsupport::TestHprmFilter {
public:
    testsupport::TestShutdownInformer* informer = nullptr;

    HRESULT CopyFileToLocal(const CStdStr& location, const CStdStr& localPath, ILSPropertyMap* item,
                            const CStdStr& label) override {
        const HRESULT hr = TestHprmFilter::CopyFileToLocal(location, localPath, item, label);
        informer->ShutdownAfter(0);
        return hr;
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
    EXPECT_EQ(object->GetRemoteFileHash(Document(), hash), E_ABORT);
    EXPECT_EQ(hash, u"unchanged");
    EXPECT_TRUE(TemporaryFolderIsEmpty());
}

}  // namespace
