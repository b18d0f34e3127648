// Deletion detection: the host's questions whether an item or sub-folder is gone from the
// server, answered from the current listing's state, and whether a record still exists.

#include <algorithm>
#include <memory>
#include <vector>

#include "CorvaneCommon/JsonBridge.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/RecordUri.h"
#include "KIVOHPRMSync/filter/StoredBatches.h"

namespace {

constexpr const char* kIsDeletedSite = "KIVOHPRMSyncFilterImpl::IsDeletedRemote";
constexpr const char* kCheckBatchedIdsSite = "KIVOHPRMSyncFilterImpl::CheckBatchedIds";

// What one read of a record tells of it.
enum class RecordPresence { Present, Gone, Unknown };

// The status of a failed request; 0 when it has none (nothing arrived).
LONG StatusOf(const std::unique_ptr<ILSHttpRequest>& request) {
    try {
        return request ? request->status() : 0;
    } catch (...) {
        return 0;
    }
}

// A status that says the record is not there: a 4xx, but a time-out (408) and a busy server
// (429), which say nothing of the record.
bool IsNotFoundStatus(LONG status) {
    return status >= 400 && status < 500 && status != 408 && status != 429;
}

// Reads the record `uri` (a plain decimal, else E_INVALIDARG thrown) as the record-type
// question does: present when the server returns it, gone when it answers "not found" or no
// result, unknown for any other failure.
RecordPresence ReadRecordPresence(const CStdStr& uri, const CStdStr& serviceUrl,
                                  const ILSShutdownInformerPtr& informer) {
    ParseRecordUri(uri);
    std::unique_ptr<ILSHttpRequest> request;
    const HRESULT hr = KIVOHPRMSyncFilterImpl::CallServiceApi(
        request, u"Get",
        FormatString(u"%s/Record/%s?properties=RecordRecordType&format=json", serviceUrl, uri),
        _variant_t(u""), ServiceApiContentMode::Json, informer);
    if (FAILED(hr)) {
        const LONG status = StatusOf(request);
        LS_LOG_DIAG << "Reading record " << uri << " failed with status " << status;
        return IsNotFoundStatus(status) ? RecordPresence::Gone : RecordPresence::Unknown;
    }
    Json::Reader reader;
    Json::Value reply;
    const CStdStr text(request->responseText());
    const Json::Value* results = nullptr;
    if (!ParseWideJson(reader, text, reply) ||
        (results = FindJsonMember(reply, "Results")) == nullptr || !results->isArray()) {
        LS_LOG_ERROR << "Unexpected reply reading record " << uri << ": " << text;
        return RecordPresence::Unknown;
    }
    return results->empty() ? RecordPresence::Gone : RecordPresence::Present;
}

// The sorted ids of the folder's stored batches into `ids`; false after an error line when
// there is no map or its count cannot be read. A batch that does not read is thrown.
bool LoadBatchedIds(ILSPropertyMap* folderMap, std::vector<CStdStr>& ids) {
    LONG count = 0;
    if (folderMap == nullptr || !ReadStoredBatchCount(folderMap, count)) {
        LS_LOG_ERROR << kCheckBatchedIdsSite << ": the stored batch count cannot be read";
        return false;
    }
    std::vector<CStdStr> loaded;
    for (LONG batch = 1; batch <= count; ++batch) {
        _bstr_t text;
        const HRESULT hr = folderMap->get_CustomItemStr(
            _bstr_t(FormatString(NamedProperties::KIVOBatchFormat, batch).c_str()),
            text.GetAddress());
        if (FAILED(hr)) {
            LS_LOG_ERROR << kCheckBatchedIdsSite << "Unexpected return: " << LogHr(hr);
            throw hr;
        }
        for (CStdStr& id : CStdStr(text).Split(u", \t")) {
            loaded.push_back(std::move(id));
        }
    }
    std::sort(loaded.begin(), loaded.end());
    ids = std::move(loaded);
    return true;
}

}  // namespace

HRESULT KIVOHPRMSyncFilterImpl::DoesItemExistRemote(const CStdStr& nameOrId, bool* exists) {
    if (GetSeparateSyncBatches()) {
        *exists = false;
        switch (ReadRecordPresence(nameOrId, _serviceUrl, _shutdownInformer)) {
            case RecordPresence::Present:
                *exists = true;
                return S_OK;
            case RecordPresence::Gone:
                return S_OK;
            default:
                return E_FAIL;
        }
    }
    if (!_listed) {
        LS_LOG_ERROR << "KIVOHPRMSyncFilterImpl::DoesItemExistRemote"
                     << ": Unable to check if item exists.";
        *exists = true;
        return E_FAIL;
    }
    *exists =
        std::find(_itemLocations.begin(), _itemLocations.end(), nameOrId) != _itemLocations.end();
    return S_OK;
}

