// Upload of a document as a new record or a new revision: one multipart POST whose body is the
// form's head, the file's bytes (streamed from the open file) and the tail; then the record's
// assignee and date, and the sync-issue marks of what went wrong.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "CorvaneCommon/FileHandleHolder.h"
#include "CorvaneCommon/InterfaceGuard.h"
#include "CorvaneCommon/LSFileSystem.h"
#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "CorvaneCommon/Utf8Converter.h"
#include "CorvaneCommon/hresult_exception.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/RecordJsonPost.h"
#include "KIVOHPRMSync/filter/RecordPresence.h"
#include "KIVOHPRMSync/filter/RecordProperties.h"
#include "KIVOHPRMSync/filter/RecordUri.h"
#include "KIVOHPRMSync/filter/ServerRevision.h"
#include "KIVOHPRMSync/filter/ServiceError.h"
#include "KIVOHPRMSync/filter/UploadBodyStream.h"
#include "platform/system/PosixFile.h"
#include "platform/system/WideStdio.h"

namespace {

constexpr const char* kCopyFileRemoteSite = "KIVOHPRMSyncFilterImpl::CopyFileRemote";
// The properties the upload's reply carries.
// The revision number comes back too: with the date it names the revision the upload made.
constexpr const char16_t* kReplyProperties =
    u"RecordIsElectronic,DateLastUpdated,RecordRevisionNumber,RecordContainer";
// A document's size goes out as a 32-bit count: 4 GiB and more cannot be sent.
constexpr ULONGLONG kLargestUpload = 0xFFFFFFFFull;
// The thrown int of a file that cannot be read.
constexpr int kReadError = 2;
constexpr const char* kNotElectronicText =
    "Record is not electronic. The document content has not been added to the server.";
constexpr const char* kChangedWhileSentText =
    "The file changed while it was uploaded. It is uploaded again at the next sync.";

// Opens the file to send; its errno value thrown as an int after an error line when it cannot.
FileHandleHolder OpenUploadFile(const CStdStr& path) {
    std::FILE* opened = nullptr;
    const int error = _wfopen_s(&opened, path.c_str(), u"rb");
    FileHandleHolder file(opened);
    if (error != 0) {
        LS_LOG_ERROR << "Failed to open file: " << path << " Error: " << error;
        throw error;
    }
    return file;
}

// The status of the open file, whose size the upload sends; a file of 4 GiB or more is
// refused. Taken from the file's status, so that nothing is read (or buffered) before the body
// is sent.
struct stat UploadFileStatus(const FileHandleHolder& file, const CStdStr& path) {
    struct stat status {};
    if (fstat(fileno(file.Get()), &status) != 0 || status.st_size < 0) {
        LS_LOG_ERROR << "Error on reading file";
        throw kReadError;
    }
    const auto size = static_cast<ULONGLONG>(status.st_size);
    if (size > kLargestUpload) {
        LS_LOG_ERROR << "File too large to upload: " << path << " " << size << " bytes";
        throw hresult_exception(E_FAIL, "The file is too large to upload: 4 GB or more.");
    }
    return status;
}

// True when the file at `path` is not the one whose status `sent` was taken before the send:
// another size or modification time, or no file at all.
bool ChangedSince(const CStdStr& path, const struct stat& sent) {
    std::string native;
    struct stat now {};
    return !platform::NativePath(path, native) || ::stat(native.c_str(), &now) != 0 ||
           now.st_size != sent.st_size || now.st_mtim.tv_sec != sent.st_mtim.tv_sec ||
           now.st_mtim.tv_nsec != sent.st_mtim.tv_nsec;
}

// Writes one text property of the item (a sync-issue mark, its hash); a failure is an error
// line.
void WriteItemText(ILSPropertyMap* item, const _bstr_t& name, const CStdStr& value) {
    const HRESULT hr = LSPropertyHelpers::trySetStrProp(item, name, value);
    if (FAILED(hr)) {
        LS_LOG_ERROR << kCopyFileRemoteSite << "Unexpected return: " << LogHr(hr);
    }
}

// Called while an exception is handled: the guard logs it, and its text marks the item
// "ERRORSUCCESS" (the record exists).
void MarkCaughtFailure(ILSPropertyMap* item) {
    CStdStr text;
    HandleInterfaceException(kCopyFileRemoteSite, __FILE__, __LINE__, &text);
    if (!text.empty()) {
        WriteItemText(item, NamedProperties::QuellixSyncIssueType,
                      CStdStr(NamedProperties::SyncIssueErrorSuccess));
        WriteItemText(item, NamedProperties::QuellixSyncIssueMessage, text);
    }
}

// The body of the post: the form's text, the file's bytes as they are sent, the tail.
_variant_t UploadBody(const MultipartForm& form, const CStdStr& boundary, FileHandleHolder file,
                      ULONGLONG fileSize, const CStdStr& path) {
    Utf8Converter& utf8 = GetUtf8Converter();
    const IStreamPtr stream(
        UploadBodyStream::Create(utf8.to_bytes(form.Text(boundary)), std::move(file), fileSize,
                                 utf8.to_bytes(MultipartForm::Tail(boundary)), path),
        false);
    return _variant_t(stream.GetInterfacePtr());
}

// True when the failed post of `request` proves that nothing was made: the service's own
// refusal.
bool RefusedBeforeMaking(const std::unique_ptr<ILSHttpRequest>& request) {
    const std::optional<ServiceError> error = ServiceError::Of(request);
    return error && error->IsRefusal();
}

// A post that failed: its HPRM error text, when it has one, marks the item "ERROR"; without
// one, the send's own failure (a proxy's status, the transport's error) is the item's message.
// Whether it proves that nothing was made is marked too.
void MarkFailedUpload(const std::unique_ptr<ILSHttpRequest>& request, const CStdStr& failure,
                      ILSPropertyMap* item) {
    const CStdStr error = KIVOHPRMSyncFilterImpl::ExtractHPRMJsonErrorFromResponse(request);
    if (!error.empty()) {
        WriteItemText(item, NamedProperties::QuellixSyncIssueMessage, error);
        WriteItemText(item, NamedProperties::QuellixSyncIssueType,
                      CStdStr(NamedProperties::SyncIssueError));
    } else if (!failure.empty()) {
        WriteItemText(item, NamedProperties::QuellixSyncIssueMessage, failure);
    }
    const HRESULT hr =
        item->put_ItemBool(NamedProperties::KIVOUploadRefused,
                           static_cast<boolean>(RefusedBeforeMaking(request) ? 1 : 0));
    if (FAILED(hr)) {
        LS_LOG_ERROR << kCopyFileRemoteSite << "Unexpected return: " << LogHr(hr);
    }
}

// True when `after`, the record as a post that followed the upload `uploaded` left it, tells
// its revision number and update time, and is at the revision the upload made: another one in
// between (another user's) is not taken for the upload's, and the next pass reads it.
bool IsSameRevisionAfter(const Json::Value& uploaded, const Json::Value& after) {
    return FindJsonMember(after, "RecordRevisionNumber") != nullptr &&
           FindJsonMember(after, "DateLastUpdated") != nullptr &&
           RevisionOf(after) == RevisionOf(uploaded);
}

// The follow-ups once the record exists: the revision it is at, its assignee and the item's
// server date. A failure is shown on the item, which stays linked to the record.
void UpdateUploadedRecord(const Json::Value& record, ILSPropertyMap* item, const CStdStr& assignee,
                          const CStdStr& uri, const CStdStr& serviceUrl,
                          const ILSShutdownInformerPtr& informer) {
    try {
        // What the host compares with the next listing, so that it does not fetch its own
        // upload; first, since the assignee's update may fail.
        WriteItemText(item, NamedProperties::KIVOServerRevision, ServerRevisionText(record));
        Json::Value assigned;
        KIVOHPRMSyncFilterImpl::UpdateRecordAssignee(assignee, uri, serviceUrl, informer, assigned);
        // The assignee's post moves the record's update time on: the revision after it is what
        // the next listing gives.
        if (IsSameRevisionAfter(record, assigned)) {
            WriteItemText(item, NamedProperties::KIVOServerRevision, ServerRevisionText(assigned));
        }
        const HRESULT hr =
            item->put_ItemDate(NamedProperties::RemoteFileLastModified, GetDateLastUpdated(record));
        if (FAILED(hr)) {
            LS_LOG_ERROR << kCopyFileRemoteSite << "Unexpected return: " << LogHr(hr);
        }
    } catch (...) {
        MarkCaughtFailure(item);
    }
}

// True when the record holds its document, a new one or a new revision. One without fails
// the upload: held as in sync, its next download would empty the local copy. So it is marked,
// as is a reply that does not tell.
bool HasItsDocument(const Json::Value& record, ILSPropertyMap* item) {
    try {
        if (GetJsonValueBool(JsonMember(record, "RecordIsElectronic"))) {
            return true;
        }
        LS_LOG_ERROR << "Record is not electronic, it should be!";
        WriteItemText(item, NamedProperties::QuellixSyncIssueMessage, CStdStr(kNotElectronicText));
        WriteItemText(item, NamedProperties::QuellixSyncIssueType,
                      CStdStr(NamedProperties::SyncIssueErrorSuccess));
    } catch (...) {
        MarkCaughtFailure(item);
    }
    return false;
}

// True (the item marked) when the file changed while it was sent: the server holds a document
// cut short or of mixed bytes. The upload fails, so that the next pass sends the file again.
bool ChangedWhileSent(const CStdStr& path, const struct stat& sent, ILSPropertyMap* item) {
    if (!ChangedSince(path, sent)) {
        return false;
    }
    LS_LOG_ERROR << "File changed while it was uploaded: " << path;
    WriteItemText(item, NamedProperties::QuellixSyncIssueMessage, CStdStr(kChangedWhileSentText));
    WriteItemText(item, NamedProperties::QuellixSyncIssueType,
                  CStdStr(NamedProperties::SyncIssueErrorSuccess));
    return true;
}

// The revision that went up is the server's copy now: its hash is what the next upload's
// conflict test compares with the server's, as after a download. Empty when what went up is
// not known (a file that changed while it was sent, or could not be hashed): the next upload
// is then not held back by a conflict with the item's own revision.
void StoreSentHash(ILSPropertyMap* item, const CStdStr& hash) {
    WriteItemText(item, NamedProperties::QuellixFromServerETag, hash);
}

// Names on the item the container the service filed the new record in, when that is not the
// container `folderUri` it was sent to (the last part of a closed one).
void StoreFiledIn(const Json::Value& record, const CStdStr& folderUri, ILSPropertyMap* item) {
    const Json::Value& container = JsonMember(record, "RecordContainer");
    const LONGLONG filed = GetJsonInt(container, "Uri", 0);
    LONGLONG folder = 0;
    if (filed <= 0 || !ParsePlainDecimal(folderUri, folder) || folder == filed) {
        return;
    }
    CStdStr name = GetPropertyValueText(container, "RecordTitle");
    if (name.empty()) {
        name = GetJsonWString(container, "NameString");
    }
    WriteItemText(item, NamedProperties::KIVOFiledIn, name.empty() ? RecordUriText(filed) : name);
}

// The uri of the item's record, for a revision; hresult_exception E_INVALIDARG when the item
// has none.
CStdStr RevisionUri(const CStdStr& storedId) {
    try {
        return RecordUriText(ParseRecordUri(storedId));
    } catch (HRESULT) {
        throw hresult_exception(E_INVALIDARG,
                                "The item has no record to add the revision to: its record "
                                "uri is missing or invalid.");
    }
}

}  // namespace

