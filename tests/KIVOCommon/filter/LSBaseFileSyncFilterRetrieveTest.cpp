// Retrieval through the test host: the download of a listed item and of a single item with the
// content hash recorded for the upload's conflict test, the hash's cancel and failure paths,
// and the refresh of a single item's properties.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CorvaneCommon/CLSHash.h"
#include "KIVOCommon/filter/LSBaseFileSyncFilter.h"
#include "platform/com/Bstr.h"
#include "platform/text/CodePage.h"
#include "tests/support/HostCallHelpers.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScriptedFilterTest.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestShutdownInformer.h"

namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;
using testsupport::BstrOut;
using testsupport::HostMap;
using testsupport::MapOp;
using testsupport::TestShutdownInformer;

// A nonzero server date for the listed item. A listed item without one is not downloaded.
constexpr DATE kListingDate = 45356.5;
// The hash reads the file in blocks of this size. For example, 2 * kBlock + 1 bytes is read as
// 65536, 65536 and 1 bytes, which is three blocks.
constexpr std::size_t kBlock = 65536;
// The ETag value an earlier download left on the item. Finding it unchanged shows that a retrieval
// recorded nothing.
constexpr const char16_t* kOldHash = u"{OLD}";

// Hashes a buffer with the same routine, so the result can be compared with what the filter
// computed from the file on disk.
std::u16string HashOf(const std::string& content) {
    return CLSHash::GetHashForData(content.data(), content.size());
}

// Lists one item, "a.doc" with id "folder/a" and a server date, in the folder whose short id is
// "folder"; its remote content is "content". A shutdown informer is installed so the tests can
// cancel the hash.
class Retrieval : public testsupport::ScriptedFilterTest {
protected:
    Retrieval() {
        folder_->SetStr(u"Quellix.FromServerShortItemId", u"folder");
        Script().listing.items = {{u"a.doc", u"folder/a", {}, kListingDate}};
        Script().remoteContents = {{u"folder/a", "content"}};
        Filter().put_pShutdownInformer(informer_);
        // What an earlier download recorded.
        item_->SetStr(u"Quellix.FromServerETag", kOldHash);
    }

    // ASSERT stops the test if listing fails. The listed item sits at index 0, which Retrieve
    // addresses.
    void List() { ASSERT_EQ(ListFolder(folder_), S_OK); }
    // Index 0 is the listed item. The label is passed through unchanged and appears at the end of
    // the recorded CopyFileToLocal call.
    HRESULT Retrieve(const std::u16string& path, VARIANT_BOOL skip = VARIANT_FALSE,
                     BSTR* name = nullptr) {
        return filter_->raw_RetrieveItemToPath(0, _bstr_t(path.c_str()), name, item_, skip,
                                               _bstr_t(u"label"));
    }
    // The item's hash as recorded in the filter and on the item.
    void ExpectRecorded(const std::u16string& hash) {
        // operator[] would insert an empty entry if none existed, which is why
        // ExpectNothingRecorded uses count instead.
        EXPECT_EQ(Filter()._contentHashes[0], hash);
        EXPECT_EQ(item_->Str(u"Quellix.FromServerETag"), hash);
    }
    void ExpectNothingRecorded() {
        EXPECT_EQ(Filter()._contentHashes.count(0), 0U);
        EXPECT_EQ(item_->Str(u"Quellix.FromServerETag"), kOldHash);
    }

    // dir_ is declared before path_, which is built from it; members initialise in declaration
    // order.
    testsupport::TempDirectory dir_;
    HostMap folder_;
    HostMap item_;
    // informer_ takes over the creation's reference without adding one (false). The raw pointer
    // stays valid for as long as informer_ holds it, and it is used to script the informer's
    // answers.
    TestShutdownInformer* informerObject_ = TestShutdownInformer::Create();
    ILSShutdownInformerPtr informer_{informerObject_, false};
    const std::u16string path_ = dir_.WideFile("a.doc");
};

// ---- Listed items ----

