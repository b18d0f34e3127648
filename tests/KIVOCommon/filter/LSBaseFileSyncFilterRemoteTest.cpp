// Folder and delete operations through the test host: a renamed folder, a new folder with the
// properties written to it or its sync-issue message, and the deletion of documents and
// folders with the error text handed back to the host.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CorvaneCommon/CLSHash.h"
#include "CorvaneCommon/ModuleAttach.h"
#include "KIVOCommon/filter/LSBaseFileSyncFilter.h"
#include "KIVOCommon/http/LSHttpError.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComError.h"
#include "platform/text/CodePage.h"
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
using testsupport::BstrOut;
using testsupport::HostMap;
using testsupport::MapOp;
using testsupport::Writes;

// Gives the system's message text for an HRESULT through _com_error::ErrorMessage. Expected
// sync-issue and error texts are built with it, so they follow the system's message table and not
// a fixed string.
std::u16string SystemMessage(HRESULT hr) {
    return _com_error(hr).ErrorMessage();
}

// Base fixture for the folder and delete tests. It attaches this binary's module instance before
// each test, as the settings test does before it reads a resource default.
class RemoteOperations : public testsupport::ScriptedFilterTest {
protected:
    RemoteOperations() { AttachModule(OwnModuleInstance()); }

    // A temporary registry kept for each test's lifetime, so any settings the filter reads during
    // these tests come from it.
    testsupport::TempRegistry registry_;
};

// ---- Folder rename ----

class FolderUpdate : public RemoteOperations {
protected:
    // The shown name and the stored server name differ, so by default the update is a rename.
    // "lib/F" is the location the rename call is addressed to.
    FolderUpdate() {
        shown_->SetStr(u"0x3001001f", u"New name");
        folder_->SetStr(u"Quellix.FromServerFileName", u"Old name");
        folder_->SetStr(u"Quellix.FolderLocation", u"lib/F");
    }

    // The shown map goes in the second argument and the stored folder map in the third; `changed`
    // receives whether a rename was judged needed.
    HRESULT UpdateFolder(VARIANT_BOOL* changed) {
        return filter_->raw_UpdateFolder(0, shown_, folder_, changed);
    }

    HostMap shown_;
    HostMap folder_;
};

// The compare is case-sensitive. "new name" against "New name" still renames, and only the exact
// stored text "New name" leaves the folder alone.
TEST_F(FolderUpdate, AFolderWhoseNameChangedIsRenamed) {
    const struct {
        const char16_t* stored;
        bool renamed;
    } cases[] = {
        {u"Old name", true},
        {u"new name", true},
        {u"New name", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.stored));
        folder_->SetStr(u"Quellix.FromServerFileName", c.stored);
        Filter().ClearCalls();
        // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so the check below proves the flag is
        // written in both the renamed and the unchanged case.
        VARIANT_BOOL changed = 7;
        EXPECT_EQ(UpdateFolder(&changed), S_OK);
        EXPECT_EQ(changed, c.renamed ? VARIANT_TRUE : VARIANT_FALSE);
        if (c.renamed) {
            // The recorded call carries the stored folder location, the new shown name and the
            // folder map.
            EXPECT_THAT(Filter().Calls(), ElementsAre("RenameFolderRemote lib/F New name map"));
        } else {
            EXPECT_THAT(Filter().Calls(), IsEmpty());
        }
    }
    // No rename in the loop asks for a relist of the folder.
    EXPECT_FALSE(Filter()._relistNeeded);
}