HRESULT KIVOHPRMSyncFilterImpl::CopyFileRemote(const CStdStr& localPath, const CStdStr& name,
                                               ILSPropertyMap* item, bool existsOnServer,
                                               CStdStr& identity) {
    FileHandleHolder file = OpenUploadFile(localPath);
    const struct stat sent = UploadFileStatus(file, localPath);
    const auto fileSize = static_cast<ULONGLONG>(sent.st_size);
    CStdStr assignee;
    const MultipartForm form = BuildUploadFormFor(name, item, existsOnServer, assignee);
    const CStdStr boundary = form.ChooseBoundary();
    std::unique_ptr<ILSHttpRequest> request;
    CStdStr failure;
    // A new record is not sent twice: a busy server's 503 may come after it was made.
    const HRESULT hr =
        CallServiceApi(request, u"POST", _serviceUrl + u"/Record",
                       UploadBody(form, boundary, std::move(file), fileSize, localPath),
                       ServiceApiContentMode::Multipart, _shutdownInformer, boundary,
                       existsOnServer ? BusyRetry::AfterEvery : BusyRetry::Not503, &failure);
    if (FAILED(hr)) {
        MarkFailedUpload(request, failure, item);
        if (!existsOnServer && RefusedBeforeMaking(request)) {
            MarkFolderGone(item);
        }
        return hr;
    }
    Json::Value record;
    if (!ReadRecordReply(*request, record)) {
        return E_FAIL;
    }
    identity = RecordUriText(record["Uri"].asInt64());
    UpdateUploadedRecord(record, item, assignee, identity, _serviceUrl, _shutdownInformer);
    if (!existsOnServer) {
        StoreFiledIn(record, _folderUri, item);
    }
    if (!HasItsDocument(record, item)) {
        return E_FAIL;
    }
    // Hashed before the change test, so that an unchanged file's hash is that of what went up:
    // a new record's too, so that the conflict test of its next revision runs.
    CStdStr sentHash;
    if (FAILED(GetHashForLocalFile(localPath, sentHash))) {
        sentHash.clear();
    }
    const bool changed = ChangedWhileSent(localPath, sent, item);
    StoreSentHash(item, changed ? CStdStr() : sentHash);
    return changed ? E_FAIL : S_OK;
}

