/*
 * Runs the filter's listing of a location outside any folder pass, and uses it to read one
 * record's first revision. ListSideLocation drives the filter's start-point, pre-update,
 * item-count and post-update calls round by round, handing item indexes to a callback.
 * ReadFirstRevision builds a location from the escaped service URL and a firstRevisionOf target,
 * and keeps the hash of the item it lists.
 */
#include "synchost/SideListing.h"

#include "platform/text/CodePage.h"
#include "synchost/ServerRead.h"
#include "synchost/ServiceUserInfo.h"

namespace synchost {
namespace {

// The listing rounds of a side listing, at most.
constexpr int kMaxRounds = 10000;

}  // namespace

bool ListSideLocation(SyncContext& context, const std::string& location,
                      const std::function<void(SHORT index)>& take) {
    ILSSyncFilter2* filter = context.Filter();
    const HostMapPtr map = NewHostMap();
    map->SetStr(u"Quellix.FolderLocation", platform::Utf8ToUtf16(location));
    // After kMaxRounds rounds that all report more items, the listing counts as failed.
    for (int round = 1; round <= kMaxRounds; ++round) {
        HRESULT hr = filter->raw_SetSyncStartPoint(map, VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE,
                                                   0, VARIANT_FALSE);
        if (SUCCEEDED(hr)) {
            hr = filter->raw_PreContentSyncFolderUpdate(map, VARIANT_FALSE, VARIANT_FALSE);
        }
        USHORT count = 0;
        if (SUCCEEDED(hr)) {
            hr = filter->raw_GetItemCount(&count);
        }
        // A stop asked for mid-round skips the remaining items; the check after the post-update
        // call then returns false.
        for (USHORT index = 0; SUCCEEDED(hr) && index < count && !context.Stopping(); ++index) {
            take(static_cast<SHORT>(index));
        }
        if (SUCCEEDED(hr)) {
            hr = filter->raw_PostContentSyncFolderUpdate(map);
        }
        LONG more = 0;
        if (FAILED(hr) || context.Stopping()) {
            return false;
        }
        // Only a value of exactly 1 starts another round; a failed query or any other value ends
        // the listing as complete.
        if (FAILED(filter->raw_HasMoreItemsAvailable(&more)) || more != 1) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> ReadFirstRevision(SyncContext& context, const std::string& folderPath,
                                             const std::string& uri) {
    // Escaped so that a ";" in the service URL's user-info is not read as the separator before the
    // target.
    const std::string location =
        EscapedForLocation(context.State().ServiceUrl()) + ";firstRevisionOf=" + uri;
    std::string hash;
    // Each listed item overwrites `hash`, so the last one read wins.
    const bool listed = ListSideLocation(context, location, [&](SHORT index) {
        const HostMapPtr map = NewHostMap();
        if (SUCCEEDED(context.Filter()->raw_GetItemBasicProps(index, map))) {
            hash = ReadListedItem(context, folderPath, index, map, uri).hash;
        }
    });
    // An empty hash, from no item or a read that gave none, yields nullopt even when the listing
    // succeeded.
    return listed && !hash.empty() ? std::optional(hash) : std::nullopt;
}

}  // namespace synchost
