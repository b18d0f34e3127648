#pragma once
// The files of a held folder whose upload as a new document was started and not seen through:
// the server may hold their record although the run never heard back (a lost reply, an error
// after the service acted, a kill). Kept on the folder's map, so that a later listing takes
// such a record up as the file's instead of downloading it beside the file and sending the
// file again.

#include <set>
#include <string>

#include "synchost/HostPropertyMap.h"

namespace synchost {

// The names (file names, not paths) marked on `folderMap`.
std::set<std::string> SendingNames(const HostPropertyMap& folderMap);
// Marks `names` on `folderMap`, none when empty.
void SetSendingNames(HostPropertyMap& folderMap, const std::set<std::string>& names);

}  // namespace synchost
