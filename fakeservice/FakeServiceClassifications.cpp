// The classification search: the top level, the user's favourites and the children of one.

#include <algorithm>
#include <functional>
#include <optional>

#include "fakeservice/FakeServicePaging.h"
#include "fakeservice/FakeServiceReplies.h"
#include "fakeservice/FakeServiceRoutes.h"
#include "platform/net/HttpText.h"

namespace fakeservice {
namespace {

using Finder = std::function<bool(const FakeClassification&)>;

// What `query` finds; nullopt for a query of another form.
std::optional<Finder> ParseQuery(std::string_view query) {
    // The forms are "top", "favorite" and "parent:<uri>", each matched ignoring case. Any other
    // text gives nullopt, which is answered 400.
    if (platform::EqualsAsciiNoCase(query, "top")) {
        return [](const FakeClassification& found) { return found.parent == 0; };
    }
    if (platform::EqualsAsciiNoCase(query, "favorite")) {
        return [](const FakeClassification& found) { return found.favorite; };
    }
    constexpr std::string_view kParent = "parent:";
    if (StartsWithNoCase(query, kParent)) {
        const std::int64_t parent = UriOfText(query.substr(kParent.size()));
        return [parent](const FakeClassification& found) {
            // A parent read as 0 finds nothing, so "parent:" with no usable uri gives an empty
            // result rather than the top level.
            return parent != 0 && found.parent == parent;
        };
    }
    return std::nullopt;
}

}  // namespace

ScriptedHttpReply SearchClassifications(const FakeServiceCall& call) {
    const std::string query = call.request.Query("q");
    const std::optional<Finder> finds = ParseQuery(query);
    if (!finds) {
        return ErrorReply(400, "ApplicationException", "Invalid search query: " + query);
    }
    std::vector<std::string> properties = call.request.QueryList("properties");
    // Callers may ask for "Name". Each occurrence is rewritten to the model's "ClassificationName"
    // before the objects are built.
    std::replace(properties.begin(), properties.end(), std::string("Name"),
                 std::string("ClassificationName"));
    std::vector<std::int64_t> found;
    // Matches are collected in the model's iteration order, and paging counts positions in that
    // order.
    for (const auto& [uri, classification] : call.model.classifications) {
        if ((*finds)(classification)) {
            found.push_back(uri);
        }
    }
    const auto count = static_cast<std::int64_t>(found.size());
    // Defaults are start 1 and page size 100. The loop below indexes `found` from page.first up to
    // page.end, so it relies on PageOf keeping page.end within `count`.
    const FakePage page = PageOf(call.model, call.request.PositiveQuery("start", 1),
                                 call.request.PositiveQuery("pageSize", 100), count);
    // The selected ids are passed on to each answered object.
    const std::vector<std::string> selected = call.request.QueryList("cid_SelectedIds");
    Json::Value results(Json::arrayValue);
    for (std::int64_t i = page.first; i < page.end; ++i) {
        results.append(call.model.Answer("Classification", found[static_cast<size_t>(i)],
                                         properties, selected));
    }
    return JsonReply(JsonResults(std::move(results), page.hasMore));
}

}  // namespace fakeservice
