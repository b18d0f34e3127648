#include <string>
#include <vector>

#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "CorvaneCommon/UrlCoding.h"
#include "CorvaneCommon/hresult_exception.h"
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

// P1:"name" or P2:"name" ... over the search properties. The name goes between the double
// quotes as it is: the query language is not known to escape anything, so a backslash (a
// domain login, DOMAIN\user) is sent as typed.
CStdStr LocationQuery(const CStdStr& name) {
    std::vector<CStdStr> terms;
    for (const CStdStr& property : GetLocationSearchProps()) {
        terms.push_back(property + u":\"" + name + u"\"");
    }
    return JoinStrings(terms, u" or ");
}

// Refuses a name holding a double quote: it would end its term, and the query language is not
// known to have an escape for it.
void CheckSearchableName(const CStdStr& name) {
    if (name.find(u'"') == CStdStr::npos) {
        return;
    }
    LS_LOG_ERROR << "A login name holding a double quote cannot be searched: " << name;
    const std::string message =
        "The login name holds a double quote and cannot be searched: " + WideToAnsi(name);
    throw hresult_exception(E_INVALIDARG, message.c_str());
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
    CheckSearchableName(name);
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
