// The server side of a scenario keeps the fake's repository in a shape the service could be
// in: a closed container names as its last part only a part that is there. Another user's edit
// of a record the program just made leaves the ledger knowing what the program made it with.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fakeservice/FakeServiceModel.h"
#include "torture/ScenarioKinds.h"
#include "torture/ScenarioLedger.h"
#include "torture/ScenarioRandom.h"
#include "torture/ScenarioServer.h"

namespace {

using torture::Kind;

struct PartCase {
    const char* name;
    std::vector<int> deleted;  // the parts deleted on the server, in turn (0: the first made)
    int expected;              // the part the closed container then names; -1: none
};

TEST(ScenarioServer, AClosedContainerNamesOnlyAPartThatIsThere) {
    const std::vector<PartCase> cases = {
        {"the last part deleted", {1}, 0},
        {"every part deleted", {1, 0}, -1},
        {"an earlier part deleted", {0}, 1},
    };
    for (const PartCase& test : cases) {
        SCOPED_TRACE(test.name);
        fakeservice::FakeModel model;
        torture::ScenarioLedger ledger;
        torture::ScenarioRandom random(11);
        torture::ScenarioRandom matters(12);
        torture::ScenarioServer server(torture::DefaultKinds());
        server.Seed(model, random, matters, ledger);
        const std::int64_t closed = torture::TreeOf(model).containers.front();
        std::vector<std::int64_t> parts;
        for (int i = 0; i < 2; ++i) {
            server.CloseWithPart(model, random, ledger, closed);
            parts.push_back(model.records.at(closed).lastPart);
        }
        for (const int index : test.deleted) {
            // Every other record kept clear of, so that the deletion takes this part.
            std::set<std::int64_t> avoid;
            for (const auto& [uri, record] : model.records) {
                avoid.insert(uri);
            }
            avoid.erase(parts[index]);
            ASSERT_TRUE(server.Change(Kind::ServerDeleteFolder, model, random, ledger, avoid));
            ASSERT_FALSE(model.records.contains(parts[index]));
        }
        EXPECT_EQ(model.records.at(closed).lastPart, test.expected < 0 ? 0 : parts[test.expected]);
    }
}

// A record the program made in the pass that runs, edited there by another user before the pass
// ends: the ledger keeps the bytes the program made it with, not the other user's.
TEST(ScenarioServer, AnEditOfARecordTheProgramJustMadeKeepsWhatItWasMadeWith) {
    fakeservice::FakeModel model;
    torture::ScenarioLedger ledger;
    torture::ScenarioRandom random(11);
    torture::ScenarioRandom matters(12);
    torture::ScenarioServer server(torture::DefaultKinds());
    server.Seed(model, random, matters, ledger);
    const std::int64_t made =
        model
            .AddRecord({.container = torture::TreeOf(model).containers.front(), .document = "mine"})
            .uri;
    std::set<std::int64_t> avoid;
    for (const auto& [uri, record] : model.records) {
        avoid.insert(uri);
    }
    avoid.erase(made);
    ASSERT_TRUE(server.Change(Kind::ServerEdit, model, random, ledger, avoid));
    ASSERT_NE(model.records.at(made).document, "mine");
    EXPECT_EQ(ledger.madeByProgram[made], torture::BytesHash("mine"));
}

}  // namespace