bool KIVOHPRMSyncFilterImpl::GetLastModifiedDateRemote(const CStdStr& location,
                                                       SYSTEMTIME* /*date*/) {
    LS_LOG_DIAG << "GetLastModifiedDateRemote remoteLocation : " << location;
    return false;
}

HRESULT KIVOHPRMSyncFilterImpl::IsDeletedRemote(PCWSTR key, LONG isFolder) {
    const CStdStr keyText = key == nullptr ? CStdStr() : CStdStr(key);
    if (_batchMode && keyText.find(kClassificationPrefix) == CStdStr::npos) {
        return CheckBatchedIds(keyText);
    }
    if (!_listed) {
        LS_LOG_ERROR << kIsDeletedSite << ": Unable to check if item was deleted from Trim.";
        return E_FAIL;
    }
    LS_LOG_DIAG << kIsDeletedSite << "Checking whether : " << keyText << " is deleted";
    const std::vector<CStdStr>& locations = isFolder != 0 ? _subFolderLocations : _itemLocations;
    return std::find(locations.begin(), locations.end(), keyText) != locations.end() ? S_FALSE
                                                                                     : S_OK;
}

HRESULT KIVOHPRMSyncFilterImpl::CheckBatchedIds(const CStdStr& key) {
    if (!_continuationStart.empty()) {
        return S_FALSE;
    }
    const size_t separator = key.rfind(u';');
    const CStdStr uri = separator != CStdStr::npos && separator + 1 < key.size()
                            ? CStdStr(key.substr(separator + 1))
                            : key;
    if (!_isFullListing) {
        return UriDeletedSinceLastSync(uri) ? S_OK : S_FALSE;
    }
    if (!_batchesLoaded) {
        if (!LoadBatchedIds(_folderMap, _batchedIds)) {
            return E_FAIL;
        }
        _batchesLoaded = true;
    }
    if (std::binary_search(_batchedIds.begin(), _batchedIds.end(), uri)) {
        return S_FALSE;
    }
    switch (ReadRecordPresence(uri, _serviceUrl, _shutdownInformer)) {
        case RecordPresence::Present:
            LS_LOG_DIAG << kCheckBatchedIdsSite << ": record " << uri
                        << " is in no stored batch but still on the server";
            return S_FALSE;
        case RecordPresence::Gone:
            return S_OK;
        default:
            return E_FAIL;
    }
}

bool KIVOHPRMSyncFilterImpl::UriDeletedSinceLastSync(const CStdStr& uri) {
    if (!_contentRemovalsFetched && !_incrLastFullDate.empty()) {
        ParseRecordUri(_folderUri);
        Json::Value reply;
        Json::Reader reader;
        const HRESULT hr =
            CallServiceApi(FormatString(u"%s/Record?q=uri:%s&trimType=Record&propertyValue=Raw"
                                        u"&customFieldParameters={ContentRemovals_AfterThisDate:%s}"
                                        u"&properties=ContentRemovals",
                                        _serviceUrl, _folderUri, _incrLastFullDate),
                           reply, reader, _shutdownInformer);
        if (FAILED(hr)) {
            LS_LOG_ERROR << "KIVOHPRMSyncFilterImpl::UriDeletedSinceLastSync"
                         << "Unexpected return: " << LogHr(hr);
            throw hr;
        }
        const Json::Value& results = JsonMember(reply, "Results");
        if (!results.isArray() || results.empty()) {
            LS_LOG_ERROR << "ContentRemovals_AfterThisDate failed for uri:" << uri;
            throw E_FAIL;
        }
        std::vector<CStdStr> removals;
        for (const Json::Value& removed : JsonMember(results[0], "ContentRemovals")) {
            removals.push_back(AsWString(removed));
        }
        std::sort(removals.begin(), removals.end());
        _contentRemovals = std::move(removals);
        _contentRemovalsFetched = true;
    }
    return std::binary_search(_contentRemovals.begin(), _contentRemovals.end(), uri);
}
