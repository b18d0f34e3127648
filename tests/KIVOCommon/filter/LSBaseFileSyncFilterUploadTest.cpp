// Upload through the test host: the name cleaner, every branch of AddFile (new, duplicate,
// gone from the server, conflict, go-ahead with upload, rename and field update, caught
// errors) with its sync-issue properties, the identity and dates written back after an upload,
// and the reader of an item's remote identity.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CorvaneCommon/CLSHash.h"
#include "CorvaneCommon/ModuleAttach.h"
#include "CorvaneCommon/hresult_exception.h"
#include "KIVOCommon/filter/LSBaseFileSyncFilter.h"
#include "KIVOCommon/http/LSHttpError.h"
#include "platform/com/ComError.h"
#include "platform/text/CodePage.h"
#include "platform/text/OleDate.h"
#include "tests/support/FileFixture.h"
#include "tests/support/HostCallHelpers.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScriptedFilterTest.h"
#include "tests/support/TempRegistry.h"

namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;
using testsupport::HostMap;
using testsupport::MapOp;
using testsupport::Writes;

// Local path handed to every upload; it shows up verbatim in the recorded CopyFileRemote calls, so
// the expected call strings depend on it.
constexpr const char16_t* kLocalPath = u"/tmp/local.docx";
constexpr const char* kIdentity = "lib/docs/a.docx";
// Two distinct OLE dates: kStoredDate is what an item holds before an upload, and kUploadDate is
// what a hook writes during one, so a test can tell which value survived.
constexpr DATE kStoredDate = 45000.25;
constexpr DATE kUploadDate = 45001.5;

// UniqueId is written as the hash of the server identity; converting it to UTF-8 lets it be
// compared with the recorded write strings.
std::string HashText(const char16_t* text) {
    return platform::Utf16ToUtf8(CLSHash::GetHashForString(text));
}

// Matches a whole recorded call string, not a prefix, so the expected text must include the hook's
// arguments.
bool WasCalled(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// The hooks among the filter's calls that do more than answer a question.
std::vector<std::string> Actions(const std::vector<std::string>& calls) {
    std::vector<std::string> actions;
    for (const std::string& call : calls) {
        // Prefix match keeps each hook's arguments in the result, and no hook name is a prefix of
        // another, so each call is kept at most once and in call order; calls such as
        // AllowsDuplicateNames, GetPathSeparator and GetFileUrl are dropped.
        for (const char* hook :
             {"DoesItemExistRemote", "CopyFileRemote", "RenameFileRemote", "UpdateProperties",
              "GetRemoteFileHash", "GetRemoteFileIdFromName"}) {
            if (call.starts_with(hook)) {
                actions.push_back(call);
            }
        }
    }
    return actions;
}

// Every test starts with a server that lists "a.docx" and an upload that yields the identity
// "lib/docs/a.docx"; tests override these script values where they need something else.
class Upload : public testsupport::ScriptedFilterTest {
protected:
    Upload() {
        // A fixed UTC zone and US English locale make the dates in the conflict text come out as
        // "3/5/2024 9:30 AM" whatever machine runs the tests.
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "en_US.UTF-8", 1);
        AttachModule(OwnModuleInstance());
        Script().uploadedIdentity = u"lib/docs/a.docx";
        // Because "a.docx" already exists on the server, a plain AddNew of the default name is a
        // duplicate unless a test clears this list or allows duplicate names.
        Script().existingRemote = {u"a.docx"};
    }

    // Sends flag 0 and the fixed local path; the name defaults to "a.docx", which matches the
    // scripted server listing.
    HRESULT AddNew(ILSPropertyMap* item, const char16_t* name = u"a.docx") {
        return filter_->raw_AddNewDocument(_bstr_t(kLocalPath), _bstr_t(name), 0, item);
    }
    HRESULT Update(ILSPropertyMap* item, const char16_t* name = u"a.docx") {
        return filter_->raw_UpdateDocument(_bstr_t(kLocalPath), _bstr_t(name), 0, item);
    }
    // Rewrites the user settings file of the temporary registry; the value is appended to seven
    // zeros, so only 0 to 9 form the eight hex digits of a dword, for example 1 gives
    // dword:00000001.
    void SetRemoveLocalDate(int value) {
        testsupport::TempRegistry::WriteFile(
            registry_.UserFile(),
            testsupport::UserSettings(
                {"\"KIVO.RemoveLocalDateOnUpload\"=dword:0000000" + std::to_string(value)}));
    }

    testsupport::TempRegistry registry_;
    // Shared item whose reads and writes are recorded; Writes(item_) lists its put calls in order.
    HostMap item_;
};