bool KIVOHPRMSyncFilterImpl::MarkFolderGone(ILSPropertyMap* item) {
    // Only a container has a record of its own to read.
    LONGLONG folder = 0;
    if (_listing.isClassificationFolder || !ParsePlainDecimal(_folderUri, folder) ||
        ReadRecordPresence(_folderUri, _serviceUrl, _shutdownInformer) != RecordPresence::Absent) {
        return false;
    }
    const HRESULT hr = item->put_ItemBool(NamedProperties::KIVOFolderGone, 1);
    if (FAILED(hr)) {
        LS_LOG_ERROR << kCopyFileRemoteSite << "Unexpected return: " << LogHr(hr);
    }
    return true;
}

MultipartForm KIVOHPRMSyncFilterImpl::BuildUploadFormFor(const CStdStr& name, ILSPropertyMap* item,
                                                         bool existsOnServer, CStdStr& assignee) {
    try {
        return BuildUploadForm(name, item, existsOnServer, assignee);
    } catch (HRESULT) {
        // A new record's container could not be read (its last part): nothing was sent, and
        // where the folder's record is proven gone, the upload is refused as into a deleted one.
        if (!existsOnServer && MarkFolderGone(item)) {
            const HRESULT hr = item->put_ItemBool(NamedProperties::KIVOUploadRefused, 1);
            if (FAILED(hr)) {
                LS_LOG_ERROR << kCopyFileRemoteSite << "Unexpected return: " << LogHr(hr);
            }
        }
        throw;
    }
}

