// Download of a record's electronic document into a local file, and the content hash of the
// server's copy (downloaded into a temporary file that is always deleted). A download is
// written beside the local file and takes its place only when it is whole.

#include <cerrno>
#include <optional>

#include "CorvaneCommon/InterfaceGuard.h"
#include "CorvaneCommon/LSFileSystem.h"
#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOCommon/http/CLSBaseWS.h"
#include "KIVOCommon/http/LSHttpError.h"
#include "KIVOHPRMSync/filter/DownloadSibling.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/RecordUri.h"
#include "KIVOHPRMSync/filter/ServiceError.h"
#include "platform/LastError.h"
#include "platform/system/FindFile.h"

namespace {

constexpr const char* kCopyFileToLocalSite = "KIVOHPRMSyncFilterImpl::CopyFileToLocal";
constexpr int kNotFound = 404;
// The listed item's property that tells whether its record holds a document ("1" or "0").
constexpr const char16_t* kIsElectronicProperty = u"HPRM-RecordIsElectronic";

// Empties the download's file through its descriptor.
void EmptyFile(DownloadTarget& target) {
    if (target.Open() < 0) {
        LS_LOG_ERROR << "Failed to empty file: " << target.Path() << " Error: " << errno;
        throw E_FAIL;
    }
}

// A temporary file that is deleted when it goes, unless Delete did so already.
class TemporaryFile {
public:
    TemporaryFile() : path_(GetTempFilePath()) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!deleted_) {
            DeleteFileW(path_.c_str());
        }
    }

    const CStdStr& Path() const { return path_; }
    // Deletes the file; a file that is already gone counts as deleted. False with the error
    // line "Error deleting temp file :" when it cannot be deleted.
    bool Delete() {
        deleted_ = true;
        if (DeleteFileW(path_.c_str())) {
            return true;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return true;
        }
        LS_LOG_ERROR << "Error deleting temp file :" << path_ << ":" << std::hex << error;
        return false;
    }

private:
    CStdStr path_;
    bool deleted_ = false;
};

// True when a failed read's status refuses it for good: a 4xx that the service's refusals use
// (ServiceError::IsRefusal).
bool RefusesRead(const LSHttpError& error) {
    return error.status < 500 && ServiceError{error.status, {}, {}}.IsRefusal();
}

// True when the service itself answered a failed read with an error that may pass (its JSON
// with a 500, ServiceError::IsFailure); a proxy's or gateway's page tells nothing.
bool ServiceFailedRead(const LSHttpError& error) {
    const std::optional<ServiceError> answer = ServiceError::Of(error.status, error.responseBody);
    return answer && answer->IsFailure();
}

}  // namespace

HRESULT KIVOHPRMSyncFilterImpl::CopyFileToLocal(const CStdStr& location, const CStdStr& localPath,
                                                ILSPropertyMap* item,
                                                const CStdStr& progressLabel) {
    ReadFailure failure;
    const HRESULT hr = ReadDocumentTo(location, localPath, progressLabel, failure);
    if (hr != E_FAIL || failure.text.empty() || item == nullptr) {
        return hr;
    }
    item->put_ItemStr(NamedProperties::QuellixSyncIssueType,
                      NamedProperties::SyncIssueErrorSuccess);
    item->put_ItemStr(NamedProperties::QuellixSyncIssueMessage, _bstr_t(failure.text.c_str()));
    if (failure.refused) {
        item->put_ItemBool(NamedProperties::KIVOReadRefused, static_cast<boolean>(1));
    }
    if (failure.serviceFailed) {
        item->put_ItemBool(NamedProperties::KIVOReadServiceError, static_cast<boolean>(1));
    }
    return hr;
}

