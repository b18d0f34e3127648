/*
 * Reads the sync tuning settings. Each value is read once into a function-local static, so later
 * changes to a setting are not seen by this process.
 */
#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

namespace {

LONG ReadNumber(const char16_t* name, DWORD defaultValue) {
    return static_cast<LONG>(LSSetting::GetInstance().GetUserDword(name, defaultValue));
}

bool ReadBool(const char16_t* name, bool defaultValue) {
    return LSSetting::GetInstance().GetBool(name, defaultValue);
}

}  // namespace

LONG GetPageSize() {
    static const LONG pageSize = [] {
        constexpr LONG kDefault = 1000;
        const LONG configured = ReadNumber(u"HPRMSync.PageSize", kDefault);
        // A page size below 1 would never advance the start index.
        if (configured < 1) {
            LS_LOG_ERROR << "HPRMSync.PageSize " << configured << " is below 1, using " << kDefault;
            return kDefault;
        }
        return configured;
    }();
    return pageSize;
}

LONG GetMaxItems() {
    // The default 0, or any negative value, means there is no limit.
    static const LONG maxItems = ReadNumber(u"HPRMSync.MaxItems", 0);
    return maxItems;
}

bool IsMaxItemsReached(LONG count) {
    const LONG limit = GetMaxItems();
    // For example, with a limit of 500, a count of 499 gives false and 500 gives true. With no
    // limit the result is always false.
    return limit > 0 && count >= limit;
}

bool GetSeparateSyncBatches() {
    static const bool separate = ReadBool(u"HPRMSync.SeparateSyncBatches", true);
    return separate;
}

bool GetStreamSearch() {
    static const bool streamSearch = ReadBool(u"HPRMSync.StreamSearch", false);
    return streamSearch;
}

bool GetCanAddFolders() {
    static const bool canAdd = ReadBool(u"HPRMSync.CanAddFolders", true);
    // The value is read once, but this log line is written on every call.
    LS_LOG_DIAG << "HPRM CanAddFolders: " << (canAdd ? 1 : 0);
    return canAdd;
}
