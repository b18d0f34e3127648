/*
 * Tests the demo seeding of the fake model and the stamps given to later changes. SeedDemo fills a
 * FakeModel with a "Demo" classification, a "Project A" container, a drafts folder inside it and
 * five documents. ReviseDemoDocument, AddDemoDocument, RemoveDemoRecord and Remove then change
 * that model, and each change takes the next update stamp. The tests pin exact stamps to show that
 * every change comes after all the seeded records and after the change before it. They also show
 * that stampStep sets the gap between stamps, including steps below a second.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fakeservice/FakeServiceDemo.h"

namespace {

using fakeservice::FakeDemo;
using fakeservice::FakeModel;

// Equal to 2^32. Every seeded uri must exceed it, so a uri cut down to 32 bits could not pass as a
// valid one.
constexpr std::int64_t kAbove32Bits = std::int64_t{1} << 32;

// The last-update stamps of the model's records, newest last.
std::vector<std::string> Stamps(const FakeModel& model) {
    // The set drops equal stamps and sorts the rest. Stamps in one ISO-8601 format sort by time,
    // so the last entry is the newest, and comparing the set's size with the record count detects
    // any tie.
    std::set<std::string> stamps;
    for (const auto& [uri, record] : model.records) {
        stamps.insert(record.dateLastUpdated);
    }
    return {stamps.begin(), stamps.end()};
}

TEST(FakeServiceDemo, SeedsOneClassificationWithAProjectOfFourDocumentsAndADraftsFolder) {
    FakeModel model;
    const FakeDemo demo = fakeservice::SeedDemo(model);
    EXPECT_EQ(model.classifications.at(demo.classification).name, "Demo");
    EXPECT_EQ(model.currentUser, demo.user);
    const fakeservice::FakeRecord& project = model.records.at(demo.projectA);
    EXPECT_EQ(project.title, "Project A");
    EXPECT_TRUE(project.isContainer);
    EXPECT_EQ(project.classification, demo.classification);
    EXPECT_EQ(model.records.at(demo.drafts).container, demo.projectA);
    EXPECT_TRUE(model.records.at(demo.drafts).isContainer);
    // There are five documents: the first four sit in the project and the fifth in the drafts
    // folder.
    ASSERT_EQ(demo.documents.size(), 5u);
    for (std::size_t i = 0; i < demo.documents.size(); ++i) {
        const fakeservice::FakeRecord& document = model.records.at(demo.documents[i]);
        EXPECT_EQ(document.container, i < 4 ? demo.projectA : demo.drafts);
        EXPECT_EQ(document.recordType, demo.documentType);
        EXPECT_FALSE(document.document.value_or("").empty());
    }
    for (const auto& [uri, record] : model.records) {
        EXPECT_GT(uri, kAbove32Bits);
    }
    // Every record its own stamp, so that incremental searches never tie.
    EXPECT_EQ(Stamps(model).size(), model.records.size());
    // Reading the next stamp does not use it up; the revision below takes this same :07.
    EXPECT_EQ(model.NextUpdateStamp(), "2024-03-04T09:00:07Z");
}

TEST(FakeServiceDemo, ChangesAreStampedAfterEverythingElse) {
    FakeModel model;
    FakeDemo demo = fakeservice::SeedDemo(model);
    const std::string newest = Stamps(model).back();

    fakeservice::ReviseDemoDocument(model, demo.documents[0], "second");
    const fakeservice::FakeRecord& revised = model.records.at(demo.documents[0]);
    // The seeded document was at revision 1, so one revision makes it 2.
    EXPECT_EQ(revised.properties.at("RecordRevisionNumber")["Value"], 2);
    EXPECT_EQ(revised.dateLastUpdated, "2024-03-04T09:00:07Z");
    EXPECT_GT(revised.dateLastUpdated, newest);
    EXPECT_EQ(revised.document, "second");

    const std::int64_t added =
        fakeservice::AddDemoDocument(model, demo, demo.drafts, "New", "txt", "new");
    // Each change takes the next second: the revision took :07 and the added document takes :08.
    EXPECT_EQ(model.records.at(added).dateLastUpdated, "2024-03-04T09:00:08Z");
    EXPECT_EQ(model.records.at(added).properties.at("RecordExtension")["Value"], "txt");
    // An upload is stamped next too.
    EXPECT_EQ(model.UploadStamp(), "2024-03-04T09:00:09Z");

    const std::int64_t removed = demo.documents[1];
    // The removal takes :09, the same stamp UploadStamp just reported, so reading UploadStamp used
    // nothing up. Because demo is passed in, the removed uri also leaves demo.documents.
    EXPECT_EQ(fakeservice::RemoveDemoRecord(model, demo, removed), "2024-03-04T09:00:09Z");
    EXPECT_FALSE(model.records.contains(removed));
    ASSERT_EQ(model.removals.size(), 1u);
    EXPECT_EQ(model.removals[0].container, demo.projectA);
    EXPECT_EQ(model.removals[0].uri, removed);
    EXPECT_EQ(model.removals[0].time, "2024-03-04T09:00:09Z");
    EXPECT_THAT(demo.documents, testing::Not(testing::Contains(removed)));

    // A delete of the service comes later still, and takes the container's contents with it
    // at the same time.
    const std::int64_t draft = demo.documents[3];
    // Removing a container also removes its contents, all under the one stamp :10.
    EXPECT_EQ(model.Remove(demo.drafts), "2024-03-04T09:00:10Z");
    EXPECT_FALSE(model.records.contains(draft));
    EXPECT_FALSE(model.records.contains(added));
    std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> later;
    // Index 0 is the earlier single removal; only the removals made by this delete are collected.
    for (std::size_t i = 1; i < model.removals.size(); ++i) {
        later.emplace_back(model.removals[i].container, model.removals[i].uri,
                           model.removals[i].time);
    }
    const std::string time = "2024-03-04T09:00:10Z";
    // The contents are recorded first, in order, and the folder itself comes last, listed under
    // its own container, the project.
    EXPECT_THAT(later, testing::ElementsAre(std::tuple(demo.drafts, draft, time),
                                            std::tuple(demo.drafts, added, time),
                                            std::tuple(demo.projectA, demo.drafts, time)));
    EXPECT_EQ(model.UploadStamp(), "2024-03-04T09:00:11Z");
}

// A step below a second: stamps with seven fraction digits, as the service writes them, that
// can fall within one second; one second after such a stamp keeps its fraction.
TEST(FakeServiceDemo, AStepBelowASecondStampsWithinTheSecond) {
    FakeModel model;
    FakeDemo demo = fakeservice::SeedDemo(model);
    model.stampStep = std::chrono::milliseconds(250);
    // The newest seeded stamp is :06, so a 250 ms step gives 06.25, written with seven fraction
    // digits.
    EXPECT_EQ(model.NextUpdateStamp(), "2024-03-04T09:00:06.2500000Z");
    fakeservice::ReviseDemoDocument(model, demo.documents[0], "second");
    EXPECT_EQ(model.NextUpdateStamp(), "2024-03-04T09:00:06.5000000Z");
    model.stampStep = std::chrono::seconds(1);
    // The next stamp is the last used one plus the step. The revision used 06.25 and the 06.5
    // above was only read, so a one-second step gives 06.25 + 1 s = 07.25.
    EXPECT_EQ(model.NextUpdateStamp(), "2024-03-04T09:00:07.2500000Z");
    EXPECT_EQ(fakeservice::OneSecondAfter("2024-03-04T09:00:06.2500000Z"),
              "2024-03-04T09:00:07.2500000Z");
    // A stamp without a fraction gets none added.
    EXPECT_EQ(fakeservice::OneSecondAfter("2024-03-04T09:00:06Z"), "2024-03-04T09:00:07Z");
}

}  // namespace
