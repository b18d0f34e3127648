// The location endpoints: the user the service sees and the location search.

#include <algorithm>
#include <optional>

#include "fakeservice/FakeServicePaging.h"
#include "fakeservice/FakeServiceReplies.h"
#include "fakeservice/FakeServiceRoutes.h"
#include "platform/net/HttpText.h"

namespace fakeservice {
namespace {

struct SearchTerm {
    std::string property;
    std::string value;
};

// The text of a quoted value from its opening quote on, taken as it stands up to the next
// double quote (no escapes); the position of that closing quote in `query`, npos when there is
// none.
size_t ReadQuoted(std::string_view query, size_t open, std::string& value) {
    const size_t close = query.find('"', open + 1);
    if (close != std::string_view::npos) {
        value = query.substr(open + 1, close - open - 1);
    }
    return close;
}

// The terms of a query `P1:"v1" or P2:"v2"...`; nullopt when it is not of that form.
std::optional<std::vector<SearchTerm>> ParseQuery(std::string_view query) {
    std::vector<SearchTerm> terms;
    for (;;) {
        const size_t colon = query.find(":\"");
        if (colon == std::string_view::npos || colon == 0) {
            return std::nullopt;
        }
        std::string value;
        const size_t close = ReadQuoted(query, colon + 1, value);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        terms.push_back({std::string(query.substr(0, colon)), std::move(value)});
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
    const FakePage page = PageOf(call.model, call.request.PositiveQuery("start", 1),
                                 call.request.PositiveQuery("pageSize", 100),
                                 static_cast<std::int64_t>(found.size()));
    const std::vector<std::string> properties = SplitPropertyList(call.request.Query("properties"));
    Json::Value results(Json::arrayValue);
    for (std::int64_t i = page.first; i < page.end; ++i) {
        results.append(call.model.Object("Location", found[static_cast<size_t>(i)], properties));
    }
    return JsonReply(JsonResults(std::move(results), page.hasMore));
}

}  // namespace fakeservice
