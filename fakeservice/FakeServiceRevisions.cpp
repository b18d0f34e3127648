// The revisions of a record: their search and the download of one revision's document.

#include <optional>
#include <string>
#include <vector>

#include "fakeservice/FakeServicePaging.h"
#include "fakeservice/FakeServiceReplies.h"
#include "fakeservice/FakeServiceRoutes.h"

namespace fakeservice {
namespace {

// What a revision search asks for: the record, and one revision number (0: every one).
struct RevisionQuery {
    // The record uri; 0 means not parsed.
    std::int64_t record = 0;
    // 0 asks for every revision; otherwise a number from 1 to kMaxRevisions.
    int number = 0;
};

// "record:<uri>", then optionally " and number:<n>"; nullopt for a query of another form.
std::optional<RevisionQuery> ParseRevisionQuery(std::string_view query) {
    constexpr std::string_view kRecord = "record:";
    constexpr std::string_view kNumber = " and number:";
    // For example, "record:12 and number:3" gives {12, 3}, and "record:12" gives {12, 0}. Anything
    // else after the uri rejects the query.
    if (!StartsWithNoCase(query, kRecord)) {
        return std::nullopt;
    }
    query.remove_prefix(kRecord.size());
    RevisionQuery parsed;
    const size_t blank = query.find(' ');
    parsed.record = UriOfText(query.substr(0, blank));
    if (parsed.record == 0) {
        return std::nullopt;
    }
    if (blank == std::string_view::npos) {
        return parsed;
    }
    // `rest` keeps the blank, which is why kNumber starts with one.
    const std::string_view rest = query.substr(blank);
    const std::int64_t number =
        StartsWithNoCase(rest, kNumber) ? UriOfText(rest.substr(kNumber.size())) : 0;
    if (number <= 0 || number > kMaxRevisions) {
        return std::nullopt;
    }
    parsed.number = static_cast<int>(number);
    return parsed;
}

// The revision numbers of `record` that hold a document, oldest first.
std::vector<int> NumbersOf(const FakeRecord& record) {
    std::vector<int> numbers;
    // earlierDocuments is walked in key order, so the numbers come out ascending. The current
    // document's number is appended last.
    for (const auto& [number, document] : record.earlierDocuments) {
        numbers.push_back(number);
    }
    if (record.document) {
        numbers.push_back(RevisionNumberOf(record));
    }
    return numbers;
}

// Revision `number` of `record` (its uri `uri`); dated when the record was made for its first,
// when it was last updated for the others.
Json::Value RevisionObject(const FakeModel& model, std::int64_t uri, const FakeRecord& record,
                           int number) {
    Json::Value object(Json::objectValue);
    object["TrimType"] = "RecordRevision";
    // RevisionUri packs the record and the number into one uri that ReadRevisionDocument unpacks.
    object["Uri"] = Json::Int64{RevisionUri(uri, number)};
    object["RevisionNumber"] = JsonPropertyValue(number);
    // Revision 1 takes the creation date when there is one; every other revision, and revision 1
    // without a creation date, takes the last update.
    const std::string& date =
        number == 1 && !record.dateCreated.empty() ? record.dateCreated : record.dateLastUpdated;
    object["DateLastUpdated"] = JsonDate(date, model.datesWithFraction);
    return object;
}

}  // namespace

// Because the number is at most kMaxRevisions, dividing by kMaxRevisions + 1 gives back the record
// and the remainder gives back the number. Revision 3 of record 12 packs to 12 * (kMaxRevisions +
// 1) + 3.
std::int64_t RevisionUri(std::int64_t record, int number) {
    return record * (kMaxRevisions + 1) + number;
}

ScriptedHttpReply SearchRevisions(const FakeServiceCall& call) {
    const std::string query = call.request.Query("q");
    const std::optional<RevisionQuery> parsed = ParseRevisionQuery(query);
    if (!parsed) {
        return ErrorReply(400, "ApplicationException", "Invalid search query: " + query);
    }
    const auto record = call.model.records.find(parsed->record);
    std::vector<int> numbers;
    // An unknown record gives an empty result set, not a 404.
    if (record != call.model.records.end()) {
        numbers = NumbersOf(record->second);
    }
    std::erase_if(numbers,
                  [&](int number) { return parsed->number != 0 && number != parsed->number; });
    const auto count = static_cast<std::int64_t>(numbers.size());
    const FakePage page = PageOf(call.model, call.request.PositiveQuery("start", 1),
                                 call.request.PositiveQuery("pageSize", 100), count);
    Json::Value results(Json::arrayValue);
    for (std::int64_t i = page.first; i < page.end; ++i) {
        results.append(RevisionObject(call.model, parsed->record, record->second,
                                      numbers[static_cast<size_t>(i)]));
    }
    return JsonReply(JsonResults(std::move(results), page.hasMore));
}

ScriptedHttpReply ReadRevisionDocument(const FakeServiceCall& call) {
    const std::int64_t uri = UriOfText(call.params.at("uri"));
    // The uri is split back into record and number in the way RevisionUri packed it.
    const auto record = call.model.records.find(uri / (kMaxRevisions + 1));
    const int number = static_cast<int>(uri % (kMaxRevisions + 1));
    const std::string* document = nullptr;
    if (record != call.model.records.end()) {
        const FakeRecord& found = record->second;
        // Earlier documents are looked up first. The current document answers only when the number
        // equals its own revision number.
        if (const auto earlier = found.earlierDocuments.find(number);
            earlier != found.earlierDocuments.end()) {
            document = &earlier->second;
        } else if (found.document && RevisionNumberOf(found) == number) {
            document = &*found.document;
        }
    }
    if (document == nullptr) {
        return ErrorReply(404, "ApplicationException", "Unable to find the revision");
    }
    ScriptedHttpReply reply;
    reply.headers = {{"Content-Type", "application/octet-stream"}};
    reply.body = *document;
    return reply;
}

}  // namespace fakeservice