// ---- Names ----

TEST_F(Upload, NamesAreCleanedForTheServer) {
    const struct {
        const char16_t* name;
        const char16_t* cleaned;
    } cases[] = {
        {u"a:b?.txt", u"a b .txt"},
        {u"  report  ", u"report"},
        {u"x\"*/<>\\|y", u"x       y"},
        {u"???", u"Untitled"},
        {u"   ", u"Untitled"},
        {u"", u"Untitled"},
        {u".profile", u"Untitled.profile"},
        {u"\t.x", u"Untitled.x"},
        {u"a\x01"
         u"b",
         u"a b"},
        {u"na\u00efve\u00a0", u"na\u00efve"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.name));
        EXPECT_EQ(Filter().MakeValidFileName(c.name), c.cleaned);
    }
}

// ---- New documents ----

TEST_F(Upload, ANewDocumentIsUploadedAndItsIdentityWrittenBack) {
    // An empty server listing makes the name new, and remote ids switched on let the write-back
    // fetch the id and the URL for the uploaded identity.
    Script().existingRemote = {};
    Script().usesRemoteFileIds = true;
    Script().fileIds = {{u"lib/docs/a.docx", u"id-7"}};
    Script().fileUrls = {{u"lib/docs/a.docx", u"https://host/a"}};
    // The server calls get the cleaned name "a .docx", while DisplayName keeps the name exactly as
    // passed, "a?.docx".
    EXPECT_EQ(AddNew(item_, u"a?.docx"), S_OK);
    EXPECT_THAT(Filter().Calls(),
                ElementsAre("AllowsDuplicateNames", "DoesItemExistRemote a .docx",
                            "CopyFileRemote /tmp/local.docx a .docx map 0", "GetPathSeparator",
                            "UsesRemoteFileIds", "GetFileIdForLocation map lib/docs/a.docx",
                            "GetFileUrl lib/docs/a.docx -1"));
    // The issue type is cleared first, then the identity block follows; the server file name
    // "a.docx" is the last segment of "lib/docs/a.docx", and a new document gets the -1 date
    // written twice.
    EXPECT_THAT(Writes(item_),
                ElementsAre("put_ItemStr Quellix.SyncIssueType=(null)",
                            "put_ItemStr UniqueId=" + HashText(u"lib/docs/a.docx"),
                            "put_ItemNum VersionId=1", "put_ItemStr DisplayName=a?.docx",
                            "put_ItemStr Quellix.FromServerFileName=a.docx",
                            "put_ItemStr Quellix.FromServerFileId=id-7",
                            "put_ItemStr Quellix.FromServerFileUrl=https://host/a",
                            "put_ItemDate RemoteFileLastModified=-1",
                            "put_ItemDate RemoteFileLastModified=-1"));
    // Any AddNew, whatever its outcome, asks for a fresh listing; the duplicate and
    // failed-existence tests check this as well.
    EXPECT_TRUE(Filter()._relistNeeded);
}

TEST_F(Upload, ANewDocumentWhoseNameExistsIsADuplicate) {
    testsupport::LogCapture capture;
    // A duplicate is refused before any upload: the only write is the DUPLICATE issue type and the
    // result is E_FAIL.
    EXPECT_EQ(AddNew(item_), E_FAIL);
    EXPECT_THAT(Writes(item_), ElementsAre("put_ItemStr Quellix.SyncIssueType=DUPLICATE"));
    EXPECT_THAT(Actions(Filter().Calls()), ElementsAre("DoesItemExistRemote a.docx"));
    EXPECT_TRUE(capture.Contains("Failed to upload file"));
    EXPECT_TRUE(Filter()._relistNeeded);

    // When the issue type cannot be written, the result is still E_FAIL and the failed property
    // write is logged.
    HostMap unwritable;
    unwritable->FailAll(MapOp::PutItemStr, E_ACCESSDENIED);
    EXPECT_EQ(AddNew(unwritable), E_FAIL);
    EXPECT_TRUE(capture.Contains(
        "Failed to set property on IPropertyMap: QuellixSyncIssueType to DUPLICATE"));
}

TEST_F(Upload, AFilterAllowingDuplicateNamesDoesNotAsk) {
    // With duplicates allowed, no existence test is made and "a.docx" uploads even though the
    // server lists it.
    Script().allowsDuplicateNames = true;
    EXPECT_EQ(AddNew(item_), S_OK);
    EXPECT_THAT(Actions(Filter().Calls()),
                ElementsAre("CopyFileRemote /tmp/local.docx a.docx map 0"));
}

