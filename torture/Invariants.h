#pragma once
// The invariants a user relies on, checked at the end of a scenario (faults off, passes until
// one changed nothing) and, for deletions here, after every pass:
//   1. Converged: every document of the server's tree has one copy here, in its container's
//      folder, with its bytes; every file here is on the server with its bytes, unless it was
//      reported as a conflict. A conflict (in any pass, and still at the end) is reported only
//      for a file changed on both sides since its last clean sync (its bytes here those of its
//      record); a file kept as the server deleted its folder only for one changed here (one
//      still held after that pass is not kept: its folder stayed held). A copy held where the
//      server files it, deleted here after a pass took its record's retitle, the record
//      unchanged there since, is deleted there too, not brought back. The second machine's
//      destination converges too (ScenarioSecondHost.h).
//   2. No local work lost: every file written here (or on the same user's second machine) keeps
//      its last bytes, here, there or on the server, unless they reached a record that the
//      user changed since: deleted or edited on the server, or edited here through another
//      copy (one held as that record now, or in step with it when edited);
//      a file outside the destination that a link here pointed at keeps its bytes and mode, and
//      a copy whose mode was set here keeps it through its refreshes (ScenarioAimed.h).
//   3. Nothing twice: no more live records made from some bytes than live files here that held
//      them, none made from a file not written here (a copy of a server document), no record
//      held at two paths, and no "name (2)" here unless two things were named "name" in that
//      folder or its record's own title gives that name.
//   4. Deletions only on proof: nothing deleted here while the server still held it in that
//      folder, and nothing deleted on the server that the scenario did not delete (there, or
//      here in its container's folder, unless the record changed on the server before a pass
//      saw the deletion, or before the read that was to prove it filed there: an edit beats a
//      deletion); none at all in a pass run without "--allow-mass-delete" after a mass
//      deletion here, and no mass deletion by the guard's rule in one during which such a
//      deletion landed (Scenario.cpp checks those), nor anything put in a folder made again at
//      the destination's path while a pass ran (its state there would take every file held for
//      one deleted here), nor the program's state or journal made again in a destination being
//      removed file by file, nor anything written into a folder that replaced the destination
//      as the pass started, which may not exit 0 then (it synced another folder with its state);
//      and a pass reports a deletion on the server only for a file deleted here. The second machine
//      deletes only records whose copy was deleted there, and removes a copy there only of a record
//      gone from its folder (ScenarioSecondHost.h).
//   5. Quiet: the last pass exits 0 with no failure, downloads, uploads and deletes nothing,
//      and sends no change.
//   6. Others' revisions kept: a revision of a document that another user made, which no copy
//      here held yet, is never replaced on the server by what the program sends unless the
//      pass reports a conflict (or a file kept) for that record's copy; a revision made while
//      the pass ran may lose a race with its upload. (Its deletion is invariant 4's.) A
//      revision the second machine sent counts as one: the same user's work elsewhere.
// Number 0 stands for the program itself: a pass that crashed, hung or refused to start, or
// printed the service's whole reply in a failure line where its message belongs.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fakeservice/FakeServiceModel.h"
#include "torture/HeldTree.h"
#include "torture/HostPass.h"
#include "torture/ScenarioLedger.h"

namespace torture {

// The invariants above, by their numbers.
enum class Invariant {
    Program = 0,
    Converged = 1,
    NoWorkLost = 2,
    NothingTwice = 3,
    DeletionsOnProof = 4,
    Quiet = 5,
    OthersRevisionsKept = 6,
};

inline int NumberOf(Invariant invariant) {
    return static_cast<int>(invariant);
}

struct Violation {
    Invariant invariant = Invariant::Program;
    std::string text;
};

// What the end of a scenario looks like.
struct FinalView {
    const fakeservice::FakeModel& model;
    const HeldTree& held;
    const std::map<std::string, std::string>& local;  // path -> bytes, the host's files left out
    const std::set<std::string>& localFolders;        // every folder here ("" the top)
    const ScenarioLedger& ledger;
    const PassReport& lastPass;
    // The files of the same user's second machine, when it has one: work kept there is kept.
    const std::map<std::string, std::string>* elsewhere;
};

// The conflicts (and files kept as their folder went) of a pass that invariant 1 takes as
// false: not changed on both sides since the file's last clean sync. The records are those
// held at the paths before the pass, which the program met, else after it (a record it took up
// in the pass): a file sent as new in the pass that reported its conflict holds the new record
// after it. A record once held at two paths changed on the server for one of them where it holds
// other bytes than that path's last clean sync (the program sent the other's change).
std::vector<Violation> ConflictsWithoutBothSides(const PassReport& report,
                                                 const HeldTree& heldBefore,
                                                 const HeldTree& heldAfter,
                                                 const fakeservice::FakeModel& model,
                                                 const ScenarioLedger& ledger);

// Invariants 1 to 3 and the second half of 4 at the end.
std::vector<Violation> CheckFinal(const FinalView& view);

// The first half of 4 over one pass: the files that went from here during it (`before` and
// `after` the pass, path -> bytes), judged by what was held before and after it and what the
// server holds after it.
std::vector<Violation> CheckDeletionsHere(const std::map<std::string, std::string>& before,
                                          const std::map<std::string, std::string>& after,
                                          const HeldTree& heldBefore, const HeldTree& heldAfter,
                                          const fakeservice::FakeModel& model,
                                          const ScenarioLedger& ledger, int pass);

// Invariant 6 over pass `pass`: the revisions of `ledger.othersRevisions` the program replaced
// without a conflict for their record's copy (held at a path before or after the pass); every
// replaced one leaves the ledger.
std::vector<Violation> CheckOthersRevisions(const PassReport& report, const HeldTree& heldBefore,
                                            const HeldTree& heldAfter,
                                            const fakeservice::FakeModel& model,
                                            ScenarioLedger& ledger, int pass);

// `path` is below a folder whose container the scenario moved away since the last clean pass.
bool InFolderAway(const std::string& path, const HeldTree& held, const ScenarioLedger& ledger);

// The name a record gets here: its title and extension made safe.
std::string LocalNameOf(const fakeservice::FakeRecord& record);

// The bytes of a record's document; "" for a record without one (its copy here is empty).
const std::string& DocumentOf(const fakeservice::FakeRecord& record);

}  // namespace torture
