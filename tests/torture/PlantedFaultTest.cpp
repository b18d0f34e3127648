// The harness itself: a scenario whose program is left alone holds every invariant, and each
// invariant fails on a fault planted the way a faulty sync would have left things (the local
// tree or the fake's model changed behind the scenario's back while a pass runs). Whether the
// CI part catches the program's real faults is for the faults of torture/mutants/
// (scripts/torture.sh mutants).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fakeservice/FakeServiceDemo.h"
#include "fakeservice/FakeServiceReplies.h"
#include "synchost/LocalNames.h"
#include "tests/support/FileFixture.h"
#include "torture/HeldTree.h"
#include "torture/Scenario.h"

namespace {

using fakeservice::FakeModel;
using fakeservice::FakeServiceRequest;
using fakeservice::FakeServiceSchedule;
using torture::Kind;
using torture::KindSet;
using torture::PassContext;
using torture::ScenarioOptions;
using torture::ScenarioOutcome;

constexpr std::uint64_t kSeed = 42;

KindSet Kinds(std::initializer_list<Kind> kinds) {
    KindSet set;
    for (const Kind kind : kinds) {
        set.set(static_cast<std::size_t>(kind));
    }
    return set;
}

ScenarioOptions Options(std::vector<std::optional<Kind>> plan, KindSet kinds) {
    ScenarioOptions options;
    options.seed = kSeed;
    options.kinds = kinds;
    options.program = LS_HOST_PROGRAM;
    options.plan = std::move(plan);
    return options;
}

// The invariants that failed, each once, in order.
std::vector<int> Failed(const ScenarioOutcome& outcome) {
    std::vector<int> failed;
    for (const torture::Violation& violation : outcome.violations) {
        if (failed.empty() || failed.back() != torture::NumberOf(violation.invariant)) {
            failed.push_back(torture::NumberOf(violation.invariant));
        }
    }
    std::sort(failed.begin(), failed.end());
    failed.erase(std::unique(failed.begin(), failed.end()), failed.end());
    return failed;
}

std::string Told(const ScenarioOutcome& outcome) {
    std::string text;
    for (const torture::Violation& violation : outcome.violations) {
        text += "invariant " + std::to_string(torture::NumberOf(violation.invariant)) + ": " +
                violation.text + "\n";
    }
    for (const std::string& line : outcome.story) {
        text += "  " + line + "\n";
    }
    return text;
}

// Runs `action` at the first request of pass `pass` (or of every pass of the end, for 0).
void AtFirstRequest(PassContext& context, int pass,
                    std::function<void(FakeModel&, const std::string&)> action) {
    if (pass == 0 ? !context.settling : context.pass != pass) {
        return;
    }
    const std::string destination = context.destination;
    context.schedule.Add(
        {.action = [action, destination](const FakeServiceRequest&, FakeModel& model) {
            action(model, destination);
        }});
}

// The first held copy of a record with a document, and its record.
std::pair<std::string, std::int64_t> HeldDocument(const FakeModel& model,
                                                  const std::string& destination) {
    for (const auto& [path, uri] : torture::ReadHeldTree(destination).items) {
        const auto record = model.records.find(uri);
        if (record != model.records.end() && record->second.document &&
            record->second.document->size() > 8) {
            return {path, uri};
        }
    }
    ADD_FAILURE() << "the seed gives no document";
    return {"", 0};
}

TEST(PlantedFault, NoneLeavesEveryInvariantHolding) {
    const ScenarioOutcome outcome = torture::RunScenario(
        Options({Kind::ServerAdd, Kind::LocalAdd, Kind::ServerEdit, Kind::LocalEdit, std::nullopt,
                 Kind::ServerRename, Kind::LocalDelete, std::nullopt},
                Kinds({Kind::ServerAdd, Kind::LocalAdd, Kind::ServerEdit, Kind::LocalEdit,
                       Kind::ServerRename, Kind::LocalDelete})));
    EXPECT_THAT(Failed(outcome), testing::IsEmpty()) << Told(outcome);
    EXPECT_EQ(outcome.passes, 4) << Told(outcome);
}

// A download written in place, cut short: the copy here holds half the new revision, and the
// next pass reports a conflict for a file that was never changed here.
TEST(PlantedFault, ADownloadWrittenInPlaceBreaksConvergence) {
    ScenarioOptions options = Options({Kind::ServerEdit, std::nullopt}, Kinds({Kind::ServerEdit}));
    options.tamper = [](PassContext& context) {
        if (context.pass != 2) {
            return;
        }
        const std::string destination = context.destination;
        context.schedule.Add({
            .matches = [](const FakeServiceRequest& request,
                          const FakeModel&) { return request.endpoint == "ReadDocument"; },
            .failure =
                fakeservice::FakeFailure{.ending =
                                             fakeservice::ScriptedHttpReply::Ending::CloseMidBody},
            .action =
                [destination](const FakeServiceRequest& request, FakeModel& model) {
                    const std::int64_t uri =
                        std::stoll(request.path.substr(request.path.find("/Record/") + 8));
                    const std::string& bytes = *model.records.at(uri).document;
                    for (const std::string& path :
                         torture::ReadHeldTree(destination).PathsOf(uri)) {
                        testsupport::WriteFileBytes(destination + "/" + path,
                                                    bytes.substr(0, bytes.size() / 2));
                    }
                },
        });
    };
    const ScenarioOutcome outcome = torture::RunScenario(options);
    EXPECT_THAT(Failed(outcome), testing::Contains(1)) << Told(outcome);
}

// A pass that writes the server's copy over a file edited here.
TEST(PlantedFault, AnOverwrittenEditIsLocalWorkLost) {
    ScenarioOptions options = Options({Kind::LocalEdit, std::nullopt}, Kinds({Kind::LocalEdit}));
    options.tamper = [](PassContext& context) {
        AtFirstRequest(context, 2, [](FakeModel& model, const std::string& destination) {
            for (const auto& [path, uri] : torture::ReadHeldTree(destination).items) {
                if (const auto record = model.records.find(uri); record != model.records.end()) {
                    testsupport::WriteFileBytes(destination + "/" + path,
                                                torture::DocumentOf(record->second));
                }
            }
        });
    };
    const ScenarioOutcome outcome = torture::RunScenario(options);
    EXPECT_THAT(Failed(outcome), testing::Contains(2)) << Told(outcome);
}

// A new file here dropped before it was sent, as a pass that takes an unheld file for a stale
// copy would.
TEST(PlantedFault, ADroppedNewFileIsLocalWorkLost) {
    ScenarioOptions options = Options({Kind::LocalAdd, std::nullopt}, Kinds({Kind::LocalAdd}));
    options.tamper = [](PassContext& context) {
        AtFirstRequest(context, 2, [](FakeModel&, const std::string& destination) {
            const torture::HeldTree held = torture::ReadHeldTree(destination);
            for (const auto& [path, bytes] : testsupport::FilesBelow(
                     destination,
                     [](const std::string& name) { return synchost::IsHostFileName(name); })) {
                if (!held.items.contains(path)) {
                    std::filesystem::remove(destination + "/" + path);
                }
            }
        });
    };
    const ScenarioOutcome outcome = torture::RunScenario(options);
    EXPECT_THAT(Failed(outcome), testing::Contains(2)) << Told(outcome);
}

// A new file here posted twice: two live records of one file.
TEST(PlantedFault, ARecordCreatedTwice) {
    ScenarioOptions options = Options({Kind::LocalAdd, std::nullopt}, Kinds({Kind::LocalAdd}));
    options.tamper = [](PassContext& context) {
        if (context.pass != 3) {
            return;
        }
        auto model = context.service.Model();
        for (const auto& [uri, record] : model->records) {
            if (record.document && record.document->starts_with("local #")) {
                fakeservice::FakeRecord copy = record;
                copy.uri = 0;
                model->AddRecord(std::move(copy));
                return;
            }
        }
        ADD_FAILURE() << "no record was made from a local file";
    };
    const ScenarioOutcome outcome = torture::RunScenario(options);
    EXPECT_THAT(Failed(outcome), testing::Contains(3)) << Told(outcome);
}

// A copy here removed with no proof that its record went (which another user holds checked
// out, so that the program's deletion of it on the server is refused).
TEST(PlantedFault, ALocalDeletionWithoutProof) {
    ScenarioOptions options = Options({std::nullopt}, KindSet());
    options.tamper = [](PassContext& context) {
        AtFirstRequest(context, 2, [](FakeModel& model, const std::string& destination) {
            const auto [path, uri] = HeldDocument(model, destination);
            std::filesystem::remove(destination + "/" + path);
            const std::int64_t other = model.AddLocation({.name = "Olli Other"}).uri;
            model.records.at(uri).properties["RecordIsCheckedOut"] =
                fakeservice::JsonPropertyValue(true);
            model.records.at(uri).properties["RecordCheckedOutTo"] =
                fakeservice::JsonReference("Location", other, "Olli Other");
        });
    };
    const ScenarioOutcome outcome = torture::RunScenario(options);
    EXPECT_THAT(Failed(outcome), testing::Contains(4)) << Told(outcome);
    EXPECT_THAT(Told(outcome), testing::HasSubstr("here, while the server still holds"));
}

// A record deleted on the server that nobody deleted here.
TEST(PlantedFault, AServerDeletionNotMadeHere) {
    ScenarioOptions options = Options({std::nullopt}, KindSet());
    options.tamper = [](PassContext& context) {
        AtFirstRequest(context, 2, [](FakeModel& model, const std::string& destination) {
            model.Remove(HeldDocument(model, destination).second);
        });
    };
    const ScenarioOutcome outcome = torture::RunScenario(options);
    EXPECT_THAT(Failed(outcome), testing::Contains(4)) << Told(outcome);
}

// A state put in the folder made again at the destination's path while the destination was
// away during a pass (the seed takes it away, and makes it again, in its first pass after the
// start), where a run would take every file held for one deleted here.
TEST(PlantedFault, AStateKeptWhereTheDestinationWasMadeAgain) {
    ScenarioOptions options =
        Options({std::nullopt, std::nullopt, std::nullopt}, Kinds({Kind::DestinationGone}));
    options.seed = 40;
    options.tamper = [](PassContext& context) {
        const std::string destination = context.destination;
        const std::string away =
            (std::filesystem::path(destination).parent_path() / "dest-away").string();
        context.schedule.Add({.action =
                                  [destination, away](const FakeServiceRequest&, FakeModel&) {
                                      std::error_code error;
                                      if (std::filesystem::exists(away, error) &&
                                          std::filesystem::is_directory(destination, error) &&
                                          std::filesystem::is_empty(destination, error)) {
                                          testsupport::WriteFileBytes(
                                              destination + "/.kivo-sync-host.json", "{}");
                                      }
                                  },
                              .repeats = true});
    };
    const ScenarioOutcome outcome = torture::RunScenario(options);
    ASSERT_TRUE(outcome.reached.contains("dest-gone-made-again")) << Told(outcome);
    EXPECT_THAT(Failed(outcome), testing::Contains(4)) << Told(outcome);
    EXPECT_THAT(Told(outcome), testing::HasSubstr("in the folder made again"));
}

// Every pass of the end downloads again.
TEST(PlantedFault, ALastPassThatStillTransfers) {
    ScenarioOptions options = Options({std::nullopt}, KindSet());
    options.tamper = [](PassContext& context) {
        AtFirstRequest(context, 0, [](FakeModel& model, const std::string& destination) {
            const std::int64_t uri = HeldDocument(model, destination).second;
            fakeservice::ReviseDemoDocument(model, uri, *model.records.at(uri).document + "!");
        });
    };
    const ScenarioOutcome outcome = torture::RunScenario(options);
    EXPECT_THAT(Failed(outcome), testing::Contains(5)) << Told(outcome);
}

}  // namespace