MultipartForm KIVOHPRMSyncFilterImpl::BuildUploadForm(const CStdStr& name, ILSPropertyMap* item,
                                                      bool existsOnServer, CStdStr& assignee) {
    MultipartForm form;
    form.AddField(u"properties", kReplyProperties);
    if (existsOnServer) {
        CStdStr storedName = name;
        CStdStr storedId;
        GetStoredRemoteFileId(storedName, item, storedId);
        form.AddField(u"format", u"json");
        form.AddField(u"Uri", RevisionUri(storedId));
        form.AddField(u"RecordTitle", CStdStr());
        form.AddFileHeader(name);
        return form;
    }
    const bool isMessage = IsMessageFileExtension(name);
    if (isMessage) {
        for (const CStdStr& cleared :
             {GetDocIdPropertyName(), CStdStr(u"HPRM-RecordLastPartRecord"),
              CStdStr(u"HPRM-RecordNumber")}) {
            item->put_ItemStr(_bstr_t(cleared.c_str()), nullptr);
        }
    }
    const FormFields fields = BuildRecordFormFields(item, RemoveExtension(name), assignee,
                                                    _serviceUrl, _shutdownInformer);
    const bool finalize =
        isMessage && LSSetting::GetInstance().GetUserDword(u"HPRMSync.AutoFinalizeEmails", 0) != 0;
    CStdStr failure;
    LONGLONG container = 0;
    try {
        container = GetParentRecordUri(_folderUri, &failure);
    } catch (HRESULT) {
        // The read's failure is the upload's reason.
        if (!failure.empty()) {
            WriteItemText(item, NamedProperties::QuellixSyncIssueMessage, failure);
        }
        throw;
    }
    form.AddField(u"Continue", u"Record?q=uri:{0}");
    form.AddField(u"RecordContainer", RecordUriText(container));
    form.AddLineBreak();
    form.AddFields(fields);
    if (finalize) {
        form.AddField(u"RecordFinalizeOnSave", u"true");
    }
    form.AddLineBreak();
    form.AddFileHeader(name);
    return form;
}

