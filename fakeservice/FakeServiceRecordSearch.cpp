// The record search over the model's records, answered by "Record" and "StreamSearch".

#include <algorithm>
#include <functional>
#include <optional>

#include "fakeservice/FakeServicePaging.h"
#include "fakeservice/FakeServiceReplies.h"
#include "fakeservice/FakeServiceRoutes.h"
#include "platform/net/HttpText.h"

namespace fakeservice {
namespace {

// One term of a query; a record is found when it meets every term.
using Term = std::function<bool(const FakeModel&, const FakeRecord&)>;

// The term that finds records whose `field` is the uri `target`; a target that is no uri
// finds none.
Term ReferenceTerm(std::int64_t FakeRecord::*field, std::string_view target) {
    // UriOfText gives 0 for any text that is not a plain decimal above 0, and the lambda tests uri
    // != 0 first. So "container:abc" matches no record, even one whose field holds 0.
    const std::int64_t uri = UriOfText(target);
    return [field, uri](const FakeModel&, const FakeRecord& record) {
        return uri != 0 && record.*field == uri;
    };
}

// The list after "type:" is split on commas, with empty entries dropped, so "type:3,,7" finds
// records whose recordType is 3 or 7.
Term TypesTerm(std::string_view list) {
    std::vector<std::int64_t> types;
    for (const std::string& type : SplitPropertyList(list)) {
        types.push_back(UriOfText(type));
    }
    // The vector is captured by value, so the term keeps its own list after `list` is gone.
    return [types](const FakeModel&, const FakeRecord& record) {
        return std::find(types.begin(), types.end(), record.recordType) != types.end();
    };
}

Term BehaviourTerm(std::string behaviour) {
    // The record's type is looked up in model.recordTypes for each call. A record whose type is
    // not in the model is not found. Otherwise the type's usualBehaviour is compared with
    // `behaviour`, ASCII case aside.
    return [behaviour](const FakeModel& model, const FakeRecord& record) {
        const auto type = model.recordTypes.find(record.recordType);
        return type != model.recordTypes.end() &&
               platform::EqualsAsciiNoCase(type->second.usualBehaviour, behaviour);
    };
}

// The term that finds records whose client (matter) is the uri `target` (FakeModel::ClientOf,
// MatterOf); a target that is no uri finds none.
Term BelongsTerm(std::int64_t (FakeModel::*of)(const FakeRecord&) const, std::string_view target) {
    const std::int64_t uri = UriOfText(target);
    // `of` is called on the model for each record, so the client or matter comes from the model's
    // own lookup at search time.
    return [of, uri](const FakeModel& model, const FakeRecord& record) {
        return uri != 0 && (model.*of)(record) == uri;
    };
}

// The term that finds the records whose "RecordCreator" is the location uri `target`; a target
// that is no uri finds none.
Term CreatorTerm(std::string_view target) {
    const std::int64_t uri = UriOfText(target);
    return [uri](const FakeModel&, const FakeRecord& record) {
        // The record is found only when its "RecordCreator" property is an object with an integral
        // "Uri" equal to `uri`. A missing property or any other shape fails.
        const auto creator = record.properties.find("RecordCreator");
        return uri != 0 && creator != record.properties.end() && creator->second.isObject() &&
               creator->second["Uri"].isIntegral() && creator->second["Uri"].asInt64() == uri;
    };
}

// Maps one query term to its test, matching each prefix without regard to case; nullopt when no
// prefix fits. Order matters: "type:[behaviour:" must be tried before "type:", which also matches
// it. A "type:[behaviour:x" without the closing ']' falls through to the type-list term.
std::optional<Term> ParseTerm(std::string_view term) {
    static const struct {
        std::string_view prefix;
        std::int64_t FakeRecord::*field;
    } kReferences[] = {
        {"container:", &FakeRecord::container},
        {"classification:", &FakeRecord::classification},
        {"uri:", &FakeRecord::uri},
        {"uri=", &FakeRecord::uri},
    };
    // For example, "Container:12" matches the "container:" entry here and becomes
    // ReferenceTerm(&FakeRecord::container, "12").
    for (const auto& reference : kReferences) {
        if (StartsWithNoCase(term, reference.prefix)) {
            return ReferenceTerm(reference.field, term.substr(reference.prefix.size()));
        }
    }
    static const struct {
        std::string_view prefix;
        std::int64_t (FakeModel::*of)(const FakeRecord&) const;
    } kBelongs[] = {
        {"clientRecord:", &FakeModel::ClientOf},
        {"matterRecord:", &FakeModel::MatterOf},
    };
    for (const auto& belongs : kBelongs) {
        if (StartsWithNoCase(term, belongs.prefix)) {
            return BelongsTerm(belongs.of, term.substr(belongs.prefix.size()));
        }
    }
    if (platform::EqualsAsciiNoCase(term, "favorite")) {
        return [](const FakeModel&, const FakeRecord& record) { return record.favorite; };
    }
    constexpr std::string_view kBehaviour = "type:[behaviour:";
    // The substring length drops both the prefix and the closing ']'. For
    // "type:[behaviour:Folder]", the 16-character prefix leaves substr(16, 6) = "Folder".
    if (StartsWithNoCase(term, kBehaviour) && term.ends_with(']')) {
        return BehaviourTerm(
            std::string(term.substr(kBehaviour.size(), term.size() - kBehaviour.size() - 1)));
    }
    if (StartsWithNoCase(term, "type:")) {
        // 5 is the length of "type:".
        return TypesTerm(term.substr(5));
    }
    constexpr std::string_view kCreator = "creator:";
    if (StartsWithNoCase(term, kCreator)) {
        return CreatorTerm(term.substr(kCreator.size()));
    }
    constexpr std::string_view kCreated = "created>=";
    if (StartsWithNoCase(term, kCreated)) {
        // The bound is copied into a std::string so the term owns it. DateKey strips a trailing
        // "Z" on both sides, so the texts compare as plain strings. A record with an empty date is
        // never found.
        const std::string since(DateKey(term.substr(kCreated.size())));
        return [since](const FakeModel&, const FakeRecord& record) {
            return !record.dateCreated.empty() && DateKey(record.dateCreated) >= since;
        };
    }
    constexpr std::string_view kUpdated = "updated>=";
    if (StartsWithNoCase(term, kUpdated)) {
        const std::string since(DateKey(term.substr(kUpdated.size())));
        return [since](const FakeModel&, const FakeRecord& record) {
            return !record.dateLastUpdated.empty() && DateKey(record.dateLastUpdated) >= since;
        };
    }
    return std::nullopt;
}

// The terms of `query`, joined by " and " in any case; nullopt when one is not known.
std::optional<std::vector<Term>> ParseQuery(std::string_view query) {
    // The separator is matched without regard to case, so " AND " splits terms as well.
    constexpr std::string_view kAnd = " and ";
    std::vector<Term> terms;
    for (;;) {
        size_t end = 0;
        // Scans character by character for the first " and ". For "container:5 and favorite", end
        // stops at 11.
        while (end < query.size() && !StartsWithNoCase(query.substr(end), kAnd)) {
            ++end;
        }
        std::optional<Term> term = ParseTerm(query.substr(0, end));
        // One unknown term rejects the whole query, not just that term.
        if (!term) {
            return std::nullopt;
        }
        terms.push_back(std::move(*term));
        if (end == query.size()) {
            return terms;
        }
        // Skips the term and its separator. In the example, this leaves "favorite", which the next
        // pass reads up to the end and then returns.
        query.remove_prefix(end + kAnd.size());
    }
}

}  // namespace

// Returns a null value, rather than an envelope, when the query does not parse; SearchRecords
// turns that null into a 400. Otherwise it walks every record of model.records and keeps those
// that pass all terms. It orders them by last update, cuts the page that `start` and `pageSize`
// ask for, and answers each kept record through model.Answer("Record", ...) with the requested
// properties and selection.
Json::Value RecordSearchReply(const FakeModel& model, std::string_view query, std::int64_t start,
                              std::int64_t pageSize, const std::vector<std::string>& properties,
                              const std::vector<std::string>& selected) {
    const std::optional<std::vector<Term>> terms = ParseQuery(query);
    if (!terms) {
        return Json::Value();
    }
    std::vector<const FakeRecord*> found;
    for (const auto& entry : model.records) {
        const FakeRecord& record = entry.second;
        // all_of stops at the first term that fails, so later terms are not evaluated for that
        // record.
        if (std::all_of(terms->begin(), terms->end(),
                        [&](const Term& term) { return term(model, record); })) {
            found.push_back(&record);
        }
    }
    // "sortBy=updated-": newest first; the map gave uri order for ties.
    std::stable_sort(found.begin(), found.end(), [](const FakeRecord* a, const FakeRecord* b) {
        return DateKey(a->dateLastUpdated) > DateKey(b->dateLastUpdated);
    });
    // page.first and page.end index into `found`, so the page is taken after the sort.
    const FakePage page = PageOf(model, start, pageSize, static_cast<std::int64_t>(found.size()));
    Json::Value results(Json::arrayValue);
    for (std::int64_t i = page.first; i < page.end; ++i) {
        results.append(
            model.Answer("Record", found[static_cast<size_t>(i)]->uri, properties, selected));
    }
    return JsonResults(std::move(results), page.hasMore);
}

// "start" defaults to 1 and "pageSize" to 100 when absent or not a decimal above 0. "properties"
// and "cid_SelectedIds" are comma lists with empty entries dropped.
ScriptedHttpReply SearchRecords(const FakeServiceCall& call) {
    const std::string query = call.request.Query("q");
    Json::Value reply = RecordSearchReply(call.model, query, call.request.PositiveQuery("start", 1),
                                          call.request.PositiveQuery("pageSize", 100),
                                          call.request.QueryList("properties"),
                                          call.request.QueryList("cid_SelectedIds"));
    // A null reply can only come from a query that did not parse.
    if (reply.isNull()) {
        return ErrorReply(400, "ApplicationException", "Invalid search query: " + query);
    }
    return JsonReply(reply);
}

}  // namespace fakeservice
