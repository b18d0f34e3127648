// The invariants over hand-made ends of a scenario: what each one takes as held and as broken.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "fakeservice/FakeServiceReplies.h"
#include "torture/Invariants.h"
#include "torture/ScenarioSecondHost.h"

namespace {

using fakeservice::FakeModel;
using torture::HeldTree;
using torture::PassReport;
using torture::ScenarioLedger;
using torture::Violation;

// kContainer and kOther are the uris of the two container records the scene makes, and kRecord is
// the one document record, filed in kContainer. Container titles are "C" plus the uri, so these
// numbers reappear in the folder paths "Top/C10" and "Top/C11".
constexpr std::int64_t kContainer = 10;
constexpr std::int64_t kOther = 11;
constexpr std::int64_t kRecord = 20;

// The end of a scenario: one record in one of two containers, synced.
struct Scene {
    // Builds an end state in which the fake server's model, the held tree, the local files and the
    // ledger all agree, so that Final finds nothing until a case changes one of them.
    Scene() {
        // Classification 1, named "Top", is the root both containers sit under; the held folder
        // "Top" carries that uri.
        model.AddClassification({.uri = 1, .name = "Top"});
        for (const std::int64_t container : {kContainer, kOther}) {
            // With the title built from the uri, container 10 is held as "Top/C10" and container
            // 11 as "Top/C11", matching the held folders below.
            model.AddRecord({.uri = container,
                             .title = "C" + std::to_string(container),
                             .classification = 1,
                             .isContainer = true});
        }
        // The title "Plan" and the "txt" extension property give the local name Plan.txt, and the
        // document "plan" is the bytes the local copy has to match.
        model.AddRecord({.uri = kRecord,
                         .title = "Plan",
                         .container = kContainer,
                         .properties = {{"RecordExtension", fakeservice::JsonPropertyValue("txt")}},
                         .document = "plan"});
        held.read = true;
        // Maps each held folder path to its entry: the empty path is the destination itself with
        // an empty entry, "Top" holds the classification uri with a flag, and each container holds
        // its record uri.
        held.folders = {
            {"", {}}, {"Top", {1, true}}, {"Top/C10", {kContainer}}, {"Top/C11", {kOther}}};
        // The only held item is kRecord at Top/C10/Plan.txt, and local gives that path the same
        // bytes as the server document, so the copy has converged.
        held.items = {{"Top/C10/Plan.txt", kRecord}};
        local = {{"Top/C10/Plan.txt", "plan"}};
        // All three records count as seen and made on the server rather than by the program; only
        // kRecord has ever been in step with a copy here.
        ledger.seen = {kContainer, kOther, kRecord};
        ledger.madeOnServer = {kContainer, kOther, kRecord};
        ledger.everInStep = {kRecord};
    }

    // Passes the scene to CheckFinal together with a fixed set of folders, and returns the
    // invariant number of each violation in the order CheckFinal yields them. A case expecting {1,
    // 1} therefore expects two violations of invariant 1, not one.
    std::vector<int> Final() {
        // These are the folders present here at the end, and every case in this file uses the same
        // four.
        const std::set<std::string> folders = {"", "Top", "Top/C10", "Top/C11"};
        std::vector<int> failed;
        for (const Violation& violation :
             torture::CheckFinal({model, held, local, folders, ledger, lastPass, &elsewhere})) {
            failed.push_back(torture::NumberOf(violation.invariant));
        }
        return failed;
    }

