// Download of a record's electronic document into a local file, and the content hash of the
// server's copy (downloaded into a temporary file that is always deleted).

#include "CorvaneCommon/FileHandleHolder.h"
#include "CorvaneCommon/InterfaceGuard.h"
#include "CorvaneCommon/LSFileSystem.h"
#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOCommon/http/CLSBaseWS.h"
#include "KIVOCommon/http/LSHttpError.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/RecordUri.h"
#include "platform/LastError.h"
#include "platform/system/FindFile.h"
#include "platform/system/WideStdio.h"

namespace {

constexpr const char* kCopyFileToLocalSite = "KIVOHPRMSyncFilterImpl::CopyFileToLocal";
constexpr int kNotFound = 404;

// Creates `path` empty, or empties it; E_FAIL thrown after an error line when it cannot.
void WriteEmptyFile(const CStdStr& path) {
    std::FILE* opened = nullptr;
    const int error = _wfopen_s(&opened, path.c_str(), u"wb");
    FileHandleHolder file(opened);
    if (error != 0) {
        LS_LOG_ERROR << "Failed to open file: " << path << " Error: " << error;
        throw E_FAIL;
    }
}

// The document of record `uri` into `localPath`; the path written. A record without a document
// (404) leaves `localPath` empty.
CStdStr DownloadDocument(const CStdStr& serviceUrl, LONGLONG uri, const CStdStr& localPath,
                         const CStdStr& progressLabel, const ILSShutdownInformerPtr& informer) {
    try {
        return CLSBaseWS::DownloadFile(
            FormatString(u"%s/Record/%s/file/document", serviceUrl, RecordUriText(uri)), localPath,
            progressLabel, nullptr, informer, false, false, false, false, false);
    } catch (const LSHttpError& error) {
        if (error.status != kNotFound) {
            throw;
        }
    }
    // Whichever transfer ran, a missing document leaves an empty file, never an old one.
    WriteEmptyFile(localPath);
    return localPath;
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

}  // namespace

HRESULT KIVOHPRMSyncFilterImpl::CopyFileToLocal(const CStdStr& location, const CStdStr& localPath,
                                                ILSPropertyMap* item,
                                                const CStdStr& progressLabel) {
    CStdStr written;
    CStdStr errorText;
    try {
        written = DownloadDocument(_serviceUrl, ParseRecordUri(location), localPath, progressLabel,
                                   _shutdownInformer);
    } catch (const LSHttpError& error) {
        errorText = error.GetDisplayText();
    } catch (...) {
        HandleInterfaceException(kCopyFileToLocalSite, __FILE__, __LINE__, &errorText);
    }
    if (!errorText.empty()) {
        if (item != nullptr) {
            item->put_ItemStr(NamedProperties::QuellixSyncIssueType,
                              NamedProperties::SyncIssueErrorSuccess);
            item->put_ItemStr(NamedProperties::QuellixSyncIssueMessage, _bstr_t(errorText.c_str()));
        }
        return E_FAIL;
    }
    if (written.Equals(localPath.c_str(), true)) {
        return S_OK;
    }
    LS_LOG_ERROR << "Failed to retrieve file from: " << location << " to: " << localPath;
    return E_FAIL;
}

HRESULT KIVOHPRMSyncFilterImpl::GetRemoteFileHash(const CStdStr& location, CStdStr& hash) {
    TemporaryFile temporary;
    HRESULT hr = CopyFileToLocal(location, temporary.Path(), nullptr, CStdStr());
    if (FAILED(hr)) {
        return hr;
    }
    // A hash that failed (shutdown, unreadable file) is passed on, never the hash of no data.
    hr = GetHashForLocalFile(temporary.Path(), hash);
    if (FAILED(hr)) {
        return hr;
    }
    return temporary.Delete() ? S_OK : E_FAIL;
}
