#include "synchost/ServerRead.h"

#include "hostapi/PropertyNames.h"
#include "synchost/ContentHash.h"
#include "synchost/FolderMarks.h"
#include "synchost/ListedItems.h"

namespace synchost {
namespace {

// True when the read of the record with `map` is refused: at once (the filter's
// "KIVO.ReadRefused"), or by the service's own error that may pass (a 500) met by a read of it
// in an earlier run too. The records whose read met that error are kept on the root's map until
// a read of them is answered or refused at once.
bool Refused(SyncContext& context, const HostPropertyMap& map, bool answered) {
    const bool refused = map.Bool(PropertyNames::KIVOReadRefused).value_or(0) != 0;
    const bool serviceError = map.Bool(PropertyNames::KIVOReadServiceError).value_or(0) != 0;
    const std::string record = RecordIdentity(map);
    HeldFolder& root = context.State().Root();
    if (record.empty() || root.map == nullptr || (!answered && !refused && !serviceError)) {
        return refused;
    }
    std::set<std::string> errors = ReadErrors(*root.map);
    const bool before = errors.contains(record);
    if (serviceError && before) {
        return !context.ReadErrorNoted(record);
    }
    if (serviceError) {
        errors.insert(record);
        context.NoteReadError(record);
    } else if (!errors.erase(record)) {
        return refused;
    }
    SetReadErrors(*root.map, errors);
    context.KeepFolderMap(root);
    return refused;
}

}  // namespace

ServerRead ReadListedItem(SyncContext& context, const std::string& folderPath, SHORT index,
                          HostPropertyMap* map, const std::string& name) {
    ServerRead read;
    map->Remove(PropertyNames::KIVOReadRefused);
    map->Remove(PropertyNames::KIVOReadServiceError);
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
    read.refused = Refused(context, *map, read.hr == S_OK);
    map->Remove(PropertyNames::KIVOReadRefused);
    map->Remove(PropertyNames::KIVOReadServiceError);
    return read;
}

}  // namespace synchost