TEST_F(Upload, AFailedExistenceTestOfANewDocumentReachesTheHost) {
    testsupport::LogCapture capture;
    Script().doesItemExistRemote = E_ACCESSDENIED;
    // The existence test's own error, not E_FAIL, reaches the host; it is logged with its hex
    // code, and the item is left untouched.
    EXPECT_EQ(AddNew(item_), E_ACCESSDENIED);
    EXPECT_TRUE(capture.Contains("Failed determining if file exists already 80070005"));
    EXPECT_FALSE(capture.Contains("Failed to upload file"));
    EXPECT_THAT(Writes(item_), IsEmpty());
    EXPECT_TRUE(Filter()._relistNeeded);
}

TEST_F(Upload, ANullItemIsRefused) {
    // A null item is refused with E_POINTER by both entry points before any filter hook runs.
    EXPECT_EQ(AddNew(nullptr), E_POINTER);
    EXPECT_EQ(Update(nullptr), E_POINTER);
    EXPECT_THAT(Filter().Calls(), IsEmpty());
}

// ---- Updates: existence and conflict ----

TEST_F(Upload, AnUpdateOfADocumentGoneFromTheServerIsAnError) {
    // A refused update leaves VersionId unchanged; the check further down expects it to remain 4.
    item_->SetNum(u"VersionId", 4);
    // Without remote ids the passed name is tested, and "gone.docx" is not in the scripted
    // listing, so the update becomes an ERROR issue with its message and the upload-refused flag.
    EXPECT_EQ(Update(item_, u"gone.docx"), LS_E_GONE_FROM_SERVER);
    EXPECT_THAT(Writes(item_),
                ElementsAre("put_ItemStr Quellix.SyncIssueType=ERROR",
                            "put_ItemStr Quellix.SyncIssueMessage=The document no longer exists "
                            "on the server.",
                            "put_ItemBool KIVO.UploadRefused=1"));
    EXPECT_EQ(item_->Num(u"VersionId"), 4);
}

TEST_F(Upload, AFilterWithRemoteIdsTestsTheStoredIdentity) {
    // With remote ids the stored FromServerFileId "lib/7" is what gets tested, and the upload goes
    // to the stored file name "stored.docx" rather than the passed "local.docx"; flag 1 marks an
    // update.
    Script().usesRemoteFileIds = true;
    Script().existingRemote = {u"lib/7"};
    item_->SetStr(u"Quellix.FromServerFileName", u"stored.docx");
    item_->SetStr(u"Quellix.FromServerFileId", u"lib/7");
    item_->SetBool(u"Quellix.IsContentChanged", 1);
    EXPECT_EQ(Update(item_, u"local.docx"), S_OK);
    EXPECT_THAT(
        Actions(Filter().Calls()),
        ElementsAre("DoesItemExistRemote lib/7", "CopyFileRemote /tmp/local.docx stored.docx map 1",
                    "UpdateProperties map"));

    // Without a stored identity nothing is tested or uploaded.
    HostMap unknown;
    Filter().ClearCalls();
    // With no stored name or id, the lookup by the passed name finds nothing in the empty
    // idsByName script, so MAPI_E_NOT_FOUND returns before any existence test or write.
    EXPECT_EQ(Update(unknown, u"local.docx"), MAPI_E_NOT_FOUND);
    EXPECT_THAT(Actions(Filter().Calls()), ElementsAre("GetRemoteFileIdFromName local.docx"));
    EXPECT_THAT(Writes(unknown), IsEmpty());
}

