/*
 * Checks the spelling of the names in NamedProperties' vocabulary against literal text. One test
 * rebuilds each property tag name from its numeric tag with ToHex and compares the result with the
 * stored text, so the numbers and the texts cannot drift apart. The other walks a table of member
 * addresses and expected UTF-16 texts, and each row must match exactly, case included. Both tests
 * read only static members, so they need no setup and can run in any order.
 */
#include "KIVOCommon/filter/NamedProperties.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "CorvaneCommon/TextHelpers.h"
#include "platform/text/CodePage.h"

namespace {

// Tag names are spelled as ToHex writes the tag.
TEST(NamedProperties, TagNamesAreTheTextsThatToHexMakes) {
    // Each entry pairs the number given to ToHex with the address of the static name it must
    // produce. Taking addresses keeps the table pointing at the members themselves rather than at
    // values built for the table.
    const std::pair<DWORD, const _bstr_t*> tags[] = {
        {0x001A001F, &NamedProperties::TagMessageClass},
        {0x3001001F, &NamedProperties::TagDisplayName},
        {0x0E060040, &NamedProperties::TagMessageDeliveryTime},
        {0x30080040, &NamedProperties::TagLastModificationTime},
        {0x0C1A001F, &NamedProperties::TagSenderName},
        {0x0042001F, &NamedProperties::TagSentRepresentingName},
        {0x0E04001F, &NamedProperties::TagDisplayTo},
        {0x0E1B000B, &NamedProperties::TagHasAttach},
    };
    // Structured bindings split each pair. All eight rows are checked with no early stop, so one
    // wrong entry still lets the others report.
    for (const auto& [tag, name] : tags) {
        // ToHex must write "0x" followed by eight lowercase, zero-padded hex digits. For example,
        // 0x0042001F must give "0x0042001f", which is the stored TagSentRepresentingName text in
        // the second test.
        EXPECT_EQ(ToHex(tag), CStdStr(*name));
    }
    // TagMessageClassUpper is "0x001A001F" and TagMessageClass is "0x001a001f". This call passes
    // no second argument, so it passes only if the default Equals ignores letter case.
    EXPECT_TRUE(CStdStr(NamedProperties::TagMessageClassUpper)
                    .Equals(CStdStr(NamedProperties::TagMessageClass).c_str()));
}

// Every name of the vocabulary against its stored text, exactly, case included: these names
// persist on the user's Outlook objects and in the host.
TEST(NamedProperties, EveryNameIsSpelledAsStored) {
    // Row order does not matter because each row is checked on its own. A name added to
    // NamedProperties without a row here goes unchecked. A row whose text differs from the stored
    // one fails with both spellings printed.
    const std::pair<const _bstr_t*, const char16_t*> names[] = {
        {&NamedProperties::UniqueId, u"UniqueId"},
        {&NamedProperties::VersionId, u"VersionId"},
        {&NamedProperties::DisplayName, u"DisplayName"},
        {&NamedProperties::FileName, u"FileName"},
        {&NamedProperties::Extension, u"Extension"},
        {&NamedProperties::ExternalAttachmentFilename, u"ExternalAttachmentFilename"},
        {&NamedProperties::RemoteFileLastModified, u"RemoteFileLastModified"},
        {&NamedProperties::QuellixFromServerETag, u"Quellix.FromServerETag"},
        {&NamedProperties::QuellixUserRequestedOverwriteServerETag,
         u"Quellix.UserRequestedOverwriteServerETag"},
        {&NamedProperties::QuellixFromServerFileName, u"Quellix.FromServerFileName"},
        {&NamedProperties::QuellixFromServerFileId, u"Quellix.FromServerFileId"},
        {&NamedProperties::QuellixFromServerFileUrl, u"Quellix.FromServerFileUrl"},
        {&NamedProperties::QuellixFromServerVersion, u"Quellix.FromServerVersion"},
        {&NamedProperties::QuellixFormRegionClass, u"Quellix.FormRegionClass"},
        {&NamedProperties::QuellixBeforeFormRegionClass, u"Quellix.BeforeFormRegionClass"},
        {&NamedProperties::QuellixChangedFields, u"Quellix.ChangedFields"},
        {&NamedProperties::QuellixMessageIsUnchanged, u"Quellix.MessageIsUnchanged"},
        {&NamedProperties::QuellixIsContentChanged, u"Quellix.IsContentChanged"},
        {&NamedProperties::QuellixBrandNewMessage, u"Quellix.BrandNewMessage"},
        {&NamedProperties::QuellixSyncIssueType, u"Quellix.SyncIssueType"},
        {&NamedProperties::QuellixSyncIssueMessage, u"Quellix.SyncIssueMessage"},
        {&NamedProperties::QuellixLocalChangeInfo, u"Quellix.LocalChangeInfo"},
        {&NamedProperties::QuellixRemoteChangeETag, u"Quellix.RemoteChangeETag"},
        {&NamedProperties::KIVORenamedFilename, u"KIVO.RenamedFilename"},
        {&NamedProperties::KIVOInterimVersionData, u"KIVO.InterimVersionData"},
        {&NamedProperties::KIVOUrgentUpload, u"KIVO.UrgentUpload"},
        {&NamedProperties::KIVOUserRequestedOverwriteServerLastModified,
         u"KIVO.UserRequestedOverwriteServerLastModified"},
        {&NamedProperties::KIVODuplicateHash, u"KIVO.DuplicateHash"},
        {&NamedProperties::KIVODocIdLib, u"KIVO.DocIdLib"},
        {&NamedProperties::KIVOOriginalAttachmentCreateDate, u"KIVO.OriginalAttachmentCreateDate"},
        {&NamedProperties::KIVOAddItemMigrationLocation, u"KIVO.AddItemMigrationLocation"},
        {&NamedProperties::KIVOAssociatedFolderName, u"KIVO.AssociatedFolderName"},
        {&NamedProperties::OwsPermMask, u"ows-PermMask"},
        {&NamedProperties::OwsCheckoutUser, u"ows-CheckoutUser"},
        {&NamedProperties::OwsContentType, u"ows-ContentType"},
        {&NamedProperties::OwsContentTypeId, u"ows-ContentTypeId"},
        {&NamedProperties::DefaultEmailFileIdProperty, u"ows-EmailFileId"},
        {&NamedProperties::DefaultDocIdProperty, u"Document ID Value"},
        {&NamedProperties::QuellixRepositoryType, u"Quellix.RepositoryType"},
        {&NamedProperties::QuellixRepositoryLocation, u"Quellix.RepositoryLocation"},
        {&NamedProperties::QuellixFolderLocation, u"Quellix.FolderLocation"},
        {&NamedProperties::QuellixFromServerShortItemId, u"Quellix.FromServerShortItemId"},
        {&NamedProperties::KIVOPermMask2, u"KIVO.PermMask2"},
        {&NamedProperties::QuellixNoDocsAllowed, u"Quellix.NoDocsAllowed"},
        {&NamedProperties::QuellixBackgroundSyncDisabled, u"Quellix.BackgroundSyncDisabled"},
        {&NamedProperties::KIVOCustomDirectoryIconIndex, u"KIVO.CustomDirectoryIconIndex"},
        {&NamedProperties::SPIsList, u"SPIsList"},
        {&NamedProperties::FilterPropertyName, u"FilterPropertyName"},
        {&NamedProperties::FilterPropertyValue, u"FilterPropertyValue"},
        {&NamedProperties::QuellixSyncIssueFolderMessage, u"Quellix.SyncIssueFolderMessage"},
        {&NamedProperties::KIVORecordType, u"KIVO.RecordType"},
        {&NamedProperties::KIVOAddFolderRecordType, u"KIVO.AddFolderRecordType"},
        {&NamedProperties::KIVOFolderDeferCreationUntilParentSync,
         u"KIVO.FolderDeferCreationUntilParentSync"},
        {&NamedProperties::KIVOLastFullSyncDateTime, u"KIVO.LastFullSyncDateTime"},
        {&NamedProperties::KIVOIncrementalSyncLastDocId, u"KIVO.IncrementalSyncLastDocId"},
        {&NamedProperties::KIVOIsFolderPropMap, u"KIVO.IsFolderPropMap"},
        {&NamedProperties::KIVOLoginNameForUser, u"KIVO.LoginNameForUser"},
        {&NamedProperties::ChangeToken, u"ChangeToken"},
        {&NamedProperties::KIVONumBatches, u"KIVONumBatches"},
        {&NamedProperties::QuellixRepositoryTypeDisplayName, u"Quellix.RepositoryTypeDisplayName"},
        {&NamedProperties::KIVORepositoryOriginalLocation, u"KIVO.RepositoryOriginalLocation"},
        {&NamedProperties::QuellixFolderLocationUrl, u"Quellix.FolderLocationUrl"},
        {&NamedProperties::QuellixSyncDisabled, u"Quellix.SyncDisabled"},
        {&NamedProperties::QuellixMainFolder, u"Quellix.MainFolder"},
        {&NamedProperties::KIVODisableFolderCreation, u"KIVO.DisableFolderCreation"},
        {&NamedProperties::KIVOWebServiceURL, u"KIVO.WebServiceURL"},
        {&NamedProperties::QuellixNoPropertyPages, u"Quellix.NoPropertyPages"},
        {&NamedProperties::CTInfo, u"CTInfo"},
        {&NamedProperties::CTInfoVer, u"CTInfoVer"},
        {&NamedProperties::CTDocumentPrefix, u"CT-"},
        {&NamedProperties::HPRMDatabaseInfo, u"HPRMDatabaseInfo"},
        {&NamedProperties::HPRMDocInFoldersOnly, u"HPRMDocInFoldersOnly"},
        {&NamedProperties::PermMaskFull, u"0x7FFFFFFFFFFFFFFF"},
        {&NamedProperties::PermMaskReadOnly, u"0x0000000000000001"},
        {&NamedProperties::TagMessageClass, u"0x001a001f"},
        {&NamedProperties::TagMessageClassUpper, u"0x001A001F"},
        {&NamedProperties::TagDisplayName, u"0x3001001f"},
        {&NamedProperties::TagMessageDeliveryTime, u"0x0e060040"},
        {&NamedProperties::TagLastModificationTime, u"0x30080040"},
        {&NamedProperties::TagSenderName, u"0x0c1a001f"},
        {&NamedProperties::TagSentRepresentingName, u"0x0042001f"},
        {&NamedProperties::TagDisplayTo, u"0x0e04001f"},
        {&NamedProperties::TagHasAttach, u"0x0e1b000b"},
        {&NamedProperties::SyncIssueDuplicate, u"DUPLICATE"},
        {&NamedProperties::SyncIssueConflict, u"CONFLICT"},
        {&NamedProperties::SyncIssueError, u"ERROR"},
        {&NamedProperties::SyncIssueErrorSuccess, u"ERRORSUCCESS"},
        {&NamedProperties::MessageClassDocument, u"IPM.Document"},
        {&NamedProperties::MessageClassKIVODoc, u"IPM.Post.KIVO.Doc"},
        {&NamedProperties::MessageClassPostPrefix, u"IPM.Post"},
        {&NamedProperties::RepositoryTypeHPRM, u"HPRM"},
        {&NamedProperties::DateTimeFieldProgId, u"KIVO.DateTimeField.1"},
        {&NamedProperties::SimpleFieldProgId, u"KIVO.SimpleField.1"},
    };
    // Every row is compared, and the loop keeps going after a failure.
    for (const auto& [name, text] : names) {
        // The second argument, true, is the comparison this test uses for an exact match, case
        // included. The first test's call without it accepted a difference in case only.
        EXPECT_TRUE(CStdStr(*name).Equals(text, true))
            << platform::Utf16ToUtf8(text) << " is " << platform::Utf16ToUtf8(CStdStr(*name));
    }
    // KIVOBatchFormat is a plain char16_t string rather than a _bstr_t, so it is checked outside
    // the table. Wrapping it in std::u16string makes the comparison cover every character, case
    // included.
    EXPECT_EQ(std::u16string(NamedProperties::KIVOBatchFormat), u"KIVOBatch%d");
}

}  // namespace