FormFields KIVOHPRMSyncFilterImpl::BuildRecordFormFields(ILSPropertyMap* item, const CStdStr& title,
                                                         CStdStr& assignee,
                                                         const CStdStr& serviceUrl,
                                                         ILSShutdownInformerPtr informer) {
    const std::vector<ChangedFieldRecord> changed = LSPropertyHelpers::getChangedFields(item);
    FormFields fields;
    bool titleSeen = false;
    bool typeSeen = false;
    for (const ChangedFieldRecord& entry : changed) {
        const CStdStr& field = entry.fieldName;
        titleSeen = titleSeen || field.Equals(u"RecordTitle") || field.Equals(u"RecordTypedTitle");
        if (field.Equals(u"RecordRecordType")) {
            continue;
        }
        CStdStr sentName = field;
        if (field.Equals(u"HPRM-RecordRecordTypeKIVOUri")) {
            sentName = u"RecordRecordType";
            typeSeen = true;
        } else if (field.starts_with(kUserFieldPrefix)) {
            sentName = field.substr(std::char_traits<char16_t>::length(kUserFieldPrefix));
        }
        CStdStr value = entry.value;
        if (sentName.Equals(u"RecordAssignee")) {
            GetLocationForUser(value, serviceUrl, informer, assignee);
        }
        if (!value.empty()) {
            fields.emplace_back(sentName, value);
        }
    }
    if (!titleSeen) {
        fields.emplace_back(u"RecordTitle", title);
    }
    if (!typeSeen) {
        const CStdStr recordType = LSPropertyHelpers::getStrProp(
            item, NamedProperties::KIVOAddFolderRecordType, CStdStr());
        if (recordType.empty()) {
            LS_LOG_ERROR << "No record type set";
        } else {
            fields.emplace_back(u"RecordRecordType", recordType);
        }
    }
    CStdStr notes = LSPropertyHelpers::getStrProp(
        item, NamedProperties::KIVOAddItemMigrationLocation, CStdStr());
    if (!notes.empty()) {
        for (auto at = notes.find(u'\\'); at != CStdStr::npos; at = notes.find(u'\\', at + 2)) {
            notes.insert(at, 1, u'\\');
        }
        fields.emplace_back(u"RecordNotes", notes);
    }
    return fields;
}

LONGLONG KIVOHPRMSyncFilterImpl::GetParentRecordUri(const CStdStr& containerUri, CStdStr* failure) {
    const LONGLONG container = ParseRecordUri(containerUri);
    // The database's rule is asked once per process.
    static const bool denyClosedContainers = GetDatabaseDenyClosedContainers(failure);
    if (!denyClosedContainers) {
        return container;
    }
    if (const auto known = _lastPartRecordUris.find(container);
        known != _lastPartRecordUris.end()) {
        return known->second;
    }
    Json::Value record;
    try {
        record = GetTrimObjectJson(_serviceUrl, u"Record", RecordUriText(container),
                                   u"RecordLastPartRecord", _shutdownInformer, failure);
    } catch (HRESULT hr) {
        LS_LOG_ERROR << "KIVOHPRMSyncFilterImpl::GetParentRecordUri"
                     << "Unexpected return: " << LogHr(hr);
        throw;
    }
    // A reply that does not hold exactly one record is not kept: the next upload asks again.
    if (record.isNull()) {
        return container;
    }
    LONGLONG parent = container;
    if (const Json::Value* lastPart = FindJsonMember(record, "RecordLastPartRecord")) {
        const LONGLONG lastPartUri = GetJsonInt(*lastPart, "Uri", -1);
        if (lastPartUri >= 0) {
            parent = lastPartUri;
        }
    }
    _lastPartRecordUris[container] = parent;
    return parent;
}

bool KIVOHPRMSyncFilterImpl::GetDatabaseDenyClosedContainers(CStdStr* failure) {
    Json::Value reply;
    Json::Reader reader;
    const HRESULT hr = CallServiceApi(_serviceUrl +
                                          u"/Database?q=all&properties=DatabaseClosedContainer,"
                                          u"DatabaseFileIntoClosedContainers&format=json",
                                      reply, reader, _shutdownInformer, failure);
    if (FAILED(hr)) {
        LS_LOG_ERROR << "KIVOHPRMSyncFilterImpl::GetDatabaseDenyClosedContainers"
                     << "Unexpected return: " << LogHr(hr);
        throw hr;
    }
    const Json::Value* found = SingleResult(reply);
    if (found == nullptr) {
        LS_LOG_ERROR << "No results for GetDatabaseDenyClosedContainers ";
        throw E_FAIL;
    }
    const Json::Value& database = *found;
    const Json::Value& closedContainer = JsonMember(database, "DatabaseClosedContainer");
    if (!closedContainer.isNull()) {
        return GetJsonWString(closedContainer, "Value").Equals(u"Prevent", true);
    }
    return GetJsonWString(JsonMember(database, "DatabaseFileIntoClosedContainers"), "Value")
        .Equals(u"false");
}