// Rules the cases trace: with no downloaded hash nothing is asked, otherwise the server hash is
// fetched and compared case-sensitively; an overwrite hash stands in for the downloaded one, and
// an empty one skips the test; a server hash found in the newline-separated sent list is no
// conflict.
TEST_F(Upload, TheConflictTestComparesTheDownloadedHashWithTheServers) {
    const struct {
        const char* name;
        std::optional<std::u16string> downloaded;
        std::optional<std::u16string> overwrite;
        // "KIVO.SentUnanswered": the hashes of revisions the host sent without an answer.
        std::optional<std::u16string> sentUnanswered;
        bool asked;
        bool conflict;
    } cases[] = {
        {"no downloaded hash", std::nullopt, std::nullopt, std::nullopt, false, false},
        {"the same hash", u"h1", std::nullopt, std::nullopt, true, false},
        {"another hash", u"h0", std::nullopt, std::nullopt, true, true},
        {"letter case counts", u"H1", std::nullopt, std::nullopt, true, true},
        {"an empty overwrite hash skips the test", u"h0", u"", std::nullopt, false, false},
        {"the overwrite hash stands for the downloaded one", u"h0", u"h1", std::nullopt, true,
         false},
        {"an overwrite hash can conflict too", u"h1", u"h0", std::nullopt, true, true},
        {"the host sent the server's bytes without an answer", u"h0", std::nullopt, u"h9\nh1", true,
         false},
        {"the host sent other bytes without an answer", u"h0", std::nullopt, u"h8\nh9", true, true},
    };
    // The server hash of "lib/7" is "h1" in every case; for example, the sent list "h9\nh1"
    // contains it, so there is no conflict, while "h8\nh9" does not, so the item is marked
    // CONFLICT.
    Script().remoteHashes = {{u"lib/7", u"h1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostMap item;
        item->SetStr(u"Quellix.FromServerFileId", u"lib/7");
        if (c.downloaded) {
            item->SetStr(u"Quellix.FromServerETag", *c.downloaded);
        }
        if (c.overwrite) {
            item->SetStr(u"Quellix.UserRequestedOverwriteServerETag", *c.overwrite);
        }
        if (c.sentUnanswered) {
            item->SetStr(u"KIVO.SentUnanswered", *c.sentUnanswered);
        }
        Filter().ClearCalls();
        // A conflict returns E_FAIL, records the server hash as RemoteChangeETag and skips
        // UpdateProperties.
        EXPECT_EQ(Update(item), c.conflict ? E_FAIL : S_OK);
        EXPECT_EQ(WasCalled(Filter().Calls(), "GetRemoteFileHash lib/7"), c.asked);
        // Going ahead clears the issue type.
        EXPECT_EQ(item->Str(u"Quellix.SyncIssueType"), c.conflict ? u"CONFLICT" : u"");
        EXPECT_EQ(WasCalled(Filter().Calls(), "UpdateProperties map"), !c.conflict);
        if (c.conflict) {
            EXPECT_EQ(item->Str(u"Quellix.RemoteChangeETag"), u"h1");
        }
    }
}

// The server's revision holds the very bytes that go (an upload whose answer was lost made it,
// say): no conflict, whatever hash the item came from.
TEST_F(Upload, AServerRevisionHoldingTheBytesSentIsNoConflict) {
    // The server hash is set to the hash of the real bytes in this temporary file, so a match can
    // only come from hashing the file being sent, since the item's downloaded hash "h0" differs.
    const std::string path = testing::TempDir() + "conflict-test-sent.txt";
    testsupport::WriteFileBytes(path, "sent\n");
    const CStdStr file(platform::Utf8ToUtf16(path));
    Script().remoteHashes = {{u"lib/7", CLSHash::GetHashForLocalFile(file, [] { return false; })}};
    HostMap item;
    item->SetStr(u"Quellix.FromServerFileId", u"lib/7");
    item->SetStr(u"Quellix.FromServerETag", u"h0");
    EXPECT_EQ(filter_->raw_UpdateDocument(_bstr_t(file.c_str()), _bstr_t(u"a.docx"), 0, item),
              S_OK);
    EXPECT_EQ(item->Str(u"Quellix.SyncIssueType"), u"");
    // EXPECT failures do not abort, so the temporary file is removed even when a check fails.
    std::remove(path.c_str());
}

TEST_F(Upload, TheConflictTextGivesBothModificationDates) {
    // SYSTEMTIME fields run year, month, day of week, day, hour, minute, second, millisecond:
    // local time is 5 March 2024 at 9:30 and server time is 6 March at 17:45.
    const SYSTEMTIME local{2024, 3, 2, 5, 9, 30, 0, 0};
    const SYSTEMTIME server{2024, 3, 3, 6, 17, 45, 0, 0};
    DATE localDate = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&local, &localDate));
    const struct {
        const char* name;
        const char16_t* dateProperty;
        bool serverDate;
        const char16_t* text;
    } cases[] = {
        {"last modification", u"0x30080040", true,
         u"Local copy changed: 3/5/2024 9:30 AM. Server copy changed: 3/6/2024 5:45 PM."},
        {"delivery time", u"0x0e060040", true,
         u"Local copy changed: 3/5/2024 9:30 AM. Server copy changed: 3/6/2024 5:45 PM."},
        {"no local date", nullptr, true,
         u"Local copy changed: Unknown. Server copy changed: 3/6/2024 5:45 PM."},
        {"no server date", u"0x30080040", false, u"Local copy changed: 3/5/2024 9:30 AM."},
    };
    // The local date may come from either of the two date properties; without one the local part
    // reads "Unknown", and without a server date the server sentence is left out.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared on each pass so a server date from an earlier case cannot reach the "no server
        // date" case.
        Script().remoteDates.clear();
        if (c.serverDate) {
            Script().remoteDates = {{u"lib/7", server}};
        }
        HostMap item;
        item->SetStr(u"Quellix.FromServerFileId", u"lib/7");
        item->SetStr(u"Quellix.FromServerETag", u"h0");
        if (c.dateProperty != nullptr) {
            item->SetDate(c.dateProperty, localDate);
        }
        EXPECT_EQ(Update(item), E_FAIL);
        EXPECT_EQ(item->Str(u"Quellix.LocalChangeInfo"), c.text);
    }
}