// A stored name that cannot be read is not an error: the call returns S_OK and reports no change.
// Removing the shown name makes the same call fail with E_FAIL and a log line, and neither case
// reaches a remote hook.
TEST_F(FolderUpdate, UnreadableNamesRenameNothing) {
    testsupport::LogCapture capture;
    VARIANT_BOOL changed = 7;
    folder_->Fail(MapOp::GetItemStr, u"Quellix.FromServerFileName", E_ACCESSDENIED);
    EXPECT_EQ(UpdateFolder(&changed), S_OK);
    EXPECT_EQ(changed, VARIANT_FALSE);

    shown_->Remove(u"0x3001001f");
    changed = 7;
    EXPECT_EQ(UpdateFolder(&changed), E_FAIL);
    EXPECT_EQ(changed, VARIANT_FALSE);
    EXPECT_TRUE(capture.Contains("Failed to get PR_DISPLAY_NAME_W"));
    EXPECT_THAT(Filter().Calls(), IsEmpty());
}

// The change flag is set before the remote rename runs, so a failed rename still reports
// VARIANT_TRUE and returns the hook's HRESULT. Without a stored folder location the call returns
// ERROR_NOT_SUPPORTED as an HRESULT, makes no remote call and still reports the change.
TEST_F(FolderUpdate, AFailedRenameStillReportsTheChange) {
    Script().renameFolderRemote = E_ACCESSDENIED;
    VARIANT_BOOL changed = VARIANT_FALSE;
    EXPECT_EQ(UpdateFolder(&changed), E_ACCESSDENIED);
    EXPECT_EQ(changed, VARIANT_TRUE);

    folder_->Remove(u"Quellix.FolderLocation");
    Filter().ClearCalls();
    changed = VARIANT_FALSE;
    EXPECT_EQ(UpdateFolder(&changed), HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(changed, VARIANT_TRUE);
    EXPECT_THAT(Filter().Calls(), IsEmpty());
}

// Each null pointer is refused with E_POINTER before anything is written, so `changed` keeps its 7
// and no hook runs.
TEST_F(FolderUpdate, NullArgumentsAreRefused) {
    VARIANT_BOOL changed = 7;
    EXPECT_EQ(filter_->raw_UpdateFolder(0, nullptr, folder_, &changed), E_POINTER);
    EXPECT_EQ(filter_->raw_UpdateFolder(0, shown_, nullptr, &changed), E_POINTER);
    EXPECT_EQ(UpdateFolder(nullptr), E_POINTER);
    EXPECT_EQ(changed, 7);
    EXPECT_THAT(Filter().Calls(), IsEmpty());
}

// ---- Folder creation ----

class FolderCreation : public RemoteOperations {
protected:
    // The raw name "a:b?" is one the filter cleans: it creates and stores "a b". The script
    // answers the create with the location "lib/P/a b" and maps that location to its URL.
    FolderCreation() {
        parent_->SetStr(u"Quellix.FolderLocation", u"lib/P");
        folder_->SetStr(u"DisplayName", u"a:b?");
        Script().createdLocation = u"lib/P/a b";
        Script().folderUrls = {{u"lib/P/a b", u"https://host/P/a b"}};
    }

    // The 7 passed here reappears as the first field of the recorded CreateFolderRemote call.
    HRESULT CreateFolder() { return creatable_->raw_CreateFolder(7, parent_, folder_, 0); }

    // Obtained from filter_ by interface query, so it is the same object seen through the
    // creatable-folder interface.
    ILSCreateableFolderSyncFilterPtr creatable_{filter_};
    HostMap parent_;
    HostMap folder_;
};

// The remote create comes first, then the filter-name and URL lookups, the URL lookup being made
// with -1. The writes follow in a fixed order, ending with the cleaned name. UniqueId is the hash
// of the created location, so one location always gives the same id.
TEST_F(FolderCreation, ANewFolderIsCreatedAndRegistered) {
    EXPECT_EQ(CreateFolder(), S_OK);
    EXPECT_THAT(Filter().Calls(), ElementsAre("CreateFolderRemote 7 lib/P a b map", "GetFilterName",
                                              "GetFolderUrl lib/P/a b -1"));
    EXPECT_THAT(Writes(folder_),
                ElementsAre("put_ItemStr Quellix.RepositoryType=TEST",
                            "put_ItemStr Quellix.RepositoryLocation=lib/P/a b",
                            "put_ItemStr Quellix.FolderLocation=lib/P/a b",
                            "put_ItemStr Quellix.FolderLocationUrl=https://host/P/a b",
                            "put_ItemStr UniqueId=" +
                                platform::Utf16ToUtf8(CLSHash::GetHashForString(u"lib/P/a b")),
                            "put_ItemNum VersionId=1", "put_ItemStr DisplayName=a b"));
    EXPECT_TRUE(Filter()._relistNeeded);
}

// A null parent or folder map is refused before any hook or write.
TEST_F(FolderCreation, NullMapsAreRefused) {
    EXPECT_EQ(creatable_->raw_CreateFolder(7, nullptr, folder_, 0), E_POINTER);
    EXPECT_EQ(creatable_->raw_CreateFolder(7, parent_, nullptr, 0), E_POINTER);
    EXPECT_THAT(Filter().Calls(), IsEmpty());
    EXPECT_THAT(Writes(folder_), IsEmpty());
    EXPECT_TRUE(Filter()._relistNeeded);
}

// A leading dot is not kept as the start of the name: ".git" becomes "Untitled.git". The prefixed
// name is used for both the remote create and the stored DisplayName.
TEST_F(FolderCreation, ANameBeginningWithADotGetsAPrefix) {
    folder_->SetStr(u"DisplayName", u".git");
    EXPECT_EQ(CreateFolder(), S_OK);
    EXPECT_THAT(Filter().Calls(), Contains("CreateFolderRemote 7 lib/P Untitled.git map"));
    EXPECT_EQ(folder_->Str(u"DisplayName"), u"Untitled.git");
}

// Each pass starts from fresh empty maps and sets just one of the two inputs, so the trace label
// names the one left missing. The relist flag is cleared first to show that this failure sets it.
// The only write is the sync-issue message, holding the system text for MAPI_E_NOT_FOUND.
TEST_F(FolderCreation, AnUnreadableParentOrNameBecomesASyncIssue) {
    for (const bool parentReadable : {false, true}) {
        SCOPED_TRACE(parentReadable ? "folder name" : "parent location");
        HostMap parent;
        HostMap folder;
        // Replacing the fixture's maps drops the location and name set by the constructor.
        parent_ = parent;
        folder_ = folder;
        (parentReadable ? parent_ : folder_)
            ->SetStr(parentReadable ? u"Quellix.FolderLocation" : u"DisplayName", u"x");
        Filter().ClearCalls();
        Filter()._relistNeeded = false;
        EXPECT_EQ(CreateFolder(), MAPI_E_NOT_FOUND);
        EXPECT_THAT(Filter().Calls(), IsEmpty());
        EXPECT_THAT(Writes(folder_),
                    ElementsAre("put_ItemStr Quellix.SyncIssueFolderMessage=" +
                                platform::Utf16ToUtf8(SystemMessage(MAPI_E_NOT_FOUND))));
        EXPECT_TRUE(Filter()._relistNeeded);
    }
}

// A refused create returns the hook's HRESULT and logs it in hex (80070005 is E_ACCESSDENIED).
// Nothing is written to the folder, not even a sync-issue message, but a relist is still
// requested.
TEST_F(FolderCreation, AFolderTheServerRefusesWritesNothing) {
    testsupport::LogCapture capture;
    Script().createFolderRemote = E_ACCESSDENIED;
    EXPECT_EQ(CreateFolder(), E_ACCESSDENIED);
    EXPECT_TRUE(
        capture.Contains("LSBaseFileSyncFilter::raw_CreateFolderUnexpected return: 80070005"));
    EXPECT_THAT(Writes(folder_), IsEmpty());
    EXPECT_TRUE(Filter()._relistNeeded);
}

// A failed write of any of the three identifying properties returns that write's HRESULT and logs
// the property's name. The registration stops before UniqueId, and no sync-issue message is
// stored.
TEST_F(FolderCreation, AFolderWhoseTypeOrLocationCannotBeStoredFails) {
    const char16_t* required[] = {u"Quellix.RepositoryType", u"Quellix.RepositoryLocation",
                                  u"Quellix.FolderLocation"};
    for (const char16_t* property : required) {
        SCOPED_TRACE(platform::Utf16ToUtf8(property));
        testsupport::LogCapture capture;
        HostMap folder;
        folder_ = folder;
        folder_->SetStr(u"DisplayName", u"x");
        folder_->Fail(MapOp::PutItemStr, property, E_ACCESSDENIED);
        EXPECT_EQ(CreateFolder(), E_ACCESSDENIED);
        EXPECT_TRUE(
            capture.Contains("LSBaseFileSyncFilter::raw_CreateFolder: Failed to store the "
                             "new folder's " +
                             platform::Utf16ToUtf8(property) + " 80070005"));
        EXPECT_FALSE(folder_->Has(u"UniqueId"));
        EXPECT_FALSE(folder_->Has(u"Quellix.SyncIssueFolderMessage"));
    }
}

// A failed URL lookup keeps the writes made before it, such as the folder location, but stops
// before UniqueId and VersionId. The cleaned name is written last, so DisplayName keeps the raw
// "a:b?". The failure is recorded as the folder's sync-issue message.
TEST_F(FolderCreation, AFailedAddressEndsTheRegistrationWithASyncIssue) {
    Script().getFolderUrl = E_ACCESSDENIED;
    EXPECT_EQ(CreateFolder(), E_ACCESSDENIED);
    EXPECT_EQ(folder_->Str(u"Quellix.FolderLocation"), u"lib/P/a b");
    EXPECT_FALSE(folder_->Has(u"UniqueId"));
    EXPECT_FALSE(folder_->Has(u"VersionId"));
    EXPECT_EQ(folder_->Str(u"DisplayName"), u"a:b?");
    EXPECT_EQ(folder_->Str(u"Quellix.SyncIssueFolderMessage"), SystemMessage(E_ACCESSDENIED));
}

// ---- Deletion ----

class Deletion : public RemoteOperations {
protected:
    // The document has a server file id and no folder location, which is what makes the delete
    // take the document path.
    Deletion() { document_->SetStr(u"Quellix.FromServerFileId", u"lib/7"); }

    HRESULT Delete(ILSPropertyMap* map, BSTR* errorText) {
        return deleteable_->raw_DeleteItem(map, errorText);
    }

    ILSDeleteableSyncFilterPtr deleteable_{filter_};
    HostMap document_;
};

// Error text is handed back only when the hook supplied a non-empty message, whether or not the
// delete succeeded. An empty message leaves the BSTR null. A relist is requested in all four
// cases, failures included.
TEST_F(Deletion, ADocumentIsDeletedByItsIdentity) {
    const struct {
        HRESULT result;
        const char16_t* message;
        std::optional<std::u16string> errorText;
    } cases[] = {
        {S_OK, u"", std::nullopt},
        {S_OK, u"Moved to the recycle bin", u"Moved to the recycle bin"},
        {E_ACCESSDENIED, u"", std::nullopt},
        {E_ACCESSDENIED, u"Locked by Ann", u"Locked by Ann"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.message));
        Script().deleteFileRemote = c.result;
        Script().deleteMessage = c.message;
        Filter().ClearCalls();
        Filter()._relistNeeded = false;
        // A fresh holder on each pass, so one case's text cannot carry into the next.
        BstrOut errorText;
        EXPECT_EQ(Delete(document_, &errorText.value), c.result);
        EXPECT_EQ(errorText.Text(), c.errorText);
        EXPECT_THAT(Filter().Calls(), ElementsAre("DeleteFileRemote lib/7"));
        EXPECT_TRUE(Filter()._relistNeeded);
    }
}

