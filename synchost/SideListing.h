#pragma once
// The filter's listings that are no folder's: the search across the repository for the records
// a marked file's upload may have made, and the read of a record's first revision. Each
// replaces the filter's listing state, so each runs only where no folder's listing is under
// way, nor its state still used by the folder's changes and deletions.

#include <functional>
#include <optional>
#include <string>

#include "synchost/SyncContext.h"

namespace synchost {

// Lists `location` (a service URL, ";" and a target), round by round, handing each listed
// item's index to `take`; false when a step of the listing failed or the run stops.
bool ListSideLocation(SyncContext& context, const std::string& location,
                      const std::function<void(SHORT index)>& take);

// A listed record's uri, as the filter names it.
inline constexpr char16_t kRecordUri[] = u"HPRM-Uri";

// The hash of the bytes of the first revision of record `uri`, read into a download file of
// the local folder `folderPath`; unset when the service lists no such revision, or a step of
// the listing or the read failed.
std::optional<std::string> ReadFirstRevision(SyncContext& context, const std::string& folderPath,
                                             const std::string& uri);

}  // namespace synchost