    FakeModel model;
    HeldTree held;
    std::map<std::string, std::string> local;
    std::map<std::string, std::string> elsewhere;  // the second machine's files
    ScenarioLedger ledger;
    // The last pass's report; cases fill in its conflicts or kept paths to test how CheckFinal
    // judges what the pass said.
    PassReport lastPass;
};

// A file written here, held as record `uri` (changed on the server since), which it never was
// in step with, and in conflict.
void TakenUpAs(Scene& t, std::int64_t uri) {
    // The new record's document "theirs" differs from the local "mine", so the copy and its record
    // disagree at the end.
    t.model.AddRecord({.uri = uri,
                       .title = "new",
                       .container = kContainer,
                       .properties = {{"RecordExtension", fakeservice::JsonPropertyValue("txt")}},
                       .document = "theirs"});
    // Seen, made on the server and touched there, while the write below changes the same file
    // here: both sides have changed.
    t.ledger.seen.insert(uri);
    t.ledger.madeOnServer.insert(uri);
    t.ledger.TouchedOnServer(uri);
    t.ledger.Wrote("Top/C10/new.txt", "mine");
    // The path is held as `uri` and named as a conflict by the last pass, so the conflict is
    // judged against that record.
    t.held.items["Top/C10/new.txt"] = uri;
    t.local["Top/C10/new.txt"] = "mine";
    t.lastPass.conflicts = {"Top/C10/new.txt"};
}

// Work written at one path went up as the record, whose copy at another path was in step with
// it; `between` happens, then that copy is edited here, the edit goes up, and the copy's folder
// moves on: the record is held at a third path, with the edit.
void EditedAsCopyOnce(Scene& t, const std::function<void(Scene&)>& between) {
    // The bytes "first" went up as kRecord, recorded through heldBy under their hash.
    t.ledger.Wrote("Top/C11/first.txt", "first");
    t.ledger.heldBy[torture::BytesHash("first")].insert(kRecord);
    // The copy at Top/C11/Sub/Plan.txt is in step with kRecord at the hash of "first", and
    // HeldAfterPass makes that path the one held after a pass.
    t.ledger.InStep("Top/C11/Sub/Plan.txt", kRecord, torture::BytesHash("first"));
    t.ledger.HeldAfterPass({{"Top/C11/Sub/Plan.txt", kRecord}});
    // `between` runs after that copy is held and before it is edited, so a case can delete the
    // path or hold it as another record first.
    between(t);
    // The edit at the Sub path reaches the server document, and the copy held at Top/C10 carries
    // the same bytes: the record now sits at a third path.
    t.ledger.Wrote("Top/C11/Sub/Plan.txt", "edited there");
    t.model.records.at(kRecord).document = "edited there";
    t.local["Top/C10/Plan.txt"] = "edited there";
}

// The untouched scene breaks nothing; each case below starts from it.
TEST(Invariants, ASyncedTreeHoldsThemAll) {
    EXPECT_THAT(Scene().Final(), testing::IsEmpty());
}

// Each case applies one change to a fresh Scene and expects exactly the listed invariant numbers
// in CheckFinal's order. An empty list means the change is allowed.
TEST(Invariants, EachBreakIsItsInvariant) {
    const struct {
        const char* what;
        std::function<void(Scene&)> change;
        std::vector<int> failed;
    } cases[] = {
        {"a copy whose bytes differ", [](Scene& t) { t.local["Top/C10/Plan.txt"] = "pla"; }, {1}},
        {"a file not sent", [](Scene& t) { t.local["Top/C10/new.txt"] = "new"; }, {1}},
        {"a conflict on a file not changed here",
         [](Scene& t) { t.lastPass.conflicts = {"Top/C10/Plan.txt"}; },
         {1, 1}},
        {"a conflict on a file changed here only",
         [](Scene& t) {
             // Written here while the server record is left untouched: one violation of invariant
             // 1 is expected.
             t.lastPass.conflicts = {"Top/C10/Plan.txt"};
             t.ledger.Wrote("Top/C10/Plan.txt", "mine");
             t.local["Top/C10/Plan.txt"] = "mine";
         },
         {1}},
        {"a conflict on a file changed on the server only",
         [](Scene& t) {
             // Touched on the server while the local bytes still equal the document: invariant 1
             // is expected twice.
             t.lastPass.conflicts = {"Top/C10/Plan.txt"};
             t.ledger.TouchedOnServer(kRecord);
         },
         {1, 1}},
        {"a conflict on a file changed on both sides",
         [](Scene& t) {
             // Both sides changed to different bytes, so the conflict is earned and nothing fails,
             // although local "mine" differs from the server's "theirs".
             t.lastPass.conflicts = {"Top/C10/Plan.txt"};
             t.ledger.Wrote("Top/C10/Plan.txt", "mine");
             t.ledger.TouchedOnServer(kRecord);
             t.model.records.at(kRecord).document = "theirs";
             t.local["Top/C10/Plan.txt"] = "mine";
         },
         {}},
        {"a conflict on a file changed on both sides, then synced clean",
         [](Scene& t) {
             // After both changes the copy was in step again at the hash of "mine", while the
             // server document stays "plan": one violation of invariant 1.
             t.lastPass.conflicts = {"Top/C10/Plan.txt"};
             t.ledger.Wrote("Top/C10/Plan.txt", "mine");
             t.ledger.TouchedOnServer(kRecord);
             t.ledger.InStep("Top/C10/Plan.txt", kRecord, torture::BytesHash("mine"));
             t.local["Top/C10/Plan.txt"] = "mine";
         },
         {1}},
        {"a conflict on a copy of a record once held at two paths, the other copy's change sent",
         [](Scene& t) {
             // heldTwice marks kRecord as once held at two paths, and the server holds bytes sent
             // from the other copy, so the conflict here passes.
             t.lastPass.conflicts = {"Top/C10/Plan.txt"};
             t.ledger.InStep("Top/C10/Plan.txt", kRecord, torture::BytesHash("synced"));
             t.ledger.heldTwice.insert(kRecord);
             t.ledger.Wrote("Top/C10/Plan.txt", "mine");
             t.model.records.at(kRecord).document = "sent from the other copy";
             t.local["Top/C10/Plan.txt"] = "mine";
         },
         {}},
        {"a conflict on a copy never synced clean of a record once held at two paths",
         [](Scene& t) {
             t.lastPass.conflicts = {"Top/C10/Plan.txt"};
             // The only copy ever in step is at Top/C11/Plan.txt, never at the conflicted path;
             // with heldTwice set, nothing fails.
             t.ledger.InStep("Top/C11/Plan.txt", kRecord, torture::BytesHash("plan"));
             t.ledger.heldTwice.insert(kRecord);
             t.ledger.Wrote("Top/C10/Plan.txt", "mine");
             t.local["Top/C10/Plan.txt"] = "mine";
         },
         {}},
        {"the same of a record held at one path only",
         [](Scene& t) {
             // This is the heldTwice case without heldTwice, and it now fails invariant 1 once.
             t.lastPass.conflicts = {"Top/C10/Plan.txt"};
             t.ledger.InStep("Top/C10/Plan.txt", kRecord, torture::BytesHash("synced"));
             t.ledger.Wrote("Top/C10/Plan.txt", "mine");
             t.model.records.at(kRecord).document = "sent from the other copy";
             t.local["Top/C10/Plan.txt"] = "mine";
         },
         {1}},
        {"a file kept as its folder went, changed here",
         [](Scene& t) {
             // kept names a file left behind when its folder went; since it was written here, this
             // passes.
             t.lastPass.kept = {"Top/C10/new.txt"};
             t.ledger.Wrote("Top/C10/new.txt", "new");
             t.local["Top/C10/new.txt"] = "new";
         },
         {}},
        {"a conflict of a new file with another's record it was taken up as",
         [](Scene& t) { TakenUpAs(t, 30); },
         {1}},
        {"a conflict of a new file with the record the program made from it",
         [](Scene& t) {
             // Marking record 30 as made by the program from the bytes "mine" turns the previous
             // case's failure into a pass.
             TakenUpAs(t, 30);
             t.ledger.madeByProgram[30] = torture::BytesHash("mine");
         },
         {}},
        {"a conflict named again for a file held no more, changed here",
         [](Scene& t) {
             // new.txt is neither held nor a server record, yet a conflict named for it passes
             // because it was written here.
             t.lastPass.conflicts = {"Top/C10/new.txt"};
             t.ledger.Wrote("Top/C10/new.txt", "new");
             t.local["Top/C10/new.txt"] = "new";
         },
         {}},
        {"work lost", [](Scene& t) { t.ledger.Wrote("Top/C10/gone.txt", "gone"); }, {2}},
        {"work sent, its record moved and its copy there edited here",
         [](Scene& t) {
             // The work "first" went up as kRecord, and the server now holds the edit made to the
             // copy at Top/C10: nothing is lost.
             t.ledger.Wrote("Top/C11/first.txt", "first");
             t.ledger.heldBy[torture::BytesHash("first")].insert(kRecord);
             t.ledger.Wrote("Top/C10/Plan.txt", "edited there");
             t.model.records.at(kRecord).document = "edited there";
             t.local["Top/C10/Plan.txt"] = "edited there";
         },
         {}},
        {"the same, the record holding another file's bytes",
         [](Scene& t) {
             // Here the record holds the bytes of another file, so invariant 1 is expected twice
             // and invariant 2 once.
             t.ledger.Wrote("Top/C11/first.txt", "first");
             t.ledger.heldBy[torture::BytesHash("first")].insert(kRecord);
             t.ledger.Wrote("Top/C11/other.txt", "other");
             t.model.records.at(kRecord).document = "other";
             t.local["Top/C11/other.txt"] = "other";
         },
         {1, 1, 2}},
        {"work sent, its copy elsewhere edited here, that copy gone with its folder since",
         [](Scene& t) { EditedAsCopyOnce(t, [](Scene&) {}); },
         {}},
        {"the same, a file at that path deleted here before the edit",
         [](Scene& t) {
             // Removing the file at the Sub path with empty bytes before the edit makes invariant
             // 2 fail.
             EditedAsCopyOnce(t, [](Scene& t) { t.ledger.Removed("Top/C11/Sub/Plan.txt", ""); });
         },
         {2}},
        {"the same, that copy held as another record before the edit",
         [](Scene& t) {
             // Holding the Sub path as record 30 before the edit also makes invariant 2 fail.
             EditedAsCopyOnce(t, [](Scene& t) {
                 t.ledger.HeldAfterPass({{"Top/C11/Sub/Plan.txt", 30}});
             });
         },
         {2}},
        {"work kept on the server",
         [](Scene& t) { t.ledger.Wrote("Top/C10/Plan.txt", "plan"); },
         {}},
        {"work of the second machine lost",
         [](Scene& t) { t.ledger.Wrote(std::string(torture::kSecondHostPrefix) + "new", "new"); },
         {2}},
        {"work of the second machine kept there",
         [](Scene& t) {
             // Writes tagged with kSecondHostPrefix are looked for in elsewhere, keyed by the path
             // without the prefix.
             t.ledger.Wrote(std::string(torture::kSecondHostPrefix) + "Top/C10/new.txt", "new");
             t.elsewhere["Top/C10/new.txt"] = "new";
         },
         {}},
        {"a record made from a copy of a server document",
         [](Scene& t) {
             // Record 30 is made by the program with the same title, container and bytes as
             // kRecord: a duplicate that fails invariant 3 twice.
             t.model.AddRecord(
                 {.uri = 30, .title = "Plan", .container = kContainer, .document = "plan"});
             t.ledger.madeByProgram[30] = torture::BytesHash("plan");
             t.held.items["Top/C10/Plan (2).txt"] = 30;
             t.local["Top/C10/Plan (2).txt"] = "plan";
         },
         {3, 3}},
        {"a file renamed here, its bytes in two live records",
         [](Scene& t) {
             // Written at a.txt, removed there, then written at b.txt: a rename here.
             t.ledger.Wrote("Top/C10/a.txt", "mine");
             t.ledger.Removed("Top/C10/a.txt", "mine");
             t.ledger.Wrote("Top/C10/b.txt", "mine");
             for (const std::int64_t uri : {30, 31}) {
                 t.model.AddRecord(
                     {.uri = uri,
                      .title = uri == 30 ? "a" : "b",
                      .container = kContainer,
                      .properties = {{"RecordExtension", fakeservice::JsonPropertyValue("txt")}},
                      .document = "mine"});
                 // Each of records 30 and 31 is marked as made by the program from the bytes
                 // "mine".
                 t.ledger.madeByProgram[uri] = torture::BytesHash("mine");
             }
             // The program held the first record at the old name, and never deleted it.
             t.ledger.deletedHere.insert(30);
             t.held.items["Top/C10/a.txt"] = 30;
             t.held.items["Top/C10/b.txt"] = 31;
             t.local["Top/C10/a.txt"] = "mine";
             t.local["Top/C10/b.txt"] = "mine";
         },
         {3}},
        {"a record held twice",
         [](Scene& t) {
             // Holding the same record at a second path fails invariant 3.
             t.held.items["Top/C10/Again.txt"] = kRecord;
             t.local["Top/C10/Again.txt"] = "plan";
         },
         {3}},
        {"a second name after a real clash",
         [](Scene& t) {
             // Record 31 has the same title and, once the properties are copied, the same
             // extension as kRecord, in the same container.
             t.model.AddRecord(
                 {.uri = 31, .title = "Plan", .container = kContainer, .document = "other"});
             t.model.records.at(31).properties = t.model.records.at(kRecord).properties;
             t.ledger.madeOnServer.insert(31);
             // The ledger lists two entries under Plan.txt in Top/C10, so "Plan (2).txt" counts as
             // a clash name and nothing fails.
             t.ledger.names["Top/C10"]["Plan.txt"] = {"r20", "r31"};
             t.held.items["Top/C10/Plan (2).txt"] = 31;
             t.local["Top/C10/Plan (2).txt"] = "other";
         },
         {}},
        {"a name its record's own title gives (a file sent as new under a second name)",
         [](Scene& t) {
             // This title itself gives "Plan (2).txt", so the name passes with no clash entry in
             // the ledger.
             t.model.AddRecord(
                 {.uri = 31, .title = "Plan (2)", .container = kContainer, .document = "other"});
             t.model.records.at(31).properties = t.model.records.at(kRecord).properties;
             t.ledger.madeOnServer.insert(31);
             t.held.items["Top/C10/Plan (2).txt"] = 31;
             t.local["Top/C10/Plan (2).txt"] = "other";
         },
         {}},
        {"a record deleted on the server by nobody",
         [](Scene& t) {
             // The record is gone from the server and no deletion here accounts for it: invariant
             // 4.
             t.model.records.erase(kRecord);
             t.held.items.clear();
             t.local.clear();
         },
         {4}},
        {"a record deleted on the server after its copy here went",
         [](Scene& t) {
             t.model.records.erase(kRecord);
             t.held.items.clear();
             t.local.clear();
             // deletedHere accounts for the server deletion, so nothing fails.
             t.ledger.deletedHere.insert(kRecord);
         },
         {}},
        {"a deletion here, after a pass took the record's retitle, undone",
         [](Scene& t) {
             // Removed here, counted as deleted here, and the deletion still due for that path:
             // invariant 1 is expected once.
             t.ledger.Removed("Top/C10/Plan.txt", "plan");
             t.ledger.deletedHere.insert(kRecord);
             t.ledger.deletionsDue[kRecord] = "Top/C10/Plan.txt";
         },
         {1}},
        {"the same, the record changed on the server since",
         [](Scene& t) {
             // Without deletedHere and with the record touched on the server, the same removal
             // passes.
             t.ledger.Removed("Top/C10/Plan.txt", "plan");
             t.ledger.deletionsDue[kRecord] = "Top/C10/Plan.txt";
             t.ledger.TouchedOnServer(kRecord);
         },
         {}},
    };
    // Each case uses a new Scene, so no change carries over into the next case.
    for (const auto& one : cases) {
        Scene scene;
        one.change(scene);
        EXPECT_EQ(scene.Final(), one.failed) << one.what;
    }
}

// A copy that went from here during a pass: a fault while the server still files its record in
// that folder, unless the scenario itself took it, changed the record in that pass, or moved the
// folder away.
TEST(Invariants, ACopyGoneFromHereNeedsItsRecordGoneFromTheFolder) {
    // The same held tree is passed as both before and after, and the empty `after` map means every
    // copy here is gone.
    const Scene scene;
    const std::map<std::string, std::string> after;
    const auto gone = [&](const FakeModel& model, const ScenarioLedger& ledger) {
        return torture::CheckDeletionsHere(scene.local, after, scene.held, scene.held, model,
                                           ledger, 2)
            .size();
    };
    // Plan.txt is gone while the server still files kRecord in kContainer: one violation.
    EXPECT_EQ(gone(scene.model, scene.ledger), 1u);
    // Moving the record to kOther clears the violation.
    FakeModel moved = scene.model;
    moved.records.at(kRecord).container = kOther;
    EXPECT_EQ(gone(moved, scene.ledger), 0u);
    // Erasing the record clears it too.
    FakeModel removed = scene.model;
    removed.records.erase(kRecord);
    EXPECT_EQ(gone(removed, scene.ledger), 0u);
    // A fresh ledger with the path in touchedHereInPass means the scenario itself took the copy.
    ScenarioLedger taken;
    taken.touchedHereInPass.insert("Top/C10/Plan.txt");
    EXPECT_EQ(gone(scene.model, taken), 0u);
    // The record changed on the server during the pass also excuses the copy's absence.
    ScenarioLedger changed;
    changed.touchedOnServerInPass.insert(kRecord);
    EXPECT_EQ(gone(scene.model, changed), 0u);
    // Its folder's container moved out of the synced tree (and back) since the last clean pass.
    ScenarioLedger away;
    away.foldersAway.insert(kContainer);
    EXPECT_EQ(gone(scene.model, away), 0u);
    // The record's copy held at another place too (its folder moved, the copy followed it): gone
    // from the old place only while the other one stays.
    Scene followed;
    // followed also holds kRecord at Top/C11/Plan.txt, the place its folder moved to.
    followed.held.items["Top/C11/Plan.txt"] = kRecord;
    std::map<std::string, std::string> stays{{"Top/C11/Plan.txt", "plan"}};
    const auto goneFollowed = [&](const HeldTree& heldAfter,
                                  const std::map<std::string, std::string>& left) {
        return torture::CheckDeletionsHere(followed.local, left, followed.held, heldAfter,
                                           followed.model, followed.ledger, 2)
            .size();
    };
    // If the Top/C11 copy is still in the remaining files, nothing fails; with both copies gone,
    // one violation.
    EXPECT_EQ(goneFollowed(followed.held, stays), 0u);
    EXPECT_EQ(goneFollowed(followed.held, after), 1u);
    // The copy at the folder's new place came down in that pass: held only after it.
    Scene cameDown;
    // The Top/C11 copy is held only in the after tree, having come down in that pass, and still
    // excuses the old copy.
    cameDown.held.items["Top/C11/Plan.txt"] = kRecord;
    EXPECT_EQ(torture::CheckDeletionsHere(scene.local, stays, scene.held, cameDown.held,
                                          scene.model, scene.ledger, 2)
                  .size(),
              0u);
}

// A conflict a pass reported for a file changed on both sides: judged by the record the file was
// held as when the pass began, else by the one the pass took it up as. A pass that sends the file
// as new after its conflict (its record deleted on the server) holds it as that new record after.
TEST(Invariants, AConflictIsJudgedByTheRecordThePassMet) {
    constexpr std::int64_t kNew = 30;  // made by the pass, not yet known as the program's
    constexpr std::int64_t kTheirs = 31;
    // before and after give the record held at Top/C10/Plan.txt when the pass began and when it
    // ended, or none; failed is the expected violation count.
    const struct {
        const char* what;
        std::optional<std::int64_t> before;
        std::optional<std::int64_t> after;
        std::size_t failed;
    } cases[] = {
        {"held as its record throughout", kRecord, kRecord, 0},
        {"sent as new after the conflict", kRecord, kNew, 0},
        {"taken up in the pass", std::nullopt, kRecord, 0},
        {"held as someone else's record, then sent as new", kTheirs, kNew, 1},
    };
    for (const auto& one : cases) {
        Scene scene;
        // Written here, with both kRecord and kTheirs touched on the server, so both sides changed
        // whichever record the pass met.
        scene.ledger.Wrote("Top/C10/Plan.txt", "mine");
        scene.ledger.TouchedOnServer(kRecord);
        scene.ledger.TouchedOnServer(kTheirs);
        HeldTree before = scene.held;
        HeldTree after = scene.held;
        // Each tree is emptied, then holds only the path the case names.
        before.items.clear();
        after.items.clear();
        if (one.before) {
            before.items["Top/C10/Plan.txt"] = *one.before;
        }
        if (one.after) {
            after.items["Top/C10/Plan.txt"] = *one.after;
        }
        PassReport report;
        report.conflicts = {"Top/C10/Plan.txt"};
        EXPECT_EQ(
            torture::ConflictsWithoutBothSides(report, before, after, scene.model, scene.ledger)
                .size(),
            one.failed)
            << one.what;
    }
}

// Another user's revision, never held here, replaced on the server by what the program sent in
// pass 3: a fault unless a conflict was reported for its copy, or the revision came while that
// pass ran (its upload may have raced it).
TEST(Invariants, AnotherUsersRevisionIsNotReplacedWithoutAConflict) {
    // duringPass sets the ledger's inPass, conflicts are the report's, and serverBytes is the
    // document left on the server.
    const struct {
        const char* what;
        bool duringPass;
        std::set<std::string> conflicts;
        const char* serverBytes;
        std::size_t failed;
    } cases[] = {
        {"still on the server", false, {}, "theirs", 0},
        {"replaced by the program", false, {}, "mine", 1},
        {"replaced, a conflict reported", false, {"Top/C10/Plan.txt"}, "mine", 0},
        {"replaced by an upload it raced", true, {}, "mine", 0},
    };
    for (const auto& one : cases) {
        Scene scene;
        // The ledger's pass number matches the 3 given to CheckOthersRevisions.
        scene.ledger.pass = 3;
        scene.ledger.inPass = one.duringPass;
        // Records "theirs" as another user's revision of kRecord; a server document other than
        // "theirs" means that revision was replaced.
        scene.ledger.RevisedByOthers(kRecord, "theirs");
        scene.model.records.at(kRecord).document = one.serverBytes;
        PassReport report;
        report.conflicts = one.conflicts;
        EXPECT_EQ(torture::CheckOthersRevisions(report, scene.held, scene.held, scene.model,
                                                scene.ledger, 3)
                      .size(),
                  one.failed)
            << one.what;
        // Judged once: a replaced revision leaves the ledger.
        EXPECT_EQ(scene.ledger.othersRevisions.contains(kRecord),
                  one.serverBytes == std::string("theirs"))
            << one.what;
    }
}

// A folder renamed here and put back: what was written below its other name is the last of what
// was written at its own paths.
TEST(Invariants, WorkInAFolderRenamedAndPutBackIsAtItsOwnPath) {
    // Uses a ledger on its own, with no scene.
    torture::ScenarioLedger ledger;
    ledger.Wrote("Top/C10/Plan.txt", "first");
    ledger.Wrote("Top/C10 away/Plan.txt", "edited away");
    // After the folder is renamed back, the write made under "Top/C10 away" is the last work at
    // Top/C10/Plan.txt, replacing "first".
    ledger.FolderRenamed("Top/C10 away", "Top/C10");
    // WorkAt returns null when no work is recorded at the path, which the second check relies on
    // for the old name.
    const torture::LocalWork* work = ledger.WorkAt("Top/C10/Plan.txt");
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->bytes, "edited away");
    EXPECT_EQ(ledger.WorkAt("Top/C10 away/Plan.txt"), nullptr);
    EXPECT_TRUE(ledger.changedHereSinceSync.contains("Top/C10/Plan.txt"));
}

}  // namespace
