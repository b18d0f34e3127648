#pragma once
// Changes here aimed at what guards local work, made before a pass from a random source of
// their own (so that the other draws of a seed stay as they were): a symbolic link here to a
// file outside the destination, which must stay untouched and never go up; a mode set on a copy
// here as its record is revised on the server, which the refresh must keep; one copy edited here
// and its record revised on the server, a conflict the program must report and keep. Each is
// kept in the ledger.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fakeservice/FakeServiceModel.h"
#include "torture/HeldTree.h"
#include "torture/Invariants.h"
#include "torture/ScenarioKinds.h"
#include "torture/ScenarioLedger.h"
#include "torture/ScenarioLocal.h"
#include "torture/ScenarioRandom.h"
#include "torture/ScenarioServer.h"

namespace torture {

class ScenarioAimed {
public:
    // `outside`: a folder beside the destination for the files links point at.
    ScenarioAimed(std::string destination, std::string outside, KindSet kinds)
        : destination_(std::move(destination)), outside_(std::move(outside)), kinds_(kinds) {}

    // Before a pass: each aimed change of the scenario's kinds, in a share of the passes; the
    // names of the conditions reached into `reached`.
    void BeforePass(fakeservice::FakeModel& model, ScenarioRandom& random, ScenarioLocal& local,
                    ScenarioServer& server, ScenarioLedger& ledger, std::set<std::string>& reached);

    // Takes the links away before the passes that settle the scenario (the program reports each
    // one it finds as a failure).
    void RemoveLinks(ScenarioLedger& ledger);

    // The files outside that links pointed at, with their bytes and modes untouched.
    std::vector<Violation> CheckOutside() const;
    // Every copy whose mode was set here, still the same record's copy at that path, keeps it.
    std::vector<Violation> CheckModes(const HeldTree& held, const ScenarioLedger& ledger) const;

private:
    struct Outside {
        std::string bytes;
        unsigned mode = 0;
    };
    struct ModeSet {
        std::int64_t uri = 0;
        unsigned mode = 0;
        int removals = 0;           // the path's removals here when the mode was set
        bool inFolderAway = false;  // below a folder moved away, its removal maybe marked
    };

    // Held copies here, regular files of records with a document, that changed on neither side
    // since the last clean pass.
    std::vector<std::pair<std::string, std::int64_t>> Copies(const HeldTree& held,
                                                             const fakeservice::FakeModel& model,
                                                             const ScenarioLedger& ledger) const;
    bool AddLink(const HeldTree& held, ScenarioRandom& random, ScenarioLedger& ledger);
    bool SetMode(const HeldTree& held, fakeservice::FakeModel& model, ScenarioRandom& random,
                 ScenarioServer& server, ScenarioLedger& ledger);
    bool BothSides(const HeldTree& held, fakeservice::FakeModel& model, ScenarioRandom& random,
                   ScenarioLocal& local, ScenarioServer& server, ScenarioLedger& ledger);

    std::string destination_;
    std::string outside_;
    KindSet kinds_;
    std::map<std::string, Outside> outsideFiles_;  // absolute path -> what it holds
    std::vector<std::string> links_;               // relative to the destination
    std::map<std::string, ModeSet> modes_;         // relative path -> the mode set there
    bool modeInFolderAway_ = false;                // the last mode set is in a folder away
    int serial_ = 0;
};

}  // namespace torture
