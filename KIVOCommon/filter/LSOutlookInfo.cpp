/*
 * An empty name while the cache is empty leaves it empty. Once the cache is set, a different name,
 * an empty one included, is only logged and never cached.
 */
#include "KIVOCommon/filter/LSOutlookInfo.h"

#include "CorvaneCommon/LogMacros.h"

void LSOutlookInfo::CheckProfileName(const CStdStr& name) {
    if (CachedProfileName.empty()) {
        CachedProfileName = name;
        LS_LOG_DIAG << "Cached profile name " << CachedProfileName;
        return;
    }
    if (CachedProfileName == name) {
        return;
    }
    LS_LOG_ERROR << "Cached profile name is different from current" << CachedProfileName
                 << " -> cur " << name;
}
