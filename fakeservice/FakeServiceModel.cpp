/*
 * Keeps the fake repository's stamps, removals and lookups. StampMicros turns UTC texts into
 * microseconds and FormatStamp turns them back. NextUpdateStamp finds the newest stamp among every
 * record's last update and every removal, then steps past it. Touch stamps through it directly;
 * Remove and Move stamp through RemovalStamp, which falls back to it. The Add methods hand out
 * uris and replace entries by uri.
 */
#include "fakeservice/FakeServiceModel.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "fakeservice/FakeServiceReplies.h"
#include "fakeservice/FakeServiceRequest.h"
#include "platform/net/HttpText.h"

namespace fakeservice {
namespace {

constexpr char kStampFormat[] = "%Y-%m-%dT%H:%M:%S";
constexpr char kFirstStamp[] = "2024-03-04T09:00:00Z";
constexpr std::int64_t kMicros = 1000000;

// A UTC stamp ("2024-03-04T09:00:05Z", or with a fraction, "...:05.25Z") in microseconds;
// nullopt when it is no such text.
std::optional<std::int64_t> StampMicros(const std::string& text) {
    std::tm parts{};
    // strptime reads up to the seconds and returns where it stopped, so a fraction and the 'Z' are
    // read by hand after it.
    const char* end = ::strptime(text.c_str(), kStampFormat, &parts);
    if (end == nullptr) {
        return std::nullopt;
    }
    std::int64_t fraction = 0;
    if (*end == '.') {
        std::int64_t scale = kMicros;
        // Each digit is worth a tenth of the one before. For ".25", 2×100000 + 5×10000 = 250000
        // microseconds. From the seventh digit on, scale is 0, so those digits add nothing.
        for (++end; *end >= '0' && *end <= '9'; ++end) {
            scale /= 10;
            fraction += (*end - '0') * scale;
        }
    }
    // Only a trailing 'Z' with nothing after it is accepted. Offsets such as "+01:00" give
    // nullopt.
    if (*end != 'Z' || end[1] != '\0') {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(::timegm(&parts)) * kMicros + fraction;
}

std::int64_t ParseStamp(const std::string& text) {
    const std::optional<std::int64_t> micros = StampMicros(text);
    if (!micros) {
        // Every non-empty stamp the model keeps must parse; otherwise the stamp computation
        // throws.
        throw std::invalid_argument("not a UTC stamp: " + text);
    }
    return *micros;
}

// `micros` as a UTC stamp: whole seconds, or with seven fraction digits.
std::string FormatStamp(std::int64_t micros, bool fraction) {
    const std::time_t time = static_cast<std::time_t>(micros / kMicros);
    std::tm parts{};
    ::gmtime_r(&time, &parts);
    char text[48];
    const std::size_t length = std::strftime(text, sizeof text, kStampFormat, &parts);
    if (fraction) {
        // Microseconds times ten gives the seven fraction digits. 250000 becomes ".2500000Z".
        std::snprintf(text + length, sizeof text - length, ".%07lldZ",
                      static_cast<long long>(micros % kMicros * 10));
    } else {
        std::snprintf(text + length, sizeof text - length, "Z");
    }
    return text;
}

// Removes `uri` and what it contains, keeping each removal at `time`.
void RemoveWithContents(FakeModel& model, std::int64_t uri, const std::string& time) {
    std::vector<std::int64_t> contents;
    // The children are collected first because the recursion erases from `records`, and erasing
    // would break this iteration.
    for (const auto& [child, record] : model.records) {
        if (record.container == uri) {
            contents.push_back(child);
        }
    }
    for (const std::int64_t child : contents) {
        // The contents are removed depth-first, so their removals are listed before their
        // container's.
        RemoveWithContents(model, child, time);
    }
    // The removal keeps the container the record was in, read before the erase.
    model.removals.push_back(
        {.container = model.records.at(uri).container, .uri = uri, .time = time});
    model.records.erase(uri);
}

// The container of `record` when its record type has the usual behaviour `behaviour` (any
// case); 0 otherwise.
std::int64_t ContainerOfBehaviour(const FakeModel& model, const FakeRecord& record,
                                  std::string_view behaviour) {
    // For a record in a container whose record type has usual behaviour "client" (any case), this
    // gives that container's uri. A record with no container, or one whose type is missing, gives
    // 0.
    const auto container = model.records.find(record.container);
    if (container == model.records.end()) {
        return 0;
    }
    const auto type = model.recordTypes.find(container->second.recordType);
    return type != model.recordTypes.end() &&
                   platform::EqualsAsciiNoCase(type->second.usualBehaviour, behaviour)
               ? container->first
               : 0;
}

}  // namespace

template <class Entry>
Entry& FakeModel::Add(std::map<std::int64_t, Entry>& entries, Entry entry) {
    // Entries without a uri get the next new one. insert_or_assign then replaces any entry that
    // already has the same uri.
    if (entry.uri == 0) {
        entry.uri = NewUri();
    }
    const std::int64_t uri = entry.uri;
    return entries.insert_or_assign(uri, std::move(entry)).first->second;
}

FakeRecordType& FakeModel::AddRecordType(FakeRecordType type) {
    return Add(recordTypes, std::move(type));
}

FakeRecord& FakeModel::AddRecord(FakeRecord record) {
    return Add(records, std::move(record));
}

FakeLocation& FakeModel::AddLocation(FakeLocation location) {
    return Add(locations, std::move(location));
}

FakeClassification& FakeModel::AddClassification(FakeClassification classification) {
    return Add(classifications, std::move(classification));
}

FakeFieldDefinition& FakeModel::AddFieldDefinition(FakeFieldDefinition definition) {
    return Add(fieldDefinitions, std::move(definition));
}

std::string FakeModel::NextUpdateStamp() const {
    const std::int64_t step = stampStep ? stampStep->count() : kMicros;
    // Starting one step before the first stamp makes an empty model answer exactly
    // "2024-03-04T09:00:00Z".
    std::int64_t newest = ParseStamp(kFirstStamp) - step;
    const auto take = [&](const std::string& stamp) {
        // Empty stamps are skipped because they stand for cleared dates.
        if (!stamp.empty()) {
            newest = std::max(newest, ParseStamp(stamp));
        }
    };
    for (const auto& [uri, record] : records) {
        take(record.dateLastUpdated);
    }
    for (const FakeRemoval& removal : removals) {
        take(removal.time);
    }
    // With the newest at "2024-05-03T09:00:00Z" and no step set, this gives
    // "2024-05-03T09:00:01Z". A fraction is written only when `stampStep` is set.
    return FormatStamp(newest + step, stampStep.has_value());
}

std::string FakeModel::Remove(std::int64_t uri) {
    // The time is taken before anything is erased, so a NextUpdateStamp fallback still sees the
    // removed records' own stamps.
    const std::string time = RemovalStamp();
    RemoveWithContents(*this, uri, time);
    return time;
}

void FakeModel::Touch(std::int64_t uri) {
    // records.at throws for an unknown uri.
    records.at(uri).dateLastUpdated = NextUpdateStamp();
}

void FakeModel::Move(std::int64_t uri, std::int64_t container) {
    FakeRecord& record = records.at(uri);
    // Moving a record that had no container, or moving it into the one it is already in, records
    // no removal.
    if (record.container != 0 && record.container != container) {
        removals.push_back({.container = record.container, .uri = uri, .time = RemovalStamp()});
    }
    record.container = container;
}

std::int64_t FakeModel::ClientOf(const FakeRecord& record) const {
    // A record's own client overrides its container's behaviour.
    return record.client != 0 ? record.client : ContainerOfBehaviour(*this, record, "Client");
}

std::int64_t FakeModel::MatterOf(const FakeRecord& record) const {
    return record.matter != 0 ? record.matter : ContainerOfBehaviour(*this, record, "Matter");
}

const FakeLocation* FakeModel::FindLocation(const std::string& text) const {
    // A uri match wins. Failing that, the first location in uri order whose login or formatted
    // name matches, letter case aside, is taken.
    const auto byUri = locations.find(UriOfText(text));
    if (byUri != locations.end()) {
        return &byUri->second;
    }
    for (const auto& [uri, location] : locations) {
        if (platform::EqualsAsciiNoCase(location.loginName, text) ||
            platform::EqualsAsciiNoCase(location.name, text)) {
            return &location;
        }
    }
    return nullptr;
}

FakeSample SeedSample(FakeModel& model) {
    FakeSample sample;
    // The folder record carries fixed dates, and the document is filed in it through `container`.
    sample.documentType = model.AddRecordType({.name = "Document"}).uri;
    sample.folderType =
        model.AddRecordType({.name = "Folder", .containerLevel = 1, .usualBehaviour = "Folder"})
            .uri;
    sample.folder = model
                        .AddRecord({.recordType = sample.folderType,
                                    .title = "Projects",
                                    .number = "F-1",
                                    .isContainer = true,
                                    .dateCreated = "2024-01-15T08:30:00Z",
                                    .dateLastUpdated = "2024-03-31T01:30:00Z"})
                        .uri;
    sample.document = model
                          .AddRecord({.recordType = sample.documentType,
                                      .title = "Budget",
                                      .number = "D-1",
                                      .container = sample.folder,
                                      .dateCreated = "2024-02-01T10:00:00Z",
                                      .dateLastUpdated = "2024-04-02T09:15:30Z"})
                          .uri;
    sample.person = model.AddLocation({.name = "Alice Archer", .loginName = "CORP\\alice"}).uri;
    return sample;
}

int RevisionNumberOf(const FakeRecord& record) {
    const auto number = record.properties.find("RecordRevisionNumber");
    // A record without the property counts as revision 1.
    return number == record.properties.end() ? 1 : number->second["Value"].asInt();
}

void ReviseRecord(FakeRecord& record, std::string content) {
    const int number = RevisionNumberOf(record);
    if (record.document) {
        // The current document is stored under the number it had before the increase. Revising
        // revision 1 keeps the old bytes at 1 and sets the number to 2.
        record.earlierDocuments[number] = std::move(*record.document);
    }
    record.document = std::move(content);
    record.properties["RecordRevisionNumber"] = JsonPropertyValue(number + 1);
}

std::string OneSecondAfter(const std::string& stamp) {
    const std::optional<std::int64_t> micros = StampMicros(stamp);
    if (!micros) {
        return stamp;
    }
    // The fraction form is kept when the input had one. "…:05.25Z" becomes "…:06.2500000Z".
    return FormatStamp(*micros + kMicros, stamp.find('.') != std::string::npos);
}

}  // namespace fakeservice
