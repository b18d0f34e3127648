#include <limits>

#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/ListingWalk.h"
#include "KIVOHPRMSync/filter/RecordUri.h"
#include "KIVOHPRMSync/filter/ServiceDateText.h"
#include "KIVOHPRMSync/filter/StoredBatches.h"

namespace {

constexpr const char* kStoreBatchIdsSite = "KIVOHPRMSyncFilterImpl::StoreBatchIds";
// How much earlier than an answer's Date the service's clock is taken to be. The Date is the
// web front's clock, while the database's dates a record; the two machines may be minutes
// apart, and the header tells whole seconds. The clock only bounds which records an upload
// whose answer was lost may have made, and a record must still hold the bytes sent, so a wide
// margin admits no record with other bytes, while a narrow one would send such a file twice.
constexpr int kServiceClockMargin = 10 * 60;

// The number of batches stored on the folder: a decimal of 1 or more (the listing never
// stores fewer). Anything else would let the next batch overwrite the stored ones and leave
// their records uncounted, so it fails the listing: an error line and E_INVALIDARG thrown.
LONG StoredBatchCount(ILSPropertyMap* folderMap) {
    LONG count = 0;
    if (!ReadStoredBatchCount(folderMap, count)) {
        LS_LOG_ERROR << "Failed to read KIVONumBatches";
        throw E_INVALIDARG;
    }
    return count;
}

// The text of one batch: the listed item uris, then `batchIds`; "," when there is none.
CStdStr BatchText(const std::vector<CStdStr>& itemUris, const std::vector<CStdStr>& batchIds) {
    CStdStr text = JoinStrings(itemUris, u",") + u"," + JoinStrings(batchIds, u",");
    text.TrimLeft(u",");
    text.TrimRight(u",");
    return text.empty() ? CStdStr(u",") : text;
}

void PutCustomText(ILSPropertyMap* folderMap, const CStdStr& name, const CStdStr& value) {
    const HRESULT hr = folderMap->put_CustomItemStr(_bstr_t(name.c_str()), _bstr_t(value.c_str()));
    if (FAILED(hr)) {
        LS_LOG_ERROR << kStoreBatchIdsSite << "Unexpected return: " << LogHr(hr);
        throw hr;
    }
}

}  // namespace

void KIVOHPRMSyncFilterImpl::StartRecordSearch(ILSPropertyMap* folderMap, CStdStr& query,
                                               RecordSearch& search) {
    if (ReadContinuation(folderMap, search) &&
        !ResumeIncrementalSyncQuery(folderMap, query, search.cursor.IsFull())) {
        LS_LOG_DIAG << "The continuing incremental listing cannot go on: it starts over";
        search.resumed = false;
        search.cursor = ListingCursor();
    }
    if (!search.resumed) {
        ApplyIncrementalSyncQuery(folderMap, query);
        search.cursor.SetFull(_listing.isFullListing);
    }
    search.numItemsReturned = static_cast<LONG>(search.cursor.Next() - 1);
}

bool KIVOHPRMSyncFilterImpl::ReadContinuation(ILSPropertyMap* folderMap, RecordSearch& search) {
    if (!GetSeparateSyncBatches() || folderMap == nullptr) {
        return false;
    }
    _listing.batchMode = true;
    _listing.continuationStart =
        LSPropertyHelpers::getStrProp(folderMap, NamedProperties::ChangeToken, CStdStr());
    if (_listing.continuationStart.empty()) {
        return false;
    }
    if (ListingCursor::Parse(_listing.continuationStart, search.cursor)) {
        search.resumed = true;
        return true;
    }
    // An earlier version stored the start index of the next page alone: where its records
    // are now cannot be told, so that listing starts over.
    LONGLONG start = 0;
    if (ParsePlainDecimal(_listing.continuationStart, start) && start >= 1 &&
        start <= std::numeric_limits<LONG>::max()) {
        LS_LOG_DIAG << "The listing of an earlier version stopped at " << _listing.continuationStart
                    << ": it starts over";
        return false;
    }
    LS_LOG_ERROR << "invalid changeToken: " << _listing.continuationStart;
    throw E_INVALIDARG;
}

void KIVOHPRMSyncFilterImpl::FetchRecordPages(const CStdStr& query, const CStdStr& searchUrl,
                                              RecordSearch& search) {
    ListingWalk walk("Record search", search.cursor, GetPageSize(), GetSeparateSyncBatches(),
                     {.fetch =
                          [&](LONG start, Json::Value& reply) {
                              Json::Reader reader;
                              GetRecordsPage(query, start, reader, reply,
                                             searchUrl + FormatString(u"&start=%d", start));
                          },
                      .stop = [&] { return IsMaxItemsReached(search.numItemsReturned); },
                      .read =
                          [&](const Json::Value& record) {
                              if (IsConvertible(record, "Record")) {
                                  ListRecord(record, search);
                              }
                          },
                      .restart =
                          [&] {
                              search.resumed = false;
                              search.numItemsReturned = 0;
                          }});
    walk.Run();
    if (walk.StoppedInPage()) {
        LS_LOG_DIAG << "MaxItemsExceeded exceeded, breaking from for loop";
    }
    search.more = walk.More();
}