// A map with a folder location takes the folder path even when it also has a file id. The default
// folder hook returns E_NOTIMPL and logs. Once scripted to S_OK with a message, that message
// becomes the error text. Both recorded calls carry only the map, so the file id is not passed.
TEST_F(Deletion, AnyMapWithAFolderLocationIsAFolder) {
    testsupport::LogCapture capture;
    HostMap folder;
    folder->SetStr(u"Quellix.FolderLocation", u"lib/F");
    folder->SetStr(u"Quellix.FromServerFileId", u"lib/7");
    BstrOut errorText;
    EXPECT_EQ(Delete(folder, &errorText.value), E_NOTIMPL);
    EXPECT_TRUE(capture.Contains("DeleteFolderRemote not implemented"));
    EXPECT_EQ(errorText.Text(), std::nullopt);

    Script().deleteFolderRemote = S_OK;
    Script().deleteMessage = u"Folder kept: not empty";
    EXPECT_EQ(Delete(folder, &errorText.value), S_OK);
    EXPECT_EQ(errorText.Text(), u"Folder kept: not empty");
    EXPECT_THAT(Filter().Calls(), ElementsAre("DeleteFolderRemote map", "DeleteFolderRemote map"));
}

// Without a server file id the delete returns MAPI_E_NOT_FOUND without calling the remote delete.
// It gives no error text and still requests a relist.
TEST_F(Deletion, ADocumentWithoutIdentityIsNotDeleted) {
    HostMap unknown;
    BstrOut errorText;
    EXPECT_EQ(Delete(unknown, &errorText.value), MAPI_E_NOT_FOUND);
    EXPECT_EQ(errorText.Text(), std::nullopt);
    EXPECT_THAT(Filter().Calls(), Not(Contains(StartsWith("DeleteFileRemote"))));
    EXPECT_TRUE(Filter()._relistNeeded);
}

