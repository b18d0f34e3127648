#include "KIVOHPRMSync/filter/LocationText.h"

#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

CStdStr MakeLocation(const CStdStr& first, const CStdStr& second) {
    return first + kLocationSeparator + second;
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
    return location.substr(0, location.find(kLocationSeparator));
}
