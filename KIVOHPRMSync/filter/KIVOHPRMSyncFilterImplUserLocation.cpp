#include <vector>

#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "CorvaneCommon/UrlCoding.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/RecordUri.h"
#include "KIVOHPRMSync/filter/SearchPager.h"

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

// `name` as the text between the double quotes of a search term: a backslash or a double
// quote in it gets a backslash before it, so that it cannot end the term.
CStdStr QuotedSearchText(const CStdStr& name) {
    CStdStr quoted;
    for (const char16_t c : name) {
        if (c == u'\\' || c == u'"') {
            quoted += u'\\';
        }
        quoted += c;
    }
    return quoted;
}

// P1:"name" or P2:"name" ... over the search properties.
CStdStr LocationQuery(const CStdStr& name) {
    const CStdStr quoted = QuotedSearchText(name);
    std::vector<CStdStr> terms;
    for (const CStdStr& property : GetLocationSearchProps()) {
        terms.push_back(property + u":\"" + quoted + u"\"");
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
    SearchPager::ForEachPage(
        "Location search",
        [&](LONG start, Json::Value& reply) {
            Json::Reader reader;
            const HRESULT hr =
                CallServiceApi(url + FormatString(u"&start=%d", start), reply, reader, informer);
            if (FAILED(hr)) {
                throw hr;
            }
        },
        [&](const Json::Value& reply) {
            known.Add(JsonMember(reply, "Results"));
            return true;
        });
    if (known.count == 1) {
        LS_LOG_DIAG << "locationUri: " << known.firstUri;
        return RecordUriText(known.firstUri);
    }
    LS_LOG_ERROR << "Num of matching known locations: " << known.count;
    return name;
}
