/*
 * Chooses between a full and an incremental listing of a folder, and narrows the search query in
 * the incremental case. Two user settings turn the feature on, each read once per process and
 * cached in statics. Every entry point first clears the per-folder state in _listing and then
 * parses the folder's stored tab-separated state. Only when that state is well formed and no full
 * listing is due does it append an updated>= bound, taken from the last full listing's date.
 */
#include <vector>

#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/ServiceDateText.h"

namespace {

// A stored date field as DateBoundText: "" stays "", any other text must be a date. The date
// goes into the search query, so nothing else is taken.
bool ReadStoredDate(const CStdStr& text, CStdStr& date) {
    // Example: "" gives date "" and true; text that is not a date gives "" and false, which
    // rejects the whole stored state.
    date = DateBoundText(text);
    return text.empty() || !date.empty();
}

LONG ReadNumber(const char16_t* name) {
    // A setting that is absent reads as 0.
    return static_cast<LONG>(LSSetting::GetInstance().GetUserDword(name, 0));
}

}  // namespace

LONG KIVOHPRMSyncFilterImpl::LoadIncrementalSyncSettings() {
    // Cached for the life of the process, so changed settings are seen only after a restart.
    // OnlyDoIncrementalSync nonzero gives -1; otherwise the value is the age limit in minutes, and
    // 0 turns incremental sync off.
    static const LONG setting = ReadNumber(u"HPRMSync.OnlyDoIncrementalSync") != 0
                                    ? -1
                                    : ReadNumber(u"HPRMSync.IncrementalSyncMaxMinutes");
    return setting;
}

bool KIVOHPRMSyncFilterImpl::GetIncrementalSyncSettings() {
    // Any nonzero setting, -1 included, enables incremental listing; this result is cached once as
    // well.
    static const bool on = LoadIncrementalSyncSettings() != 0;
    return on;
}

void KIVOHPRMSyncFilterImpl::ApplyIncrementalSyncQuery(ILSPropertyMap* folderMap, CStdStr& query) {
    ResetIncrementalState();
    if (!GetIncrementalSyncSettings()) {
        return;
    }
    // The stored state is loaded before the due check, so its fields are in _listing even when a
    // full listing follows. A malformed state or a due full listing leaves isFullListing true and
    // the query unchanged.
    const bool wellFormed = LoadIncrementalState(folderMap);
    const bool due = IsFullListingDue(folderMap);
    if (!wellFormed || due) {
        return;
    }
    StartIncrementalListing(query);
}

// When full is true, the stored state is still loaded into _listing, but the query is left alone
// and true is returned.
bool KIVOHPRMSyncFilterImpl::ResumeIncrementalSyncQuery(ILSPropertyMap* folderMap, CStdStr& query,
                                                        bool full) {
    ResetIncrementalState();
    if (!GetIncrementalSyncSettings()) {
        return full;
    }
    const bool wellFormed = LoadIncrementalState(folderMap);
    if (full) {
        return true;
    }
    // A resumed incremental listing needs well-formed state, a container folder and no MaxItems
    // limit; the age limit is not checked on this path.
    if (!wellFormed || !CanListIncrementally() || GetMaxItems() > 0) {
        return false;
    }
    StartIncrementalListing(query);
    return true;
}

void KIVOHPRMSyncFilterImpl::ResetIncrementalState() {
    _listing.fullListingCompletedAt = 0;
    _listing.isFullListing = true;
    // Nothing of an earlier folder's state may be written back onto this folder.
    _listing.incrLastFullDocId.clear();
    _listing.incrLastFullDate.clear();
    _listing.incrDocId.clear();
    _listing.incrDate.clear();
}

void KIVOHPRMSyncFilterImpl::StartIncrementalListing(CStdStr& query) {
    LS_LOG_DIAG << "Doing incremental sync";
    _listing.isFullListing = false;
    if (!_listing.incrLastFullDate.empty()) {
        // Only the last full listing's date bounds the search; e.g. query "container:5" with date
        // D becomes "container:5 and updated>=D". With no stored date the query runs unchanged.
        query += FormatString(u" and updated>=%s", _listing.incrLastFullDate);
    }
    LS_LOG_DIAG << "modified incremental search: " << query;
}

bool KIVOHPRMSyncFilterImpl::LoadIncrementalState(ILSPropertyMap* folderMap) {
    const CStdStr text =
        folderMap == nullptr
            ? CStdStr()
            : LSPropertyHelpers::getStrProp(
                  folderMap, NamedProperties::KIVOIncrementalSyncLastDocId, CStdStr());
    // A null map or an empty property counts as a first sync: well formed, with every field left
    // empty.
    if (text.empty()) {
        LS_LOG_DIAG << "First sync, lastRecordIdAndLastUpdateDate is empty";
        return true;
    }
    // Layout: last full doc id, last full date, doc id, date.
    const std::vector<CStdStr> fields = text.Split(u"\t");
    CStdStr lastFullDate;
    CStdStr date;
    // Exactly four fields are required, and the two dates must each be empty or a date; otherwise
    // nothing is taken into _listing.
    if (fields.size() != 4 || !ReadStoredDate(fields[1], lastFullDate) ||
        !ReadStoredDate(fields[3], date)) {
        LS_LOG_ERROR << "lastRecordIdAndLastUpdateDate is not in expected format with \t separators"
                     << text;
        return false;
    }
    _listing.incrLastFullDocId = fields[0];
    _listing.incrLastFullDate = lastFullDate;
    _listing.incrDocId = fields[2];
    _listing.incrDate = date;
    return true;
}

bool KIVOHPRMSyncFilterImpl::CanListIncrementally() const {
    // A start point below 1 rules incremental listing out.
    if (_startPointArgument < 1) {
        return false;
    }
    if (_listing.isClassificationFolder) {
        LS_LOG_DIAG << "Not doing incremental sync for classifications, only containers";
        return false;
    }
    // The record favourites are no container: no removals tell what left them.
    if (_folderUri.empty()) {
        LS_LOG_DIAG << "Not doing incremental sync for the favourites, only containers";
        return false;
    }
    return true;
}

bool KIVOHPRMSyncFilterImpl::IsFullListingDue(ILSPropertyMap* folderMap) const {
    if (!CanListIncrementally()) {
        return true;
    }
    DATE lastFull = 0;
    if (folderMap == nullptr ||
        FAILED(folderMap->get_ItemDate(NamedProperties::KIVOLastFullSyncDateTime, &lastFull))) {
        lastFull = 0;
    }
    // A variant time at or below 1.0 counts as never recorded, which forces a full listing.
    const bool recorded = lastFull > 1.0;
    const LONG setting = LoadIncrementalSyncSettings();
    bool full = !recorded;
    if (recorded && setting != -1) {
        // The setting is in minutes and variant time is in days, hence the division by 1440; e.g.
        // 60 minutes adds about 0.0417 day. With -1 the age check is skipped, so a recorded full
        // listing never falls due by age.
        full = GetCurrentVariantTime() > lastFull + setting / 1440.0;
    }
    // A positive MaxItems forces a full listing even when the age limit has not passed.
    if (!full && GetMaxItems() > 0) {
        LS_LOG_DIAG << "Disabling incremental search as HPRMSync.MaxItems is set";
        full = true;
    }
    return full;
}
