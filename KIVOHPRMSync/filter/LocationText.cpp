/*
 * Builds and splits location texts. MakeLocation escapes each ";" of the service URL so the first
 * ";" stays the separator. GetUriFromLocation takes what follows that separator, and
 * GetRepositoryLocation keeps what comes before it in the stored property.
 */
#include "KIVOHPRMSync/filter/LocationText.h"

#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

CStdStr MakeLocation(const CStdStr& serviceUrl, const CStdStr& target) {
    CStdStr location;
    for (const char16_t c : serviceUrl) {
        // Compared one code unit at a time: "a;b" with target "7" gives "a%3Bb;7".
        if (c == kLocationSeparator[0]) {
            location += u"%3B";
        } else {
            location += c;
        }
    }
    return location + kLocationSeparator + target;
}

CStdStr GetUriFromLocation(const CStdStr& location) {
    const auto separator = location.find(kLocationSeparator);
    return separator == CStdStr::npos ? location : CStdStr(location.substr(separator + 1));
}

CStdStr GetRepositoryLocation(ILSPropertyMap* map) {
    const CStdStr location =
        LSPropertyHelpers::getStrProp(map, NamedProperties::QuellixRepositoryLocation, CStdStr());
    if (location.empty()) {
        LS_LOG_ERROR << "Unable to get RepositoryLocation";
        throw E_FAIL;
    }
    // With no separator, find gives npos and substr(0, npos) keeps the whole text.
    return location.substr(0, location.find(kLocationSeparator));
}
