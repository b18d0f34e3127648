#pragma once
// The same user's second machine: a second stand-in host program with a destination, settings
// and state of its own, syncing the same tree of the same fake between the first one's passes.
// Its changes there (files added, edited, deleted) are the user's work as much as those of the
// first destination: the ledger keeps them under kSecondHostPrefix, and learns what its passes
// did on the server as changes there (the user's own, made elsewhere).

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fakeservice/FakeServiceModel.h"
#include "torture/HeldTree.h"
#include "torture/HostPass.h"
#include "torture/Invariants.h"
#include "torture/ScenarioKinds.h"
#include "torture/ScenarioLedger.h"
#include "torture/ScenarioRandom.h"

namespace torture {

// The ledger's paths of the second machine's files begin so.
inline constexpr char kSecondHostPrefix[] = "<second host>/";

class ScenarioSecondHost {
public:
    ScenarioSecondHost(std::string destination, KindSet kinds)
        : destination_(std::move(destination)), kinds_(kinds) {}

    const std::string& Destination() const { return destination_; }

    // Up to two changes there before one of its passes: a file added to a held folder, a copy
    // in step edited or deleted; clear of the records and folders `avoid` holds.
    void Change(const fakeservice::FakeModel& model, ScenarioRandom& random, ScenarioLedger& ledger,
                const std::set<std::int64_t>& avoid);

    // Right before its pass: what the server and its destination hold.
    void BeforePass(const fakeservice::FakeModel& model);
    // After it: what it did on the server, told to the ledger; what it broke.
    std::vector<Violation> AfterPass(int pass, const fakeservice::FakeModel& model,
                                     const PassReport& report, ScenarioLedger& ledger);

    // At the end: every document of the server's tree has its copy there, and every file there
    // is its record's, unless its last pass reported a conflict for it.
    std::vector<Violation> CheckConverged(const fakeservice::FakeModel& model) const;

    // Its files (path -> bytes).
    std::map<std::string, std::string> Files() const;

private:
    // What a record was, as far as the second machine's choices go.
    struct Seen {
        std::uint64_t hash = 0;
        std::string updated;
        std::int64_t container = 0;
        std::int64_t classification = 0;
        bool operator==(const Seen&) const = default;
    };
    static std::map<std::int64_t, Seen> SeenOf(const fakeservice::FakeModel& model);

    // Its held copies that hold their record's bytes, unchanged since its last pass.
    std::vector<std::string> CopiesInStep(const HeldTree& held, const fakeservice::FakeModel& model,
                                          const std::set<std::int64_t>& avoid) const;
    std::vector<std::string> Folders(const HeldTree& held,
                                     const std::set<std::int64_t>& avoid) const;
    void Add(const std::string& folder, ScenarioRandom& random, ScenarioLedger& ledger);
    void Edit(const std::string& path, ScenarioRandom& random, ScenarioLedger& ledger);
    void Delete(const std::string& path, std::int64_t uri, ScenarioLedger& ledger);
    std::string Absolute(const std::string& path) const { return destination_ + "/" + path; }
    void CheckRemovals(int pass, const fakeservice::FakeModel& model,
                       std::vector<Violation>& violations) const;

    std::string destination_;
    KindSet kinds_;
    int serial_ = 0;
    std::map<std::int64_t, Seen> synced_;  // the server as its last pass left it
    std::map<std::int64_t, Seen> before_;  // the server before its pass
    HeldTree heldBefore_;
    std::map<std::string, std::string> filesBefore_;
    std::set<std::int64_t> deleted_;  // records whose copy was deleted there, not sent yet
    PassReport last_;
};

}  // namespace torture