TEST_F(Upload, AConflictWhoseTextCannotBeWrittenAnswersTheWrite) {
    testsupport::LogCapture capture;
    item_->SetStr(u"Quellix.FromServerFileId", u"lib/7");
    item_->SetStr(u"Quellix.FromServerETag", u"h0");
    item_->Fail(MapOp::PutItemStr, u"Quellix.LocalChangeInfo", E_ACCESSDENIED);
    // When the conflict text cannot be written, that write's error replaces E_FAIL and is logged
    // with the identity.
    EXPECT_EQ(Update(item_), E_ACCESSDENIED);
    EXPECT_TRUE(capture.Contains("Failed to set local change info at conflict:lib/7"));
}

TEST_F(Upload, AFailedConflictTestUploadsNothing) {
    item_->SetStr(u"Quellix.FromServerFileId", u"lib/7");
    item_->SetStr(u"Quellix.FromServerETag", u"h0");
    Script().getRemoteFileHash = E_ACCESSDENIED;
    // A failed hash fetch returns its error before the issue type is cleared, so the item gets no
    // writes at all.
    EXPECT_EQ(Update(item_), E_ACCESSDENIED);
    EXPECT_THAT(Writes(item_), IsEmpty());
}

// ---- Updates: going ahead ----

TEST_F(Upload, AnUpdateUploadsRenamesAndSendsFieldsAsNeeded) {
    // Upload happens when the content changed or the script says to always upload; a rename after
    // an upload uses the uploaded identity "lib/docs/a.docx", while a rename without one uses the
    // stored "lib/stored".
    const struct {
        const char* name;
        bool contentChanged;
        std::optional<bool> alwaysUpload;
        const char16_t* renamed;
        std::vector<std::string> actions;
    } cases[] = {
        {"fields only",
         false,
         std::nullopt,
         nullptr,
         {"DoesItemExistRemote a.docx", "UpdateProperties map"}},
        {"changed content",
         true,
         std::nullopt,
         nullptr,
         {"DoesItemExistRemote a.docx", "CopyFileRemote /tmp/local.docx a.docx map 1",
          "UpdateProperties map"}},
        {"content always uploaded",
         false,
         true,
         nullptr,
         {"DoesItemExistRemote a.docx", "CopyFileRemote /tmp/local.docx a.docx map 1",
          "UpdateProperties map"}},
        {"upload and rename",
         true,
         std::nullopt,
         u"b.docx",
         {"DoesItemExistRemote a.docx", "CopyFileRemote /tmp/local.docx a.docx map 1",
          "RenameFileRemote lib/docs/a.docx b.docx", "UpdateProperties map"}},
        {"rename without upload",
         false,
         std::nullopt,
         u"b.docx",
         {"DoesItemExistRemote a.docx", "RenameFileRemote lib/stored b.docx",
          "UpdateProperties map"}},
    };
    // UpdateProperties fails in every case yet each update returns S_OK, so a failed field update
    // does not fail the upload.
    Script().updateProperties = E_FAIL;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostMap item;
        item->SetStr(u"Quellix.FromServerFileId", u"lib/stored");
        // Going ahead clears an existing CONFLICT mark, and VersionId ends at 2 after being
        // written as 1 and then 2.
        item->SetStr(u"Quellix.SyncIssueType", u"CONFLICT");
        item->SetBool(u"Quellix.IsContentChanged", c.contentChanged ? 1 : 0);
        if (c.renamed != nullptr) {
            item->SetStr(u"KIVO.RenamedFilename", c.renamed);
        }
        // Set on every pass so an earlier case's true does not carry into the cases that leave it
        // unset.
        Script().alwaysUploadContent = c.alwaysUpload;
        Filter().ClearCalls();
        EXPECT_EQ(Update(item), S_OK);
        EXPECT_EQ(Actions(Filter().Calls()), c.actions);
        EXPECT_EQ(item->Str(u"Quellix.SyncIssueType"), u"");
        EXPECT_EQ(item->Num(u"VersionId"), 2);
    }
}