// Each kind of exception the remote delete throws maps to its own result and error text. A COM
// error gives E_FAIL and its description. An HTTP error gives E_FAIL with the reason followed by
// the status in parentheses. A thrown bare HRESULT is returned as it is, with its system text.
// Anything else gives E_FAIL with E_FAIL's system text.
TEST_F(Deletion, ErrorsBecomeTheHostsErrorText) {
    const struct {
        const char* name;
        std::function<void()> raise;
        HRESULT result;
        std::u16string errorText;
        std::string log;
    } cases[] = {
        {"COM error",
         [] { throw _com_error(E_ACCESSDENIED, testsupport::ErrorInfoWith(u"No access")); }, E_FAIL,
         u"No access",
         "Error - No access msg=" + platform::Utf16ToUtf8(SystemMessage(E_ACCESSDENIED))},
        {"COM error without description", [] { throw _com_error(E_OUTOFMEMORY); }, E_FAIL, u"",
         "Error -  msg=" + platform::Utf16ToUtf8(SystemMessage(E_OUTOFMEMORY))},
        {"HTTP error", [] { throw LSHttpError(404, u"Not Found"); }, E_FAIL, u"Not Found (404)",
         "Http Error is :Not Found (404)"},
        {"bare HRESULT", [] { throw E_ACCESSDENIED; }, E_ACCESSDENIED,
         SystemMessage(E_ACCESSDENIED), ""},
        {"anything else", [] { throw std::runtime_error("boom"); }, E_FAIL, SystemMessage(E_FAIL),
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture capture;
        // The remote delete hook runs the case's thrower in place of completing normally.
        Script().raises = {{"DeleteFileRemote", c.raise}};
        BstrOut errorText;
        EXPECT_EQ(Delete(document_, &errorText.value), c.result);
        EXPECT_EQ(errorText.Text(), c.errorText);
        EXPECT_TRUE(capture.Contains(c.log));
    }
}

}  // namespace