TEST_F(Retrieval, DownloadRecordsTheContentHash) {
    // The download returns the listed name and copies the content to the path. It records the
    // content's hash both in the filter and on the item.
    List();
    BstrOut name;
    EXPECT_EQ(Retrieve(path_, VARIANT_FALSE, &name.value), S_OK);
    EXPECT_EQ(name.Text(), u"a.doc");
    EXPECT_THAT(Filter().Calls(), Contains("CopyFileToLocal folder/a " +
                                           platform::Utf16ToUtf8(path_) + " map label"));
    ExpectRecorded(HashOf("content"));

    // The property write of the pass writes the same hash again.
    HostMap written;
    // Writing the item's properties for this pass puts the same hash into the FromServerETag line.
    EXPECT_EQ(filter_->raw_SetItemProperties(0, written), S_OK);
    EXPECT_THAT(written->StrArrayLines(), Contains(testsupport::TestPropertyMap::Line(
                                              u"Quellix.FromServerETag", HashOf("content"))));
}

// A zero-byte download still records a hash: the fixed hash of no data. A log line notes the empty
// file.
TEST_F(Retrieval, AnEmptyDownloadRecordsTheHashOfNoData) {
    testsupport::LogCapture capture;
    Script().remoteContents = {{u"folder/a", ""}};
    List();
    EXPECT_EQ(Retrieve(path_), S_OK);
    ExpectRecorded(u"{D98C1DD4-008F-04B2-E980-0998ECF8427E}");
    EXPECT_TRUE(capture.Contains("Hash of empty file"));
}

// An item listed without a server date fails with E_FAIL. No name is returned, no download is made
// and no hash is recorded.
TEST_F(Retrieval, AnItemWithoutServerDateIsNotDownloaded) {
    Script().listing.items = {{u"a.doc", u"folder/a"}};
    List();
    BstrOut name;
    EXPECT_EQ(Retrieve(path_, VARIANT_FALSE, &name.value), E_FAIL);
    EXPECT_EQ(name.value, nullptr);
    EXPECT_THAT(Filter().Calls(), Not(Contains(testing::StartsWith("CopyFileToLocal"))));
    ExpectNothingRecorded();
}

// An empty path succeeds without downloading, returning a name or recording a hash.
TEST_F(Retrieval, AnEmptyPathDownloadsNothing) {
    List();
    BstrOut name;
    EXPECT_EQ(Retrieve(u"", VARIANT_FALSE, &name.value), S_OK);
    EXPECT_EQ(name.value, nullptr);
    EXPECT_THAT(Filter().Calls(), Not(Contains(testing::StartsWith("CopyFileToLocal"))));
    ExpectNothingRecorded();
}

