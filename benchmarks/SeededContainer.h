#pragma once
// The records of the listing benchmarks: the fake ServiceAPI's sample repository with a
// container record "Case" holding `count` records, one in ten a container record, each with
// what a listing reads (extension, revision, creator, browser URL, granted commands).

#include <cstdint>
#include <string>
#include <utility>

#include "fakeservice/FakeServiceModel.h"
#include "fakeservice/FakeServiceReplies.h"

namespace benchsupport {

struct SeededContainer {
    fakeservice::FakeSample sample;
    std::int64_t container = 0;  // the uri of "Case"
};

inline SeededContainer SeedContainer(fakeservice::FakeModel& model, int count) {
    using fakeservice::JsonPropertyValue;
    SeededContainer seeded{.sample = fakeservice::SeedSample(model)};
    const fakeservice::FakeSample& sample = seeded.sample;
    seeded.container =
        model.AddRecord({.recordType = sample.folderType, .title = "Case", .isContainer = true})
            .uri;
    for (int i = 0; i < count; ++i) {
        const bool isContainer = i % 10 == 9;
        fakeservice::FakeRecord record{
            .recordType = isContainer ? sample.folderType : sample.documentType,
            .title = "Record " + std::to_string(i),
            .number = "2024/" + std::to_string(i),
            .container = seeded.container,
            .isContainer = isContainer,
            .dateCreated = "2024-01-01T00:00:00Z",
            .dateLastUpdated = "2024-04-01T10:00:00Z"};
        record.properties["RecordExtension"] = JsonPropertyValue(i % 7 == 0 ? "MSG" : "DOCX");
        record.properties["RecordRevisionNumber"] = JsonPropertyValue(Json::Int64{2});
        record.properties["RecordCreator"] =
            fakeservice::JsonReference("Location", sample.person, "Alice");
        record.properties["Url"] =
            JsonPropertyValue("https://records.example/" + std::to_string(i));
        record.grantedCommands = {"RecCheckOut", "RecCheckIn", "Remove", "DropFile"};
        model.AddRecord(std::move(record));
    }
    return seeded;
}

}  // namespace benchsupport
