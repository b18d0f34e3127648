#pragma once
// The names of the properties that the host itself reads or writes in the filter's property
// maps, spelled exactly as stored. The filter's vocabulary (KIVOCommon/filter/NamedProperties.h)
// takes these names from here, so that the host and the filter cannot spell one apart.

namespace PropertyNames {

// Where a folder's unfinished listing goes on from, as the filter stores it.
inline constexpr char16_t ChangeToken[] = u"ChangeToken";
inline constexpr char16_t KIVOAddFolderRecordType[] = u"KIVO.AddFolderRecordType";
inline constexpr char16_t KIVOLoginNameForUser[] = u"KIVO.LoginNameForUser";
inline constexpr char16_t KIVOLoginUriForUser[] = u"KIVO.LoginUriForUser";
inline constexpr char16_t KIVOReadRefused[] = u"KIVO.ReadRefused";
inline constexpr char16_t KIVOReadServiceError[] = u"KIVO.ReadServiceError";
// The filter's hashes of the bytes the host sent as revisions of an item and got no answer
// for, one a line: the host sets them on the item for an upload.
inline constexpr char16_t KIVOSentUnanswered[] = u"KIVO.SentUnanswered";
inline constexpr char16_t KIVOFiledIn[] = u"KIVO.FiledIn";
inline constexpr char16_t KIVOFolderGone[] = u"KIVO.FolderGone";
inline constexpr char16_t KIVOServerCreated[] = u"KIVO.ServerCreated";
inline constexpr char16_t KIVOServerCreator[] = u"KIVO.ServerCreator";
inline constexpr char16_t KIVOServerRevision[] = u"KIVO.ServerRevision";
inline constexpr char16_t KIVOServiceClock[] = u"KIVO.ServiceClock";
inline constexpr char16_t KIVOUploadRefused[] = u"KIVO.UploadRefused";
inline constexpr char16_t KIVOWebServiceURL[] = u"KIVO.WebServiceURL";
inline constexpr char16_t QuellixBrandNewMessage[] = u"Quellix.BrandNewMessage";
inline constexpr char16_t QuellixFromServerETag[] = u"Quellix.FromServerETag";
inline constexpr char16_t QuellixFromServerFileId[] = u"Quellix.FromServerFileId";
inline constexpr char16_t QuellixIsContentChanged[] = u"Quellix.IsContentChanged";
inline constexpr char16_t QuellixMessageIsUnchanged[] = u"Quellix.MessageIsUnchanged";
inline constexpr char16_t QuellixNoDocsAllowed[] = u"Quellix.NoDocsAllowed";
inline constexpr char16_t QuellixRepositoryLocation[] = u"Quellix.RepositoryLocation";
inline constexpr char16_t QuellixSyncIssueFolderMessage[] = u"Quellix.SyncIssueFolderMessage";
inline constexpr char16_t QuellixSyncIssueMessage[] = u"Quellix.SyncIssueMessage";
inline constexpr char16_t QuellixSyncIssueType[] = u"Quellix.SyncIssueType";
inline constexpr char16_t TagMessageClass[] = u"0x001a001f";  // PR_MESSAGE_CLASS_W
inline constexpr char16_t UniqueId[] = u"UniqueId";

}  // namespace PropertyNames