// S_FALSE is logged as suppressed, and E_ACCESSDENIED as an unexpected return. Each result is
// passed back unchanged, and neither records a hash. Each pass lists again before retrieving.
TEST_F(Retrieval, AFailedDownloadRecordsNoHash) {
    const struct {
        HRESULT download;
        const char* log;
    } cases[] = {
        {S_FALSE, "Failed to download local content - suppressing error"},
        {E_ACCESSDENIED, "LSBaseFileSyncFilter::raw_RetrieveItemToPathUnexpected return: 80070005"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        testsupport::LogCapture capture;
        Script().copyFileToLocal = c.download;
        List();
        EXPECT_EQ(Retrieve(path_), c.download);
        EXPECT_TRUE(capture.Contains(c.log));
        ExpectNothingRecorded();
    }
}

// A skipped download hashes the file already at the path, here "local". On this listed path any
// nonzero VARIANT_BOOL skips, unlike the single-item path below.
TEST_F(Retrieval, SkippingTheDownloadHashesTheFileAtThePath) {
    dir_.Write("a.doc", "local");
    List();
    // Any value but 0 skips.
    EXPECT_EQ(Retrieve(path_, 1), S_OK);
    EXPECT_THAT(Filter().Calls(), Not(Contains(testing::StartsWith("CopyFileToLocal"))));
    ExpectRecorded(HashOf("local"));
}

// When the filter uses remote hashes, a listed download records no local hash at all.
TEST_F(Retrieval, AFilterWithRemoteHashesRecordsNoHashForAListedItem) {
    Script().useRemoteFileHash = true;
    List();
    EXPECT_EQ(Retrieve(path_), S_OK);
    ExpectNothingRecorded();
}

// Calls are cleared after listing, so the empty list shows that the null item was refused before
// any hook ran.
TEST_F(Retrieval, ANullItemIsRefused) {
    List();
    Filter().ClearCalls();
    EXPECT_EQ(filter_->raw_RetrieveItemToPath(0, _bstr_t(path_.c_str()), nullptr, nullptr,
                                              VARIANT_FALSE, _bstr_t(u"label")),
              E_POINTER);
    EXPECT_THAT(Filter().Calls(), IsEmpty());
    EXPECT_EQ(Filter()._contentHashes.count(0), 0U);
}

// ---- The content hash ----

TEST_F(Retrieval, ACancelledHashKeepsTheRecordedHash) {
    // The content is two full blocks. The informer is asked once per block and answers shutdown on
    // its second question, so the hash ends with E_ABORT. The index-0 entry is preset to kOldHash
    // to show it is kept.
    Script().remoteContents = {{u"folder/a", std::string(2 * kBlock, 'x')}};
    informerObject_->ShutdownAfter(1);
    List();
    Filter()._contentHashes[0] = kOldHash;
    EXPECT_EQ(Retrieve(path_), E_ABORT);
    EXPECT_EQ(informerObject_->Questions(), 2);
    EXPECT_EQ(Filter()._contentHashes[0], kOldHash);
    EXPECT_EQ(item_->Str(u"Quellix.FromServerETag"), kOldHash);
}

// A path that cannot be opened fails with E_FAIL and logs the path with an error code. Nothing is
// recorded.
TEST_F(Retrieval, AHashThatCannotReadTheFileKeepsTheRecordedHash) {
    testsupport::LogCapture capture;
    List();
    // The file cannot be opened.
    EXPECT_EQ(Retrieve(dir_.WideFile("missing.doc"), VARIANT_TRUE), E_FAIL);
    ExpectNothingRecorded();
    EXPECT_TRUE(capture.Contains("CLSHash::GetHashForLocalFile: Error opening file to hash : " +
                                 platform::Utf16ToUtf8(dir_.WideFile("missing.doc")) + ":2"));

    // The file shrinks while it is hashed.
    const std::string path = dir_.Write("big.doc", std::string(2 * kBlock, 'x'));
    // When asked about shutdown after the first block, the informer's hook shrinks the file to 10
    // bytes. The next read comes short and the hash fails with E_FAIL, recording nothing.
    informerObject_->OnQuestion([&] { std::filesystem::resize_file(path, 10); });
    EXPECT_EQ(Retrieve(dir_.WideFile("big.doc"), VARIANT_TRUE), E_FAIL);
    ExpectNothingRecorded();
}

// With no informer the hash cannot be cancelled and still finishes. It logs one warning per block:
// 2 * kBlock + 1 bytes means 65536 + 65536 + 1, so three lines.
TEST_F(Retrieval, WithoutAnInformerTheHashRunsToItsEndWithALinePerBlock) {
    testsupport::LogCapture capture;
    Filter().put_pShutdownInformer(nullptr);
    const std::string content(2 * kBlock + 1, 'x');
    Script().remoteContents = {{u"folder/a", content}};
    List();
    EXPECT_EQ(Retrieve(path_), S_OK);
    ExpectRecorded(HashOf(content));
    int lines = 0;
    for (const auto& line : capture.Lines()) {
        // Each line adds 1 when it contains the warning and 0 otherwise.
        lines += line.text.find(
                     "Filter not configured to handle shutdown, add "
                     "COM_INTERFACE_ENTRY(ILSNeedsShutdownInfo) to COM_MAP for "
                     "filter") != std::string::npos;
    }
    EXPECT_EQ(lines, 3);
}

// ---- Single items ----

class IndividualRetrieval : public Retrieval {
protected:
    // The item carries its own name and server id, so single-item retrieval needs no listing.
    IndividualRetrieval() {
        item_->SetStr(u"Quellix.FromServerFileName", u"a.doc");
        item_->SetStr(u"Quellix.FromServerFileId", u"folder/a");
    }

    // Unlike the listed path, this takes the item map directly and no index.
    HRESULT RetrieveIndividual(VARIANT_BOOL skip = VARIANT_FALSE, BSTR* name = nullptr) {
        return headerOnly_->raw_RetrieveIndividualItemToPath(item_, _bstr_t(path_.c_str()), name,
                                                             skip, _bstr_t(u"label"));
    }

    ILSHeaderOnlySyncPtr headerOnly_{filter_};
};

// The filter first asks whether remote hashes are used, then downloads by the stored id. The hash
// goes only onto the item; the filter's per-index table stays empty.
TEST_F(IndividualRetrieval, DownloadsByTheStoredIdentityAndRecordsTheHash) {
    BstrOut name;
    EXPECT_EQ(RetrieveIndividual(VARIANT_FALSE, &name.value), S_OK);
    EXPECT_EQ(name.Text(), u"a.doc");
    EXPECT_THAT(Filter().Calls(),
                ElementsAre("UseRemoteFileHash", "CopyFileToLocal folder/a " +
                                                     platform::Utf16ToUtf8(path_) + " map label"));
    EXPECT_EQ(item_->Str(u"Quellix.FromServerETag"), HashOf("content"));
    EXPECT_THAT(Filter()._contentHashes, IsEmpty());
}

// On this path only VARIANT_TRUE (-1) skips and hashes the local file. A value of 1 downloads, so
// the recorded hash becomes that of the remote "content".
TEST_F(IndividualRetrieval, OnlyTrueSkipsTheDownload) {
    dir_.Write("a.doc", "local");
    EXPECT_EQ(RetrieveIndividual(VARIANT_TRUE), S_OK);
    EXPECT_EQ(item_->Str(u"Quellix.FromServerETag"), HashOf("local"));
    EXPECT_THAT(Filter().Calls(), Not(Contains(testing::StartsWith("CopyFileToLocal"))));

    EXPECT_EQ(RetrieveIndividual(1), S_OK);
    EXPECT_EQ(item_->Str(u"Quellix.FromServerETag"), HashOf("content"));
}

// With remote hashes on, the server's hash is fetched before the download and stored as the ETag.
// When the download is skipped, no hash is recorded and the earlier ETag stays.
TEST_F(IndividualRetrieval, ARemoteHashIsTakenBeforeTheDownload) {
    Script().useRemoteFileHash = true;
    Script().remoteHashes = {{u"folder/a", u"{SERVER}"}};
    EXPECT_EQ(RetrieveIndividual(), S_OK);
    EXPECT_THAT(Filter().Calls(), ElementsAre("UseRemoteFileHash", "GetRemoteFileHash folder/a",
                                              testing::StartsWith("CopyFileToLocal folder/a")));
    EXPECT_EQ(item_->Str(u"Quellix.FromServerETag"), u"{SERVER}");

    // Skipping the download leaves nothing to record.
    item_->SetStr(u"Quellix.FromServerETag", kOldHash);
    EXPECT_EQ(RetrieveIndividual(VARIANT_TRUE), S_OK);
    EXPECT_EQ(item_->Str(u"Quellix.FromServerETag"), kOldHash);
}

// Every failure, and the suppressed download, leaves the item without an ETag. A failed remote
// hash stops the call before any download.
TEST_F(IndividualRetrieval, FailuresRecordNoHash) {
    const struct {
        const char* name;
        bool storedId;
        HRESULT remoteHash;
        HRESULT download;
        HRESULT result;
    } cases[] = {
        {"identity not found", false, S_OK, S_OK, MAPI_E_NOT_FOUND},
        {"remote hash fails", true, E_ACCESSDENIED, S_OK, E_ACCESSDENIED},
        {"download fails", true, S_OK, E_OUTOFMEMORY, E_OUTOFMEMORY},
        {"download suppressed", true, S_OK, S_FALSE, S_FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture capture;
        // A fresh item each pass, without the fixture's ETag, so any ETag found would come from
        // this call.
        HostMap item;
        item->SetStr(u"Quellix.FromServerFileName", u"a.doc");
        if (c.storedId) {
            item->SetStr(u"Quellix.FromServerFileId", u"folder/a");
        }
        // Remote hashes are switched on only in the case where fetching them fails, so
        // GetRemoteFileHash runs only there.
        Script().useRemoteFileHash = c.remoteHash != S_OK;
        Script().getRemoteFileHash = c.remoteHash;
        Script().copyFileToLocal = c.download;
        Filter().ClearCalls();
        EXPECT_EQ(headerOnly_->raw_RetrieveIndividualItemToPath(
                      item, _bstr_t(path_.c_str()), nullptr, VARIANT_FALSE, _bstr_t(u"label")),
                  c.result);
        EXPECT_FALSE(item->Has(u"Quellix.FromServerETag"));
        // S_FALSE does not count as FAILED, so the suppressed case is not checked for the log
        // line.
        if (FAILED(c.result)) {
            EXPECT_TRUE(capture.Contains(
                "LSBaseFileSyncFilter::RetrieveIndividualItemToPathInternalUnexpected return: "));
        }
        if (FAILED(c.remoteHash)) {
            EXPECT_THAT(Filter().Calls(), Not(Contains(testing::StartsWith("CopyFileToLocal"))));
        }
    }
}

TEST_F(IndividualRetrieval, ACancelledHashKeepsTheRecordedHash) {
    // kBlock + 1 bytes is two blocks. ShutdownAfter(0) makes the first question answer shutdown,
    // so the hash aborts and the old ETag stays.
    Script().remoteContents = {{u"folder/a", std::string(kBlock + 1, 'x')}};
    informerObject_->ShutdownAfter(0);
    EXPECT_EQ(RetrieveIndividual(), E_ABORT);
    EXPECT_EQ(item_->Str(u"Quellix.FromServerETag"), kOldHash);
}

// The refresh is addressed by the item's stored server id and passes the item map to the hook.
TEST_F(IndividualRetrieval, PropertiesAreRefreshedByTheStoredIdentity) {
    Script().retrieveIndividualItemToPathProperties = S_OK;
    EXPECT_EQ(headerOnly_->raw_RetrieveIndividualItemToPathProperties(item_), S_OK);
    EXPECT_THAT(Filter().Calls(),
                ElementsAre("RetrieveIndividualItemToPathProperties folder/a map"));
}

// A null item is refused before any hook.
TEST_F(IndividualRetrieval, PropertiesOfANullItemAreNotRefreshed) {
    EXPECT_EQ(headerOnly_->raw_RetrieveIndividualItemToPathProperties(nullptr), E_POINTER);
    EXPECT_THAT(Filter().Calls(), IsEmpty());
}

// Without a stored id the filter looks the id up by name. The recorded call shows an empty name,
// the lookup fails with MAPI_E_NOT_FOUND (8004010f), and the failure is logged.
TEST_F(IndividualRetrieval, PropertiesOfAnItemWithoutIdentityAreNotRefreshed) {
    testsupport::LogCapture capture;
    HostMap item;
    EXPECT_EQ(headerOnly_->raw_RetrieveIndividualItemToPathProperties(item), MAPI_E_NOT_FOUND);
    EXPECT_TRUE(capture.Contains("Unable to locate document id hr:8004010f"));
    EXPECT_THAT(Filter().Calls(), ElementsAre("GetRemoteFileIdFromName "));
}

}  // namespace