void KIVOHPRMSyncFilterImpl::FinishRecordSearch(ILSPropertyMap* folderMap, const CStdStr& query,
                                                RecordSearch& search) {
    LS_LOG_DIAG << "numItemsReturned so far: " << search.numItemsReturned;
    if (IsMaxItemsReached(search.numItemsReturned)) {
        LS_LOG_DIAG << "Maximum items reached contentType: " << static_cast<LONG>(search.mode)
                    << " _folderQuery: " << query;
        search.more = false;
        if (search.mode != ContentMode::Items && !query.empty()) {
            SyncSubContainers(query, search.containerTypes, search.cursor, search.batchIds);
        }
    }
    // The continuation changes only once the batch is stored: a listing that fails before
    // goes on from where the stored one stands.
    CStdStr continuation;
    if (GetSeparateSyncBatches()) {
        StoreBatchIds(!search.resumed, folderMap, search.batchIds);
        if (search.more) {
            LS_LOG_DIAG << "More items remain to be synced";
            continuation = search.cursor.Text();
        }
    }
    _listing.continuationStart = continuation;
    if (_listing.continuationStart.empty() && _listing.isFullListing) {
        _listing.fullListingCompletedAt = GetCurrentVariantTime();
    }
}

void KIVOHPRMSyncFilterImpl::GetRecordsPage(const CStdStr& query, LONG start, Json::Reader& reader,
                                            Json::Value& reply, const CStdStr& pageUrl) {
    if (GetUseSDK()) {
        LS_LOG_DIAG << "Using SDK";
        CallSDK(query, start, reader, reply);
        return;
    }
    ReadServicePage(pageUrl, reader, reply);
}

void KIVOHPRMSyncFilterImpl::ReadServicePage(const CStdStr& url, Json::Reader& reader,
                                             Json::Value& reply) {
    CStdStr date;
    _failureReason.clear();
    const HRESULT hr =
        CallServiceApi(url, reply, reader, _shutdownInformer, &_failureReason, &date);
    if (FAILED(hr)) {
        throw hr;
    }
    if (CStdStr clock = HttpDateOrderKey(date, kServiceClockMargin); !clock.empty()) {
        _listing.serviceClock = std::move(clock);
    }
}

void KIVOHPRMSyncFilterImpl::StoreBatchIds(bool startedAtFirst, ILSPropertyMap* folderMap,
                                           const std::vector<CStdStr>& batchIds) {
    if (!_listing.isFullListing) {
        return;
    }
    if (folderMap == nullptr) {
        LS_LOG_ERROR << "pFolderCustomPropMap not set";
        throw E_INVALIDARG;
    }
    const LONG count = startedAtFirst ? 0 : StoredBatchCount(folderMap);
    PutCustomText(folderMap, FormatString(NamedProperties::KIVOBatchFormat, count + 1),
                  BatchText(_itemLocations, batchIds));
    PutCustomText(folderMap, CStdStr(NamedProperties::KIVONumBatches), LongToString(count + 1));
}

HRESULT KIVOHPRMSyncFilterImpl::StoreChangeToken(ILSPropertyMap* folderMap) {
    if (folderMap == nullptr) {
        return S_OK;
    }
    if (_listingCallOpen) {
        // What the failed call read is not listed: the stored continuation and bound stay.
        LS_LOG_DIAG << "The listing call failed: the folder keeps its continuation";
        return S_OK;
    }
    folderMap->PutItemStr(NamedProperties::ChangeToken, _listing.continuationStart.c_str());
    if (!GetIncrementalSyncSettings()) {
        return S_OK;
    }
    const bool complete = _listing.continuationStart.empty();
    if (_listing.deletionQuestionFailed) {
        // A deletion question went unanswered: the next listing asks it again in full.
        folderMap->PutItemDate(NamedProperties::KIVOLastFullSyncDateTime, 0);
    } else if (_listing.isFullListing && complete && _listing.fullListingCompletedAt > 1.0) {
        folderMap->PutItemDate(NamedProperties::KIVOLastFullSyncDateTime,
                               _listing.fullListingCompletedAt);
    }
    const CStdStr state =
        complete ? FormatString(u"%s\t%s\t%s\t%s", _listing.incrDocId, _listing.incrDate,
                                _listing.incrDocId, _listing.incrDate)
                 : FormatString(u"%s\t%s\t%s\t%s", _listing.incrLastFullDocId,
                                _listing.incrLastFullDate, _listing.incrDocId, _listing.incrDate);
    folderMap->PutItemStr(NamedProperties::KIVOIncrementalSyncLastDocId, state.c_str());
    return S_OK;
}

bool KIVOHPRMSyncFilterImpl::HasMoreItems() {
    return !_listing.continuationStart.empty();
}