TEST_F(Upload, AFailedUploadOrRenameWritesNothingBack) {
    const struct {
        const char* name;
        HRESULT copy;
        HRESULT rename;
        HRESULT result;
    } cases[] = {
        {"upload fails", E_ACCESSDENIED, S_OK, E_ACCESSDENIED},
        {"rename fails", S_OK, E_OUTOFMEMORY, E_OUTOFMEMORY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture capture;
        // Both script values are set on every pass, so the second case does not inherit the failed
        // upload from the first.
        Script().copyFileRemote = c.copy;
        Script().renameFileRemote = c.rename;
        HostMap item;
        item->SetBool(u"Quellix.IsContentChanged", 1);
        item->SetStr(u"KIVO.RenamedFilename", u"b.docx");
        Filter().ClearCalls();
        EXPECT_EQ(Update(item), c.result);
        // After a failed upload or rename, only the initial clearing of the issue type is written;
        // no identity comes back and no fields are sent.
        EXPECT_THAT(Writes(item), ElementsAre("put_ItemStr Quellix.SyncIssueType=(null)"));
        EXPECT_THAT(Filter().Calls(), Not(Contains("UpdateProperties map")));
        EXPECT_TRUE(capture.Contains("Failed to upload file"));
    }
}

// ---- Write-back ----

TEST_F(Upload, TheServerFileNameIsTheIdentitysLastSegment) {
    const struct {
        const char16_t* identity;
        const char16_t* separator;
        const char16_t* fileName;
    } cases[] = {
        {u"a/b/c.docx", u"/", u"c.docx"},      {u"a\\b|c.docx", u"\\|", u"c.docx"},
        {u"a/b/", u"/", u"passed?.docx"},      {u"abc", u"/", u"passed?.docx"},
        {u"a/b/c.docx", u"", u"passed?.docx"},
    };
    // An empty listing keeps each AddNew from being a duplicate.
    Script().existingRemote = {};
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.identity));
        Script().uploadedIdentity = c.identity;
        Script().pathSeparator = c.separator;
        HostMap item;
        EXPECT_EQ(AddNew(item, u"passed?.docx"), S_OK);
        EXPECT_EQ(item->Str(u"Quellix.FromServerFileName"), c.fileName);
        EXPECT_EQ(item->Str(u"DisplayName"), u"passed?.docx");
    }
}

TEST_F(Upload, AFieldsOnlyUpdateWritesTheStoredIdentityBack) {
    Script().usesRemoteFileIds = true;
    Script().existingRemote = {u"lib/7"};
    Script().fileUrls = {{u"lib/7", u"https://host/7"}};
    item_->SetStr(u"Quellix.FromServerFileName", u"a.docx");
    item_->SetStr(u"Quellix.FromServerFileId", u"lib/7");
    EXPECT_EQ(Update(item_), S_OK);
    // A fields-only update with remote ids writes the same identity block as a new document, built
    // from the stored id "lib/7", then writes the date once and raises VersionId to 2.
    EXPECT_THAT(Writes(item_),
                ElementsAre("put_ItemStr Quellix.SyncIssueType=(null)",
                            "put_ItemStr UniqueId=" + HashText(u"lib/7"), "put_ItemNum VersionId=1",
                            "put_ItemStr DisplayName=a.docx",
                            "put_ItemStr Quellix.FromServerFileName=a.docx",
                            "put_ItemStr Quellix.FromServerFileId=lib/7",
                            "put_ItemStr Quellix.FromServerFileUrl=https://host/7",
                            "put_ItemDate RemoteFileLastModified=-1", "put_ItemNum VersionId=2"));
}

TEST_F(Upload, AFieldsOnlyUpdateWithoutStoredIdentitySkipsTheIdentityWrites) {
    item_->SetNum(u"VersionId", 5);
    EXPECT_EQ(Update(item_), S_OK);
    // Without a stored identity, UniqueId, the file id and the URL are skipped and GetFileUrl is
    // never called; the old VersionId 5 is overwritten with 1 and then 2.
    EXPECT_THAT(Writes(item_),
                ElementsAre("put_ItemStr Quellix.SyncIssueType=(null)", "put_ItemNum VersionId=1",
                            "put_ItemStr DisplayName=a.docx",
                            "put_ItemStr Quellix.FromServerFileName=a.docx",
                            "put_ItemDate RemoteFileLastModified=-1", "put_ItemNum VersionId=2"));
    EXPECT_THAT(Filter().Calls(), Not(Contains(StartsWith("GetFileUrl"))));
}

