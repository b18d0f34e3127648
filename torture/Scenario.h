#pragma once
// One scenario of the randomized end-to-end check, all of it from one seed: a random starting
// repository on the fake ServiceAPI (in this process), then random steps (passes of the
// stand-in host program as a child, changes on the server and here between and during
// passes, faults of the server, kills of the program at a request), then, faults off, passes
// until one changes nothing (four at most), then the invariants (Invariants.h).
//
// The same seed and kinds give the same scenario: the repository, its dates (the fake's
// clock), the steps, the faults and kill moments (as request counts) all come from the seed.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fakeservice/FakeServiceApi.h"
#include "fakeservice/FakeServiceSchedule.h"
#include "torture/Invariants.h"
#include "torture/ScenarioKinds.h"
#include "torture/ScenarioLedger.h"

namespace torture {

// A pass about to run, for a test of the harness that plants a fault the way a faulty program
// would: through the schedule's events (which the ledger never sees) or straight away.
struct PassContext {
    int pass = 0;           // from 1
    bool settling = false;  // faults are off: a pass of the end
    fakeservice::FakeServiceApi& service;
    fakeservice::FakeServiceSchedule& schedule;
    const std::string& destination;
    // What the scenario did; hold its lock to read it while the pass runs.
    ScenarioLedger& ledger;
};

struct ScenarioOptions {
    std::uint64_t seed = 0;
    KindSet kinds = DefaultKinds();
    std::string program{};  // the stand-in host program
    // The library preloaded into it; empty: the one built beside the harness.
    std::string preload{};
    // Keep the scenario's folder when an invariant fails.
    bool keepFailed = false;
    // A pass that runs longer is killed and counts as hung.
    std::chrono::seconds passLimit{180};
    // The steps between the first pass and the end; 0: as many as the seed says.
    int steps = 0;
    // When not empty, the steps between the first pass and the end (a change of that kind, or
    // a pass for nullopt) in place of the seed's; their targets still come from the seed.
    std::vector<std::optional<Kind>> plan{};
    // Called before every pass, and with its report after it (tests of the harness only).
    std::function<void(PassContext&)> tamper{};
    std::function<void(PassContext&, PassReport&)> tamperReport{};
};

struct ScenarioOutcome {
    std::vector<Violation> violations;
    std::vector<std::string> story;
    int passes = 0;
    // The conditions the scenario reached: the kind of each scheduled event that fired, alone
    // and with the endpoint it fired on ("lost-reply@PostRecord"); "kill-rename"; the kind of
    // each change made ("server-move"); what a pass reported: "conflict", "kept",
    // "kept-folder", "downloaded", "uploaded-new", "uploaded-change", "deleted-here",
    // "deleted-there", "quote-upload" (a name with a double quote sent), "kept-upload-failed"
    // (a file kept as the server deleted its folder, the upload of its change failed); the setting
    // "incremental-listing"; "modes-in-folder-away" (a mode set on a copy in a folder moved away).
    std::set<std::string> reached;
    // The scenario's folder when it was kept (the destination, settings, each pass's output
    // and logs), else empty.
    std::string folder;
};

ScenarioOutcome RunScenario(const ScenarioOptions& options);

}  // namespace torture
