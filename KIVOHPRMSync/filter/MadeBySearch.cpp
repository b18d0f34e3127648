/*
 * Turns a made-by target into a record search text, with an optional lower bound on the creation
 * date.
 */
#include "KIVOHPRMSync/filter/MadeBySearch.h"

#include "CorvaneCommon/LogMacros.h"
#include "KIVOHPRMSync/filter/RecordUri.h"
#include "KIVOHPRMSync/filter/ServiceDateText.h"

CStdStr MadeByQuery(const CStdStr& target) {
    const CStdStr sinceKey = u",since=";
    const size_t at = target.find(sinceKey);
    // Without ",since=", `at` is npos and the whole target is the uri.
    const CStdStr uri(target.substr(0, at));
    // Called for its check alone: the number it gives is not used.
    ParseRecordUri(uri);
    const CStdStr query = u"creator:" + uri;
    if (at == CStdStr::npos) {
        return query;
    }
    // Cut to whole seconds, the bound stays at or before the date given.
    const CStdStr since = DateBoundText(CStdStr(target.substr(at + sinceKey.size())));
    if (since.empty()) {
        LS_LOG_ERROR << "Invalid date in a search location: \"" << target << "\"";
        throw E_INVALIDARG;
    }
    return query + u" and created>=" + since;
}