TEST_F(Upload, AFailedAddressEndsTheWriteBackAfterTheUpload) {
    Script().existingRemote = {};
    Script().getFileUrl = E_ACCESSDENIED;
    // The URL failure comes after the upload and the file-name write, so those have happened, but
    // no date is written and the error reaches the host.
    EXPECT_EQ(AddNew(item_), E_ACCESSDENIED);
    EXPECT_THAT(Filter().Calls(), Contains(StartsWith("CopyFileRemote")));
    EXPECT_EQ(item_->Str(u"Quellix.FromServerFileName"), u"a.docx");
    EXPECT_FALSE(item_->Has(u"RemoteFileLastModified"));
}

TEST_F(Upload, TheServerDateIsDroppedUnlessTheUploadKeepsIt) {
    const struct {
        const char* name;
        bool isNew;
        bool urgent;
        bool interim;
        const char16_t* document;
        int removeLocalDate;
        DATE lastModified;
        std::optional<DATE> delivery;
        std::optional<DATE> uploadDate = std::nullopt;  // the server date the hook stores
    } cases[] = {
        {"new", true, false, false, u"a.docx", 0, -1.0, std::nullopt},
        {"new interim", true, false, true, u"a.docx", 1, -1.0, kStoredDate},
        {"new urgent", true, true, false, u"a.docx", 1, kStoredDate, kStoredDate},
        {"update", false, false, false, u"a.docx", 1, -1.0, std::nullopt},
        {"update keeping the date", false, false, false, u"a.docx", 0, kStoredDate, std::nullopt},
        {"interim update", false, false, true, u"a.docx", 1, kStoredDate, kStoredDate},
        {"urgent message file", false, true, false, u"a.msg", 1, kStoredDate, std::nullopt},
        // The item is in step with the revision the update made.
        {"update dated by its upload", false, false, false, u"a.docx", 1, kUploadDate, std::nullopt,
         kUploadDate},
        // A new document still gets its properties from the next pass.
        {"new dated by its upload", true, false, false, u"a.docx", 1, -1.0, std::nullopt,
         kUploadDate},
    };
    // Duplicates are allowed so the new cases skip the existence test despite "a.docx" being
    // listed, and "a.msg" is listed so its update is not treated as gone.
    Script().allowsDuplicateNames = true;
    Script().usesRemoteFileIds = false;
    Script().existingRemote = {u"a.docx", u"a.msg"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetRemoveLocalDate(c.removeLocalDate);
        HostMap item;
        item->SetDate(u"RemoteFileLastModified", kStoredDate);
        item->SetBool(u"KIVO.UrgentUpload", c.urgent ? 1 : 0);
        if (c.interim) {
            item->SetStr(u"KIVO.InterimVersionData", u"v1");
        }
        // The scripted raise outlives each pass, so it is removed first; otherwise an earlier
        // case's date-writing hook would fire again.
        Script().raises.erase("CopyFileRemote");
        if (c.uploadDate) {
            // The content must change for CopyFileRemote to run, which is where the hook stamps
            // the upload date onto the item.
            item->SetBool(u"Quellix.IsContentChanged", 1);
            Script().raises["CopyFileRemote"] = [&] {
                item->SetDate(u"RemoteFileLastModified", *c.uploadDate);
            };
        }
        EXPECT_EQ(c.isNew ? AddNew(item, c.document) : Update(item, c.document), S_OK);
        // -1 is the value written when the server date is dropped; an absent optional means the
        // delivery date was never written.
        EXPECT_EQ(item->Date(u"RemoteFileLastModified"), c.lastModified);
        EXPECT_EQ(item->Date(u"0x0e060040"), c.delivery);
    }
}

TEST_F(Upload, TheDatesAskUrgentBeforeInterim) {
    Script().allowsDuplicateNames = true;
    EXPECT_EQ(AddNew(item_), S_OK);
    std::vector<std::string> reads;
    // Only the first read of each flag is compared in order, so the urgent flag must be read
    // before the interim data.
    for (const auto& call : item_->Calls()) {
        if (call == "get_ItemBool KIVO.UrgentUpload" ||
            call == "get_ItemStr KIVO.InterimVersionData") {
            reads.push_back(call);
        }
    }
    EXPECT_THAT(reads, ElementsAre("get_ItemBool KIVO.UrgentUpload",
                                   "get_ItemStr KIVO.InterimVersionData"));
}

