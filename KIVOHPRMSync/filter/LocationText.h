#pragma once
// Location texts of the HPRM filter: the service URL, ";" and a target (a record uri,
// "RecordFavorites", or "classification=" and a classification target). Everything after the
// first ";" is the target. KIVOHPRMSyncFilterImpl::ParseRepositoryLocation reads a location
// in full.

#include "CorvaneCommon/CStdStr.h"
#include "hostapi/ILSPropertyMap.h"

// The location of `target` under the service URL `serviceUrl`: the URL with each ";" written
// "%3B" (so that the first ";" stays the separator), ";" and the target.
CStdStr MakeLocation(const CStdStr& serviceUrl, const CStdStr& target);
// The text after the first ";"; the whole text when there is none.
CStdStr GetUriFromLocation(const CStdStr& location);
// The text before the first ";" of the map's "Quellix.RepositoryLocation" (not unescaped, not
// trimmed), or the whole text without ";". An empty or missing property is the error line
// "Unable to get RepositoryLocation" and E_FAIL thrown.
CStdStr GetRepositoryLocation(ILSPropertyMap* map);
