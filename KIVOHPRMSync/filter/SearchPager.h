#pragma once
// The paging rule of every ServiceAPI search: pages are asked for by "start" (1-based) and
// "pageSize", and the reply's "HasMoreItems" says whether more follow. A server may send fewer
// results than asked (its own maximum page size), so the next page starts after the results
// received, never a page size further. A page without results that says more would repeat
// itself, a start past the 32-bit range of "start" cannot be asked for, and a search that has
// not ended after kMaxPages pages is a server that does not end: each ends the search with an
// error line and E_FAIL thrown.

#include <json/json.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/WinTypes.h"

class SearchPager {
public:
    static constexpr LONG kMaxPages = 10000;

    // Fills `reply` with the page that starts at `start`; failures are thrown.
    using Fetch = std::function<void(LONG start, Json::Value& reply)>;
    // Takes one page's reply; false ends the search before its next page.
    using Take = std::function<bool(const Json::Value& reply)>;

    // `search` names the search in the error lines.
    explicit SearchPager(std::string_view search);

    // Counts a page that starts at `start` and answers `start` as the "start" to send.
    LONG PageAt(LONGLONG start);
    // Checks the page asked for last: `received` results and whether more follow.
    void CheckPage(LONGLONG received, bool more) const;

    // Fetches the pages of a search from the first, each starting after the results received
    // before, while the server says more and `take` answers true.
    static void ForEachPage(std::string_view search, const Fetch& fetch, const Take& take);
    // The reply's "HasMoreItems" is a boolean and true.
    static bool SaysMore(const Json::Value& reply);
    // The number of elements of the reply's "Results" (an array or an object); 0 for anything
    // else.
    static LONGLONG ResultCount(const Json::Value& reply);

private:
    std::string search_;
    LONG pages_ = 0;
    LONGLONG start_ = 1;
};
