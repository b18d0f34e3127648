// The title searches over classifications and records.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

#include "fakeservice/FakeServiceReplies.h"
#include "fakeservice/FakeServiceRoutes.h"
#include "platform/net/HttpText.h"

namespace fakeservice {
namespace {

// Its length is where the pattern starts in both searches.
constexpr std::string_view kTitleTerm = "title:";
// The record-title query must end with this text (letter case aside); its length locates the '*'
// just before it.
constexpr std::string_view kNotDocuments =
    " and not type:[behaviour:document] and not type:[behaviour:\"SAP Document\"]";

// Each char goes through unsigned char because std::tolower takes only values representable as
// unsigned char (or EOF).
std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool EndsWithNoCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() &&
           platform::EqualsAsciiNoCase(text.substr(text.size() - end.size()), end);
}

// The page size of the request; every result without one.
std::size_t PageSize(const FakeServiceRequest& request) {
    // Examples: "20" gives 20; an absent or empty value fails to parse and "20x" stops short of
    // the end, so both give SIZE_MAX (no limit); "0" gives 0, an empty page.
    const std::string text = request.Query("pageSize");
    std::size_t size = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    return error == std::errc() && end == text.data() + text.size() ? size : SIZE_MAX;
}

// The requested properties, "title" and "Name" read as `titleName` and `nameName`.
std::vector<std::string> Properties(const FakeServiceRequest& request, const char* titleName,
                                    const char* nameName) {
    std::vector<std::string> properties = request.QueryList("properties");
    // Names are rewritten in place so model.Object reads the names the fake stores; with nameName
    // null (records) "Name" passes through unchanged.
    for (std::string& property : properties) {
        if (platform::EqualsAsciiNoCase(property, "title")) {
            property = titleName;
        } else if (nameName != nullptr && platform::EqualsAsciiNoCase(property, "Name")) {
            property = nameName;
        }
    }
    return properties;
}

bool Asks(const std::vector<std::string>& properties, std::string_view name) {
    return std::find(properties.begin(), properties.end(), name) != properties.end();
}

std::string StoredValue(const FakeProperties& properties, const std::string& name,
                        const std::string& fallback) {
    const auto found = properties.find(name);
    // A stored property is an object whose "Value" holds the text; the fallback stands only when
    // the name is absent.
    return found == properties.end() ? fallback : found->second["Value"].asString();
}

std::string ClassificationTitle(const FakeClassification& classification) {
    return StoredValue(classification.properties, "ClassificationTitle", classification.name);
}

bool IsDocumentType(const FakeModel& model, std::int64_t recordType) {
    const auto type = model.recordTypes.find(recordType);
    // A record type the model lacks counts as no document type, so its records are kept.
    return type != model.recordTypes.end() &&
           (platform::EqualsAsciiNoCase(type->second.usualBehaviour, "Document") ||
            platform::EqualsAsciiNoCase(type->second.usualBehaviour, "SAP Document"));
}

// "" for an empty container, else how many records it holds.
std::string ContentsText(const FakeModel& model, std::int64_t uri) {
    // A full scan of the records per call. Example: a container holding 3 records gives "3
    // records".
    const auto count =
        std::count_if(model.records.begin(), model.records.end(),
                      [uri](const auto& entry) { return entry.second.container == uri; });
    return count == 0 ? "" : std::to_string(count) + " records";
}

ScriptedHttpReply Page(Json::Value results, std::size_t pageSize) {
    // Results past the page are dropped and there is no start offset, so these searches always
    // answer the first page; hasMore tells that more exist.
    const bool hasMore = results.size() > pageSize;
    Json::Value page(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < results.size() && i < pageSize; ++i) {
        page.append(results[i]);
    }
    return JsonReply(JsonResults(std::move(page), hasMore));
}

}  // namespace

bool IsTitleSearch(const FakeServiceRequest& request) {
    // Only the prefix is checked, letter case aside; other queries go on to the routes below.
    return StartsWithNoCase(request.Query("q"), kTitleTerm);
}

ScriptedHttpReply SearchClassificationTitles(const FakeServiceCall& call) {
    const std::string query = call.request.Query("q");
    // The route's filter has already checked the "title:" prefix, so what follows it is the
    // pattern.
    const std::string_view pattern = std::string_view(query).substr(kTitleTerm.size());
    // Example: "title:*acc*" gives pattern "*acc*" and term "acc"; "title:*" (one character) or
    // "title:acc*" answers 400.
    if (pattern.size() < 2 || pattern.front() != '*' || pattern.back() != '*') {
        return ErrorReply(400, "ArgumentException", "The fake searches titles by *term* only");
    }
    const std::string term = AsciiLower(pattern.substr(1, pattern.size() - 2));
    const std::vector<std::string> properties =
        Properties(call.request, "ClassificationTitle", "ClassificationName");
    Json::Value results(Json::arrayValue);
    for (const auto& [uri, classification] : call.model.classifications) {
        const std::string title = ClassificationTitle(classification);
        if (AsciiLower(title).find(term) == std::string::npos) {
            continue;
        }
        Json::Value object = call.model.Object("Classification", uri, properties);
        // The object may not carry the title when the classification has only a name, so the
        // computed title (the name as fallback) is written in.
        if (Asks(properties, "ClassificationTitle")) {
            object["ClassificationTitle"] = JsonPropertyValue(title);
        }
        results.append(std::move(object));
    }
    return Page(std::move(results), PageSize(call.request));
}

ScriptedHttpReply SearchRecordTitles(const FakeServiceCall& call) {
    const std::string query = call.request.Query("q");
    // Three checks: the suffix is there, the query is long enough for "title:" plus the '*', and
    // the character before the suffix is '*'.
    if (!EndsWithNoCase(query, kNotDocuments) ||
        query.size() < kTitleTerm.size() + kNotDocuments.size() + 1 ||
        query[query.size() - kNotDocuments.size() - 1] != '*') {
        return ErrorReply(400, "ArgumentException",
                          "The fake searches record titles by term* without documents only");
    }
    // Length = whole query - suffix - the '*' - "title:". Example: "title:Acc* and not type:..."
    // gives "acc"; "title:* and not ..." gives "", which every title starts with.
    const std::string term = AsciiLower(std::string_view(query).substr(
        kTitleTerm.size(), query.size() - kNotDocuments.size() - 1 - kTitleTerm.size()));
    const std::vector<std::string> properties = Properties(call.request, "RecordTitle", nullptr);
    Json::Value results(Json::arrayValue);
    for (const auto& [uri, record] : call.model.records) {
        // Both sides are lowered, so the prefix test ignores ASCII letter case.
        if (!AsciiLower(record.title).starts_with(term) ||
            IsDocumentType(call.model, record.recordType)) {
            continue;
        }
        Json::Value object = call.model.Object("Record", uri, properties);
        // A stored "RecordContents" stands; the count is computed only when the model's object
        // lacks one.
        if (Asks(properties, "RecordContents") && !object.isMember("RecordContents")) {
            object["RecordContents"] = JsonPropertyValue(ContentsText(call.model, uri));
        }
        results.append(std::move(object));
    }
    return Page(std::move(results), PageSize(call.request));
}

}  // namespace fakeservice
