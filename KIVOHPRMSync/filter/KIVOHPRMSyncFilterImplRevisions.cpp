// The listing of a record's first revision, whose read downloads that revision's document.

#include "CorvaneCommon/TextHelpers.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/RecordUri.h"
#include "KIVOHPRMSync/filter/RevisionSearch.h"
#include "KIVOHPRMSync/filter/SearchPager.h"

namespace {

// The query is inserted as FirstRevisionQuery builds it; the start of each page is appended
// separately.
constexpr const char16_t* kRevisionSearch =
    u"%s/RecordRevision?q=%s&properties=Uri,RevisionNumber,DateLastUpdated&format=json&pageSize=%d";

}  // namespace

// Lists at most one item: the first revision of `target`. It pages through the search until a
// result has RevisionNumber 1 and a positive uri. _folderQuery and the revision flag are set
// before any request.
void KIVOHPRMSyncFilterImpl::SyncFirstRevision(const CStdStr& target) {
    _folderQuery = FirstRevisionQuery(target);
    _listing.ofRevisions = true;
    const CStdStr url = FormatString(kRevisionSearch, _serviceUrl, _folderQuery, GetPageSize());
    SearchPager::ForEachPage(
        "Revision search",
        [&](LONG start, Json::Value& reply) {
            Json::Reader reader;
            ReadServicePage(url + FormatString(u"&start=%d", start), reader, reply);
        },
        [&](const Json::Value& reply) {
            for (const Json::Value& revision : ListedResults(reply)) {
                const LONGLONG uri = GetJsonInt(revision, "Uri", 0);
                if (uri > 0 &&
                    GetJsonInt(JsonMember(revision, "RevisionNumber"), "Value", 0) == 1) {
                    AddRevisionItem(uri, GetDateLastUpdated(revision));
                    // False stops the paging once the first revision is added, so no later pages
                    // are read.
                    return false;
                }
            }
            return true;
        });
}

// Appends one entry to each parallel item vector so they keep equal lengths. The uri text serves
// as both location and name, and the date is cached under the new item's index.
void KIVOHPRMSyncFilterImpl::AddRevisionItem(LONGLONG uri, DATE updated) {
    const CStdStr uriText = RecordUriText(uri);
    _itemLocations.push_back(uriText);
    _itemRevisions.push_back(1);
    _itemServerRevisions.push_back(CStdStr());
    _itemServerCreated.push_back(CStdStr());
    _itemServerCreators.push_back(CStdStr());
    _itemNames.push_back(uriText);
    _itemUrls.push_back(CStdStr());
    _lastModifiedCache[static_cast<unsigned>(_itemNames.size() - 1)] = updated;
}
