/*
 * Drives a paged ServiceAPI search. ForEachPage asks PageAt for each start, which counts the page
 * and range-checks the start, then fetches the page; CheckPage refuses an empty page that claims
 * more before the page goes to `take`. The page count and the last start are the pager's only
 * state, so one pager serves one search.
 */
#include "KIVOHPRMSync/filter/SearchPager.h"

#include <limits>

#include "CorvaneCommon/LogMacros.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"

SearchPager::SearchPager(std::string_view search) : search_(search) {}

LONG SearchPager::PageAt(LONGLONG start) {
    if (++pages_ > kMaxPages) {
        LS_LOG_ERROR << search_ << ": no end after " << kMaxPages << " pages";
        throw E_FAIL;
    }
    if (start < 1 || start > std::numeric_limits<LONG>::max()) {
        LS_LOG_ERROR << search_ << ": the start " << start << " of the next page is out of range";
        throw E_FAIL;
    }
    // start_ changes only once the start passes, so CheckPage's error line names the page that was
    // actually fetched.
    start_ = start;
    return static_cast<LONG>(start);
}

void SearchPager::CheckPage(LONGLONG received, bool more) const {
    if (more && received == 0) {
        LS_LOG_ERROR << search_ << ": the page at start " << start_
                     << " has no results but says that more follow";
        throw E_FAIL;
    }
}

void SearchPager::ForEachPage(std::string_view search, const Fetch& fetch, const Take& take) {
    SearchPager pager(search);
    LONGLONG start = 1;
    bool more = true;
    while (more) {
        Json::Value reply;
        fetch(pager.PageAt(start), reply);
        const LONGLONG received = ResultCount(reply);
        more = SaysMore(reply);
        pager.CheckPage(received, more);
        if (!take(reply)) {
            return;
        }
        // The next start follows the results received, not a page size: start 1 with 50 results
        // sent (fewer than asked) gives start 51.
        start += received;
    }
}

bool SearchPager::SaysMore(const Json::Value& reply) {
    const Json::Value& more = JsonMember(reply, "HasMoreItems");
    return more.isBool() && more.asBool();
}

LONGLONG SearchPager::ResultCount(const Json::Value& reply) {
    const Json::Value& results = JsonMember(reply, "Results");
    return results.isArray() || results.isObject() ? static_cast<LONGLONG>(results.size()) : 0;
}
