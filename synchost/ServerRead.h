#pragma once
// The read of a listed record's bytes: the filter retrieves listed item `index` of its current
// listing into a new download file of the folder where the record goes, and the host hashes
// what it wrote. What a failure means (reported, listed again, a marked file held back) is the
// caller's.

#include <string>

#include "synchost/DownloadFile.h"
#include "synchost/SyncContext.h"

namespace synchost {

struct ServerRead {
    DownloadFile file;    // not made when no download file could be made
    std::string hash;     // of the bytes read; empty when not read, or not read back
    HRESULT hr = E_FAIL;  // the filter's answer: S_OK when read
    std::string error;    // why no download file could be made
    // Not read: the service refused the read for good (a 4xx), or answered it with its own
    // error that may pass (a 500) a second time in a row.
    bool refused = false;
};

// Reads listed item `index`, listed with `map` (where the filter tells whether the service
// refused the read), into a new download file of the local folder `folderPath`; `name` is the
// path the filter is told the record goes to.
ServerRead ReadListedItem(SyncContext& context, const std::string& folderPath, SHORT index,
                          HostPropertyMap* map, const std::string& name);

}  // namespace synchost
