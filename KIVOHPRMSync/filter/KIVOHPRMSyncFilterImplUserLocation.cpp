#include <vector>

#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "CorvaneCommon/UrlCoding.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/RecordUri.h"

namespace {

// "HPRMSync.PrefixToLoginName", read once.
const CStdStr& GetPrefixToLoginName() {
    static const CStdStr prefix =
        LSSetting::GetInstance().GetUserString(u"HPRMSync.PrefixToLoginName", CStdStr());
    return prefix;
}

// The property names of "HPRMSync.LocationSearchProps" (separated by commas, blanks or tabs),
// read once.
const std::vector<CStdStr>& GetLocationSearchProps() {
    static const std::vector<CStdStr> properties =
        Tokenize(LSSetting::GetInstance().GetUserString(u"HPRMSync.LocationSearchProps", CStdStr()),
                 u", \t");
    return properties;
}

// P1:"name" or P2:"name" ... over the search properties.
CStdStr LocationQuery(const CStdStr& name) {
    std::vector<CStdStr> terms;
    for (const CStdStr& property : GetLocationSearchProps()) {
        terms.push_back(property + u":\"" + name + u"\"");
    }
    return JoinStrings(terms, u" or ");
}

// What the pages of a location search found.
struct KnownLocations {
    int count = 0;
    LONGLONG firstUri = 0;

    // Counts the known locations of one page's "Results".
    void Add(const Json::Value& results) {
        if (!results.isArray()) {
            return;
        }
        for (const Json::Value& location : results) {
            const CStdStr type =
                GetJsonWString(JsonMember(location, "LocationTypeOfLocation"), "Value");
            if (type.Equals(u"Unknown")) {
                continue;
            }
            const LONGLONG uri = GetJsonInt(location, "Uri", 0);
            if (count++ == 0) {
                firstUri = uri;
            }
        }
    }
};

}  // namespace

void KIVOHPRMSyncFilterImpl::GetLocationForUser(CStdStr& name, const CStdStr& serviceUrl,
                                                ILSShutdownInformerPtr informer,
                                                CStdStr& location) {
    // A cleared name stays cleared: the prefix alone would name the wrong location.
    if (!name.empty()) {
        name = SearchLocationUri(GetPrefixToLoginName() + name, serviceUrl, std::move(informer));
    }
    location = name;
}

CStdStr KIVOHPRMSyncFilterImpl::SearchLocationUri(const CStdStr& name, const CStdStr& serviceUrl,
                                                  ILSShutdownInformerPtr informer) {
    if (GetLocationSearchProps().empty()) {
        return name;
    }
    // The query travels percent-encoded: a name may hold "&", "#" or "%".
    const CStdStr url =
        FormatString(u"%s/Location?q=%s&format=json&properties=LocationTypeOfLocation&pageSize=%d",
                     serviceUrl, UrlEncodeQueryValue(LocationQuery(name)), GetPageSize());
    KnownLocations known;
    LONG start = 1;
    bool hasMore = false;
    do {
        Json::Value reply;
        Json::Reader reader;
        const HRESULT hr =
            CallServiceApi(url + FormatString(u"&start=%d", start), reply, reader, informer);
        if (FAILED(hr)) {
            throw hr;
        }
        start += GetPageSize();
        const Json::Value& more = JsonMember(reply, "HasMoreItems");
        hasMore = more.isBool() && more.asBool();
        known.Add(JsonMember(reply, "Results"));
    } while (hasMore);
    if (known.count == 1) {
        LS_LOG_DIAG << "locationUri: " << known.firstUri;
        return RecordUriText(known.firstUri);
    }
    LS_LOG_ERROR << "Num of matching known locations: " << known.count;
    return name;
}