HRESULT KIVOHPRMSyncFilterImpl::ReadDocumentTo(const CStdStr& location, const CStdStr& localPath,
                                               const CStdStr& progressLabel, ReadFailure& failure) {
    if (localPath.empty()) {
        LS_LOG_ERROR << "No local path to download " << location << " to";
        return E_INVALIDARG;
    }
    _placedDownload.reset();
    try {
        DownloadDocument(ParseRecordUri(location), localPath, progressLabel);
        return S_OK;
    } catch (const LSHttpError& error) {
        failure.text = error.GetDisplayText();
        failure.refused = RefusesRead(error);
        failure.serviceFailed = ServiceFailedRead(error);
    } catch (...) {
        HandleInterfaceException(kCopyFileToLocalSite, __FILE__, __LINE__, &failure.text);
    }
    if (failure.text.empty()) {
        LS_LOG_ERROR << "Failed to retrieve file from: " << location << " to: " << localPath;
    }
    return E_FAIL;
}

void KIVOHPRMSyncFilterImpl::DownloadDocument(LONGLONG uri, const CStdStr& localPath,
                                              const CStdStr& progressLabel) {
    DownloadSibling sibling(localPath);
    DownloadTarget target(sibling.Descriptor(), sibling.Path());
    const CStdStr url =
        _listing.ofRevisions
            ? FormatString(u"%s/RecordRevision/%s/File/document", _serviceUrl, RecordUriText(uri))
            : FormatString(u"%s/Record/%s/file/document", _serviceUrl, RecordUriText(uri));
    try {
        CLSBaseWS::DownloadFileInto(url, target, progressLabel, _shutdownInformer);
    } catch (const LSHttpError& error) {
        // A misrouted request or a proxy answers 404 too: only a record known to hold no
        // document gives the empty file; a revision listed holds one.
        if (error.status != kNotFound || _listing.ofRevisions || !HasNoDocument(uri)) {
            throw;
        }
        EmptyFile(target);
    }
    _placedDownload = PlacedDownload{localPath, sibling.PutInPlace()};
}

bool KIVOHPRMSyncFilterImpl::HasNoDocument(LONGLONG uri) {
    const CStdStr uriText = RecordUriText(uri);
    for (unsigned index = 0; index < _itemLocations.size(); ++index) {
        if (_itemLocations[index] == uriText) {
            const CStdStr listed = GetItemProperty(index, kIsElectronicProperty, CStdStr());
            if (!listed.empty()) {
                return listed == u"0";
            }
        }
    }
    try {
        const Json::Value record = GetTrimObjectJson(_serviceUrl, u"Record", uriText,
                                                     u"RecordIsElectronic", _shutdownInformer);
        const Json::Value* value =
            FindJsonMember(JsonMember(record, "RecordIsElectronic"), "Value");
        if (value != nullptr && value->isBool()) {
            return !value->asBool();
        }
    } catch (...) {
        CStdStr ignored;
        HandleInterfaceException(kCopyFileToLocalSite, __FILE__, __LINE__, &ignored);
    }
    LS_LOG_ERROR << "Cannot tell whether record " << uriText << " has a document";
    return false;
}

HRESULT KIVOHPRMSyncFilterImpl::GetRemoteFileHash(const CStdStr& location, CStdStr& hash,
                                                  CStdStr* failure) {
    TemporaryFile temporary;
    ReadFailure read;
    HRESULT hr = ReadDocumentTo(location, temporary.Path(), CStdStr(), read);
    if (FAILED(hr)) {
        if (failure != nullptr) {
            *failure = read.text;
        }
        return hr;
    }
    // A hash that failed (shutdown, unreadable file) is passed on, never the hash of no data.
    hr = GetHashForDownloadedFile(temporary.Path(), hash);
    if (FAILED(hr)) {
        return hr;
    }
    return temporary.Delete() ? S_OK : E_FAIL;
}

HRESULT KIVOHPRMSyncFilterImpl::GetHashForDownloadedFile(const CStdStr& localPath, CStdStr& hash) {
    if (!_placedDownload || _placedDownload->path != localPath) {
        return LSBaseFileSyncFilter::GetHashForDownloadedFile(localPath, hash);
    }
    const PlacedDownload placed = std::move(*_placedDownload);
    _placedDownload.reset();
    return GetHashForLocalFile(
        u"/proc/self/fd/" + CStdStr(std::to_string(placed.file.Descriptor())), hash);
}
