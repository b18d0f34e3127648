#pragma once
// The named-property vocabulary: every name under which the system keeps state in the host's
// property maps, spelled exactly as stored, with the fixed values some of them hold. These
// names persist on the user's Outlook objects from one run to the next; change none.
//
// The constants are process-wide, immutable and created once at start-up. Being inline
// variables of this header, each is initialised before any namespace-scope variable of a
// source file that includes it, so other start-up constants may be built from them.
//
// Types: text (get_ItemStr/put_ItemStr or a line of put_ItemStrArray), number (LONG), date
// (DATE), flag (one-byte boolean). Names of the repository filter's own record properties
// begin with its filter name and "-" ("HPRM-") and are not listed here.

#include "hostapi/PropertyNames.h"
#include "platform/com/BstrT.h"

namespace NamedProperties {

// Item properties.
inline const _bstr_t UniqueId{PropertyNames::UniqueId};  // text; also on folders
inline const _bstr_t VersionId{u"VersionId"};            // number; also on folders
inline const _bstr_t DisplayName{u"DisplayName"};        // text; also on folders
inline const _bstr_t FileName{u"FileName"};              // text
inline const _bstr_t Extension{u"Extension"};            // text
inline const _bstr_t ExternalAttachmentFilename{u"ExternalAttachmentFilename"};    // text
inline const _bstr_t RemoteFileLastModified{u"RemoteFileLastModified"};            // date
inline const _bstr_t QuellixFromServerETag{PropertyNames::QuellixFromServerETag};  // text
inline const _bstr_t QuellixUserRequestedOverwriteServerETag{
    u"Quellix.UserRequestedOverwriteServerETag"};                                      // text
inline const _bstr_t QuellixFromServerFileName{u"Quellix.FromServerFileName"};         // text
inline const _bstr_t QuellixFromServerFileId{PropertyNames::QuellixFromServerFileId};  // text
inline const _bstr_t QuellixFromServerFileUrl{u"Quellix.FromServerFileUrl"};           // text
inline const _bstr_t QuellixFromServerVersion{u"Quellix.FromServerVersion"};           // text
// The revision of the item's document on the server as the filter last saw it (listed, or
// answered to an upload): its revision number and its update time to the service's full
// precision, "<number>;<YYYY-MM-DDTHH:MM:SS.fffffff>". Equal texts name the same revision.
inline const _bstr_t KIVOServerRevision{PropertyNames::KIVOServerRevision};  // text
// When a listed item's record was made, to the service's full precision, in the form of the
// time of "KIVO.ServerRevision": the host finds the records its own uploads made by it.
inline const _bstr_t KIVOServerCreated{PropertyNames::KIVOServerCreated};  // text
// On a listed folder's map: a time of the service's clock no later than the listing's latest
// page (its "Date" less a margin for the skew between the service's machines), in the form of
// "KIVO.ServerCreated": whatever the service makes after the listing is dated no earlier.
inline const _bstr_t KIVOServiceClock{PropertyNames::KIVOServiceClock};  // text
// Set on a new document's item when the service filed its record in another container than the
// folder it was sent to (a closed container's last part): that container's name.
inline const _bstr_t KIVOFiledIn{PropertyNames::KIVOFiledIn};  // text
// Set on a new document's item whose post the service refused when a read of the folder's own
// record then proved it gone from the server (deleted, not moved): no upload into it can go.
inline const _bstr_t KIVOFolderGone{PropertyNames::KIVOFolderGone};  // flag
// Who made a listed item's record: the uri of the creator's location, as "KIVO.LoginUriForUser"
// names the signed-in user, so that the host knows its user's records by identity, not by name.
inline const _bstr_t KIVOServerCreator{PropertyNames::KIVOServerCreator};  // text
// Set on a failed upload that proves nothing was made: the service itself refused the post (its
// own error with a 4xx status that is not one of sign-in, time or load), or the record to
// revise is gone. Cleared on any other failed post, which may come after the record or
// revision was made.
inline const _bstr_t KIVOUploadRefused{PropertyNames::KIVOUploadRefused};  // flag
// Set on an item whose download failed for good: the reply's status refuses the read (access
// denied, not found; not one of sign-in, time, load or a server's error). Any other failure
// (a proxy's error, a reset, a time-out) may pass, and does not set it.
inline const _bstr_t KIVOReadRefused{PropertyNames::KIVOReadRefused};  // flag
// Set on an item whose download the service answered with its own error (its JSON) with a
// status that may pass (a 500): a read answered so again is refused.
inline const _bstr_t KIVOReadServiceError{PropertyNames::KIVOReadServiceError};  // flag
// Set by the host on an item whose revision it sends: the content hashes (as
// GetHashForLocalFile gives them) of the bytes it sent as revisions of the item earlier and got
// no answer for, one a line. A server revision holding them is the host's own, no conflict.
inline const _bstr_t KIVOSentUnanswered{PropertyNames::KIVOSentUnanswered};                // text
inline const _bstr_t QuellixFormRegionClass{u"Quellix.FormRegionClass"};                   // text
inline const _bstr_t QuellixBeforeFormRegionClass{u"Quellix.BeforeFormRegionClass"};       // text
inline const _bstr_t QuellixChangedFields{u"Quellix.ChangedFields"};                       // text
inline const _bstr_t QuellixMessageIsUnchanged{PropertyNames::QuellixMessageIsUnchanged};  // flag
inline const _bstr_t QuellixIsContentChanged{PropertyNames::QuellixIsContentChanged};      // flag
inline const _bstr_t QuellixBrandNewMessage{PropertyNames::QuellixBrandNewMessage};        // number
inline const _bstr_t QuellixSyncIssueType{PropertyNames::QuellixSyncIssueType};            // text
inline const _bstr_t QuellixSyncIssueMessage{PropertyNames::QuellixSyncIssueMessage};      // text
inline const _bstr_t QuellixLocalChangeInfo{u"Quellix.LocalChangeInfo"};                   // text
inline const _bstr_t QuellixRemoteChangeETag{u"Quellix.RemoteChangeETag"};                 // text
inline const _bstr_t KIVORenamedFilename{u"KIVO.RenamedFilename"};                         // text
inline const _bstr_t KIVOInterimVersionData{u"KIVO.InterimVersionData"};                   // text
inline const _bstr_t KIVOUrgentUpload{u"KIVO.UrgentUpload"};                               // flag
inline const _bstr_t KIVOUserRequestedOverwriteServerLastModified{
    u"KIVO.UserRequestedOverwriteServerLastModified"};          // date
inline const _bstr_t KIVODuplicateHash{u"KIVO.DuplicateHash"};  // text
inline const _bstr_t KIVODocIdLib{u"KIVO.DocIdLib"};            // text
inline const _bstr_t KIVOOriginalAttachmentCreateDate{
    u"KIVO.OriginalAttachmentCreateDate"};                                            // date
inline const _bstr_t KIVOAddItemMigrationLocation{u"KIVO.AddItemMigrationLocation"};  // text
inline const _bstr_t KIVOAssociatedFolderName{u"KIVO.AssociatedFolderName"};          // text
inline const _bstr_t OwsPermMask{u"ows-PermMask"};                                    // text
inline const _bstr_t OwsCheckoutUser{u"ows-CheckoutUser"};                            // text
inline const _bstr_t OwsContentType{u"ows-ContentType"};                              // text
inline const _bstr_t OwsContentTypeId{u"ows-ContentTypeId"};                          // text
// Defaults of the settings "SharePointSync.EmailFileIdProperty" and "DocIdProperty", which
// name two further item properties.
inline const _bstr_t DefaultEmailFileIdProperty{u"ows-EmailFileId"};
inline const _bstr_t DefaultDocIdProperty{u"Document ID Value"};

// Folder properties.
inline const _bstr_t QuellixRepositoryType{u"Quellix.RepositoryType"};  // text; also main folder
inline const _bstr_t QuellixRepositoryLocation{
    PropertyNames::QuellixRepositoryLocation};                          // text; also main
inline const _bstr_t QuellixFolderLocation{u"Quellix.FolderLocation"};  // text; also main folder
inline const _bstr_t QuellixFromServerShortItemId{u"Quellix.FromServerShortItemId"};  // text
inline const _bstr_t KIVOPermMask2{u"KIVO.PermMask2"};  // text; also main folder
inline const _bstr_t QuellixNoDocsAllowed{
    PropertyNames::QuellixNoDocsAllowed};  // flag; also main folder
inline const _bstr_t QuellixBackgroundSyncDisabled{u"Quellix.BackgroundSyncDisabled"};  // number
inline const _bstr_t KIVOCustomDirectoryIconIndex{u"KIVO.CustomDirectoryIconIndex"};    // number
inline const _bstr_t SPIsList{u"SPIsList"};                        // flag; also main folder
inline const _bstr_t FilterPropertyName{u"FilterPropertyName"};    // text
inline const _bstr_t FilterPropertyValue{u"FilterPropertyValue"};  // text
inline const _bstr_t QuellixSyncIssueFolderMessage{
    PropertyNames::QuellixSyncIssueFolderMessage};        // text
inline const _bstr_t KIVORecordType{u"KIVO.RecordType"};  // text
inline const _bstr_t KIVOAddFolderRecordType{
    PropertyNames::KIVOAddFolderRecordType};  // text; also items
inline const _bstr_t KIVOFolderDeferCreationUntilParentSync{
    u"KIVO.FolderDeferCreationUntilParentSync"};                                      // number
inline const _bstr_t KIVOLastFullSyncDateTime{u"KIVO.LastFullSyncDateTime"};          // date
inline const _bstr_t KIVOIncrementalSyncLastDocId{u"KIVO.IncrementalSyncLastDocId"};  // text
inline const _bstr_t KIVOIsFolderPropMap{u"KIVO.IsFolderPropMap"};                    // flag
inline const _bstr_t KIVOLoginNameForUser{PropertyNames::KIVOLoginNameForUser};       // text
inline const _bstr_t KIVOLoginUriForUser{PropertyNames::KIVOLoginUriForUser};         // text
// The listing continuation: the start index of the next page in decimal, or empty.
inline const _bstr_t ChangeToken{PropertyNames::ChangeToken};  // text
// In a folder's custom store: the number of id batches, and batch n (from 1) by this format.
inline const _bstr_t KIVONumBatches{u"KIVONumBatches"};
inline constexpr const char16_t* KIVOBatchFormat = u"KIVOBatch%d";

// Main-folder (repository) properties.
inline const _bstr_t QuellixRepositoryTypeDisplayName{u"Quellix.RepositoryTypeDisplayName"};
inline const _bstr_t KIVORepositoryOriginalLocation{u"KIVO.RepositoryOriginalLocation"};  // text
inline const _bstr_t QuellixFolderLocationUrl{u"Quellix.FolderLocationUrl"};              // text
inline const _bstr_t QuellixSyncDisabled{u"Quellix.SyncDisabled"};                        // number
inline const _bstr_t QuellixMainFolder{u"Quellix.MainFolder"};                            // number
inline const _bstr_t KIVODisableFolderCreation{u"KIVO.DisableFolderCreation"};            // flag
inline const _bstr_t KIVOWebServiceURL{PropertyNames::KIVOWebServiceURL};                 // text
inline const _bstr_t QuellixNoPropertyPages{u"Quellix.NoPropertyPages"};                  // flag
// The record-type catalogue document, its version, and the prefix of the per-record-type
// documents.
inline const _bstr_t CTInfo{u"CTInfo"};        // text
inline const _bstr_t CTInfoVer{u"CTInfoVer"};  // number
inline const _bstr_t CTDocumentPrefix{u"CT-"};
inline const _bstr_t HPRMDatabaseInfo{u"HPRMDatabaseInfo"};          // text
inline const _bstr_t HPRMDocInFoldersOnly{u"HPRMDocInFoldersOnly"};  // flag

// Values of "KIVO.PermMask2" and "ows-PermMask" (the base writes the full or the read-only
// mask when the filter gives none).
inline const _bstr_t PermMaskFull{u"0x7FFFFFFFFFFFFFFF"};
inline const _bstr_t PermMaskNoDelete{u"0x7FFFFFFFFFFFFFF7"};  // everything but delete
inline const _bstr_t PermMaskNoEdit{u"0x7FFFFFFFFFFFFFFB"};    // everything but edit
inline const _bstr_t PermMaskAddOnly{u"0x0000000000000002"};   // records may be created
inline const _bstr_t PermMaskReadOnly{u"0x0000000000000001"};

// Tagged MAPI properties: "0x" and the tag in eight lower-case hexadecimal digits, as ToHex
// writes it; the host resolves either letter case to the same property.
inline const _bstr_t TagMessageClass{PropertyNames::TagMessageClass};  // PR_MESSAGE_CLASS_W, text
inline const _bstr_t TagMessageClassUpper{u"0x001A001F"};     // the same, as one reader spells it
inline const _bstr_t TagDisplayName{u"0x3001001f"};           // PR_DISPLAY_NAME_W, text
inline const _bstr_t TagMessageDeliveryTime{u"0x0e060040"};   // PR_MESSAGE_DELIVERY_TIME, date
inline const _bstr_t TagLastModificationTime{u"0x30080040"};  // PR_LAST_MODIFICATION_TIME, date
inline const _bstr_t TagSenderName{u"0x0c1a001f"};            // PR_SENDER_NAME_W, text
inline const _bstr_t TagSentRepresentingName{u"0x0042001f"};  // PR_SENT_REPRESENTING_NAME_W
inline const _bstr_t TagDisplayTo{u"0x0e04001f"};             // PR_DISPLAY_TO_W, text
inline const _bstr_t TagHasAttach{u"0x0e1b000b"};             // PR_HASATTACH, flag

// Values of "Quellix.SyncIssueType"; clearing it writes the empty value.
inline const _bstr_t SyncIssueDuplicate{u"DUPLICATE"};
inline const _bstr_t SyncIssueConflict{u"CONFLICT"};
inline const _bstr_t SyncIssueError{u"ERROR"};
inline const _bstr_t SyncIssueErrorSuccess{u"ERRORSUCCESS"};

// Message classes: an item whose class begins with one of the two document classes is a
// document, unless its earlier class begins with the post prefix.
inline const _bstr_t MessageClassDocument{u"IPM.Document"};
inline const _bstr_t MessageClassKIVODoc{u"IPM.Post.KIVO.Doc"};
inline const _bstr_t MessageClassPostPrefix{u"IPM.Post"};

// The repository filter's name, the value of "Quellix.RepositoryType" on its folders.
inline const _bstr_t RepositoryTypeHPRM{u"HPRM"};

// ProgIDs of the host's field editing controls.
inline const _bstr_t DateTimeFieldProgId{u"KIVO.DateTimeField.1"};
inline const _bstr_t SimpleFieldProgId{u"KIVO.SimpleField.1"};

}  // namespace NamedProperties