// ---- Caught errors ----

TEST_F(Upload, ErrorsDuringTheUploadBecomeSyncIssues) {
    // Errors thrown from CopyFileRemote are caught: a COM error or an hresult_exception with text
    // returns its HRESULT and writes ERROR with the text as the message; one without text returns
    // the code and only clears the issue type; an HTTP error becomes E_FAIL and is logged by the
    // outer entry point.
    const struct {
        const char* name;
        std::function<void()> raise;
        HRESULT result;
        std::optional<std::u16string> type;
        std::optional<std::u16string> message;
        const char* log;
    } cases[] = {
        {"COM error",
         [] { throw _com_error(E_ACCESSDENIED, testsupport::ErrorInfoWith(u"No access")); },
         E_ACCESSDENIED, u"ERROR", u"No access",
         "LSBaseFileSyncFilter::AddFile: Caught _com_error at interface when adding file - "
         "80070005, desc=No access msg="},
        {"error with a text", [] { throw hresult_exception(E_OUTOFMEMORY, "Too big"); },
         E_OUTOFMEMORY, u"ERROR", u"Too big",
         "LSBaseFileSyncFilter::AddFile: Caught hresult_exception at interface when adding file "
         "- 8007000e, desc=Too big"},
        {"error without a text", [] { throw hresult_exception(E_OUTOFMEMORY, ""); }, E_OUTOFMEMORY,
         u"", std::nullopt, "Caught hresult_exception at interface when adding file"},
        {"HTTP error", [] { throw LSHttpError(500, u"Server Error"); }, E_FAIL, u"", std::nullopt,
         "LSBaseFileSyncFilter::raw_AddNewDocument"},
    };
    Script().existingRemote = {};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture capture;
        Script().raises = {{"CopyFileRemote", c.raise}};
        HostMap item;
        EXPECT_EQ(AddNew(item), c.result);
        EXPECT_EQ(item->Str(u"Quellix.SyncIssueType"), c.type);
        EXPECT_EQ(item->Str(u"Quellix.SyncIssueMessage"), c.message);
        EXPECT_TRUE(capture.Contains(c.log));
        // No caught error reaches the identity write-back, so UniqueId never appears.
        EXPECT_FALSE(item->Has(u"UniqueId"));
    }
}

// ---- Stored identity ----

TEST_F(Upload, TheStoredIdentityIsTheFileIdOrFoundByName) {
    const struct {
        const char* name;
        const char16_t* fileName;
        const char16_t* fileId;
        HRESULT idRead;
        HRESULT result;
        const char16_t* nameAfter;
        const char16_t* identity;
    } cases[] = {
        {"file name and id", u"stored.docx", u"lib/7", S_OK, S_OK, u"stored.docx", u"lib/7"},
        {"file name only, found", u"known.docx", nullptr, S_OK, S_OK, u"known.docx", u"lib/9"},
        {"file name only, not found", u"stored.docx", nullptr, S_OK, MAPI_E_NOT_FOUND,
         u"stored.docx", u"stored.docx"},
        {"no file name", nullptr, nullptr, S_OK, S_OK, u"known.docx", u"lib/9"},
        {"unreadable id", u"stored.docx", u"lib/7", E_ACCESSDENIED, E_ACCESSDENIED, u"stored.docx",
         u"stored.docx"},
    };
    Script().idsByName = {{u"known.docx", u"lib/9"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostMap item;
        if (c.fileName != nullptr) {
            item->SetStr(u"Quellix.FromServerFileName", c.fileName);
        }
        if (c.fileId != nullptr) {
            item->SetStr(u"Quellix.FromServerFileId", c.fileId);
        }
        // Only the unreadable case makes the id read fail; every other case expects the read to
        // succeed.
        item->Fail(MapOp::GetItemStr, u"Quellix.FromServerFileId", c.idRead);
        // Starts as "known.docx" so the case with no stored name can show that the passed name is
        // what gets looked up.
        CStdStr name = u"known.docx";
        CStdStr identity;
        EXPECT_EQ(Filter().GetStoredRemoteFileId(name, item, identity), c.result);
        EXPECT_EQ(name, c.nameAfter);
        EXPECT_EQ(identity, c.identity);
    }
}

}  // namespace
