// Deletion detection: the host's questions whether an item or sub-folder is gone from the
// server, answered from the current listing's state, and whether a record still exists.

#include <algorithm>
#include <memory>
#include <vector>

#include "CorvaneCommon/JsonBridge.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/RecordPresence.h"
#include "KIVOHPRMSync/filter/RecordUri.h"
#include "KIVOHPRMSync/filter/StoredBatches.h"

namespace {

constexpr const char* kIsDeletedSite = "KIVOHPRMSyncFilterImpl::IsDeletedRemote";
constexpr const char* kCheckBatchedIdsSite = "KIVOHPRMSyncFilterImpl::CheckBatchedIds";

// The uri of a deletion key: the text after its last ";" when it has one with something after
// it, else the whole key.
CStdStr UriOfKey(const CStdStr& key) {
    const size_t separator = key.rfind(u';');
    return separator != CStdStr::npos && separator + 1 < key.size()
               ? CStdStr(key.substr(separator + 1))
               : key;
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
    if (!GetSeparateSyncBatches()) {
        if (!_listed) {
            LS_LOG_ERROR << "KIVOHPRMSyncFilterImpl::DoesItemExistRemote"
                         << ": Unable to check if item exists.";
            *exists = true;
            return E_FAIL;
        }
        // An incremental listing holds only what changed: a record it does not hold is read.
        if (std::find(_itemLocations.begin(), _itemLocations.end(), nameOrId) !=
            _itemLocations.end()) {
            *exists = true;
            return S_OK;
        }
    }
    *exists = false;
    switch (ReadRecordPresence(nameOrId, _serviceUrl, _shutdownInformer)) {
        case RecordPresence::Present:
            *exists = true;
            return S_OK;
        case RecordPresence::Absent:
            return S_OK;
        default:
            return E_FAIL;
    }
}

bool KIVOHPRMSyncFilterImpl::GetLastModifiedDateRemote(const CStdStr& location,
                                                       SYSTEMTIME* /*date*/) {
    LS_LOG_DIAG << "GetLastModifiedDateRemote remoteLocation : " << location;
    return false;
}

HRESULT KIVOHPRMSyncFilterImpl::IsDeletedRemote(PCWSTR key, LONG isFolder) {
    const CStdStr keyText = key == nullptr ? CStdStr() : CStdStr(key);
    // What this listing lists is there, whatever else says it was removed.
    const std::vector<CStdStr>& locations = isFolder != 0 ? _subFolderLocations : _itemLocations;
    if (std::find(locations.begin(), locations.end(), keyText) != locations.end()) {
        return S_FALSE;
    }
    HRESULT hr = E_FAIL;
    CStdStr failure;
    try {
        hr = AnswerDeleted(keyText, failure);
    } catch (...) {
        NoteUnansweredQuestion();
        throw;
    }
    if (FAILED(hr)) {
        NoteUnansweredQuestion();
        // Why, for the host's line: the host's map of the folder is the one this filter holds.
        if (!failure.empty() && _folderMap != nullptr) {
            LSPropertyHelpers::trySetStrProp(_folderMap, NamedProperties::QuellixSyncIssueMessage,
                                             failure);
        }
    }
    return hr;
}

HRESULT KIVOHPRMSyncFilterImpl::AnswerDeleted(const CStdStr& key, CStdStr& failure) {
    if (_listing.batchMode && key.find(kClassificationPrefix) == CStdStr::npos) {
        return CheckBatchedIds(key, failure);
    }
    if (!_listed) {
        LS_LOG_ERROR << kIsDeletedSite << ": Unable to check if item was deleted from Trim.";
        return E_FAIL;
    }
    LS_LOG_DIAG << kIsDeletedSite << "Checking whether : " << key << " is deleted";
    return ConfirmDeleted(key, failure);
}

HRESULT KIVOHPRMSyncFilterImpl::ConfirmDeleted(const CStdStr& key, CStdStr& failure) {
    const size_t classification = key.find(kClassificationPrefix);
    RecordPresence presence = RecordPresence::Unknown;
    if (classification != CStdStr::npos) {
        presence = ReadClassificationPresence(
            CStdStr(key.substr(classification +
                               std::char_traits<char16_t>::length(kClassificationPrefix))),
            _serviceUrl, _shutdownInformer, &failure);
    } else if (_listing.listingQuery.empty()) {
        LS_LOG_ERROR << kIsDeletedSite << ": " << key
                     << " cannot be looked for: the folder lists no records";
    } else {
        presence = SearchFolderPresence(UriOfKey(key), _listing.listingQuery, _serviceUrl,
                                        _shutdownInformer, &failure);
    }
    switch (presence) {
        case RecordPresence::Present:
            LS_LOG_DIAG << kIsDeletedSite << ": " << key << " is missing from the listing but "
                        << "still in the folder";
            return S_FALSE;
        case RecordPresence::Absent:
            return S_OK;
        default:
            return E_FAIL;
    }
}

void KIVOHPRMSyncFilterImpl::NoteUnansweredQuestion() {
    // An incremental listing of this folder would not be asked again about what the question
    // was about: the next listing is a full one.
    if (!GetIncrementalSyncSettings() || _listing.deletionQuestionFailed) {
        return;
    }
    _listing.deletionQuestionFailed = true;
    if (_folderMap == nullptr) {
        return;
    }
    const HRESULT hr = _folderMap->put_ItemDate(NamedProperties::KIVOLastFullSyncDateTime, 0);
    if (FAILED(hr)) {
        LS_LOG_ERROR << kIsDeletedSite << ": the next listing cannot be made a full one "
                     << LogHr(hr);
    }
}

HRESULT KIVOHPRMSyncFilterImpl::CheckBatchedIds(const CStdStr& key, CStdStr& failure) {
    if (!_listing.continuationStart.empty()) {
        return S_FALSE;
    }
    const CStdStr uri = UriOfKey(key);
    if (!_listing.isFullListing && !UriDeletedSinceLastSync(uri)) {
        return S_FALSE;
    }
    if (_listing.isFullListing) {
        if (!_listing.batchesLoaded) {
            if (!LoadBatchedIds(_folderMap, _batchedIds)) {
                return E_FAIL;
            }
            _listing.batchesLoaded = true;
        }
        if (std::binary_search(_batchedIds.begin(), _batchedIds.end(), uri)) {
            return S_FALSE;
        }
    }
    // Missing from the batches, or among the container's removals: gone only on a proof.
    return ConfirmDeleted(key, failure);
}

bool KIVOHPRMSyncFilterImpl::UriDeletedSinceLastSync(const CStdStr& uri) {
    if (!_listing.contentRemovalsFetched && !_listing.incrLastFullDate.empty()) {
        ParseRecordUri(_folderUri);
        Json::Value reply;
        Json::Reader reader;
        const HRESULT hr =
            CallServiceApi(FormatString(u"%s/Record?q=uri:%s&trimType=Record&propertyValue=Raw"
                                        u"&customFieldParameters={ContentRemovals_AfterThisDate:%s}"
                                        u"&properties=ContentRemovals",
                                        _serviceUrl, _folderUri, _listing.incrLastFullDate),
                           reply, reader, _shutdownInformer);
        if (FAILED(hr)) {
            LS_LOG_ERROR << "KIVOHPRMSyncFilterImpl::UriDeletedSinceLastSync"
                         << "Unexpected return: " << LogHr(hr);
            throw hr;
        }
        const Json::Value& results = JsonMember(reply, "Results");
        if (!results.isArray()) {
            LS_LOG_ERROR << "ContentRemovals_AfterThisDate failed for uri:" << uri;
            throw E_FAIL;
        }
        std::vector<CStdStr> removals;
        if (!results.empty()) {
            for (const Json::Value& removed : JsonMember(results[0], "ContentRemovals")) {
                removals.push_back(AsWString(removed));
            }
        }
        std::sort(removals.begin(), removals.end());
        _contentRemovals = std::move(removals);
        // The service finds no such container: it went, and what it held with it.
        _listing.containerGone = results.empty();
        _listing.contentRemovalsFetched = true;
    }
    return _listing.containerGone ||
           std::binary_search(_contentRemovals.begin(), _contentRemovals.end(), uri);
}
