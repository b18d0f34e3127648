#pragma once
// The Outlook profile name of the process: the first name that a filter object is told is
// kept, and a later filter told another name is reported in the error log.

#include "CorvaneCommon/CStdStr.h"

class LSOutlookInfo {
public:
    // The first non-empty profile name reported in the process; never cleared.
    inline static CStdStr CachedProfileName;

    // Caches `name` while the cache is empty; logs an error when it differs from the cache.
    static void CheckProfileName(const CStdStr& name);
};
