#include "synchost/ServerRead.h"

#include "hostapi/PropertyNames.h"
#include "synchost/ContentHash.h"

namespace synchost {

ServerRead ReadListedItem(SyncContext& context, const std::string& folderPath, SHORT index,
                          HostPropertyMap* map, const std::string& name) {
    ServerRead read;
    map->Remove(PropertyNames::KIVOReadRefused);
    read.file = context.Tree().NewDownload(folderPath, read.error);
    if (!read.file.IsMade()) {
        return read;
    }
    BSTR fileName = nullptr;
    read.hr = context.Filter()->raw_RetrieveItemToPath(index, Bstr(read.file.FilterPath()),
                                                       &fileName, map, VARIANT_FALSE, Bstr(name));
    SysFreeString(fileName);
    if (read.hr == S_OK) {
        std::string error;
        read.hash = HashOf(read.file.Open(error)).value_or("");
    }
    return read;
}

}  // namespace synchost
