// The location endpoints: the user the service sees and the location search.

#include <algorithm>
#include <optional>

#include "fakeservice/FakeServiceReplies.h"
#include "fakeservice/FakeServiceRoutes.h"
#include "platform/net/HttpText.h"

namespace testsupport {
namespace {

struct SearchTerm {
    std::string property;
    std::string value;
};

// The terms of a query `P1:"v1" or P2:"v2"...`; nullopt when it is not of that form.
std::optional<std::vector<SearchTerm>> ParseQuery(std::string_view query) {
    std::vector<SearchTerm> terms;
    for (;;) {
        const size_t colon = query.find(":\"");
        if (colon == std::string_view::npos || colon == 0) {
            return std::nullopt;
        }
        const size_t close = query.find('"', colon + 2);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        terms.push_back({std::string(query.substr(0, colon)),
                         std::string(query.substr(colon + 2, close - colon - 2))});
        query.remove_prefix(close + 1);
        if (query.empty()) {
            return terms;
        }
        constexpr std::string_view kOr = " or ";
        if (!platform::EqualsAsciiNoCase(query.substr(0, kOr.size()), kOr)) {
            return std::nullopt;
        }
        query.remove_prefix(kOr.size());
    }
}

// The location has a term's property with the term's value (letter case aside).
bool Matches(const FakeModel& model, std::int64_t uri, const std::vector<SearchTerm>& terms) {
    return std::any_of(terms.begin(), terms.end(), [&](const SearchTerm& term) {
        const Json::Value value = model.Object("Location", uri, {term.property})
                                      .get(term.property, Json::Value())
                                      .get("Value", Json::Value());
        return value.isString() && platform::EqualsAsciiNoCase(value.asString(), term.value);
    });
}

}  // namespace

ScriptedHttpReply ReadCurrentUser(const FakeServiceCall& call) {
    Json::Value results(Json::arrayValue);
    Json::Value user = call.model.Object("Location", call.model.currentUser,
                                         SplitPropertyList(call.request.Query("properties")));
    if (!user.isNull()) {
        results.append(std::move(user));
    }
    return JsonReply(JsonResults(std::move(results)));
}

ScriptedHttpReply SearchLocations(const FakeServiceCall& call) {
    const auto terms = ParseQuery(call.request.Query("q"));
    if (!terms) {
        return ErrorReply(400, "ApplicationException",
                          "Invalid search query: " + call.request.Query("q"));
    }
    std::vector<std::int64_t> found;
    for (const auto& [uri, location] : call.model.locations) {
        if (Matches(call.model, uri, *terms)) {
            found.push_back(uri);
        }
    }
    const long long start = call.request.PositiveQuery("start", 1);
    const long long pageSize = call.request.PositiveQuery("pageSize", 100);
    const std::vector<std::string> properties = SplitPropertyList(call.request.Query("properties"));
    Json::Value results(Json::arrayValue);
    for (long long i = start - 1;
         i < static_cast<long long>(found.size()) && i < start - 1 + pageSize; ++i) {
        results.append(call.model.Object("Location", found[static_cast<size_t>(i)], properties));
    }
    const bool hasMore = start - 1 + pageSize < static_cast<long long>(found.size());
    return JsonReply(JsonResults(std::move(results), hasMore));
}

}  // namespace testsupport
