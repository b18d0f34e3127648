/*
 * Acts as a second machine syncing the same server into its own destination; it changes copies
 * there and judges that machine's passes. Change edits, adds or deletes only copies in step with
 * the server as last synced. BeforePass snapshots the model, held tree and files, and AfterPass,
 * which needs that snapshot, credits each server change since then to the second host's pass,
 * records it in the ledger, checks its removals and resets synced_. deleted_ keeps records whose
 * copies were deleted here until the server loses them or a copy returns. CheckConverged compares
 * the final state with the server's.
 */
#include "torture/ScenarioSecondHost.h"

#include <algorithm>
#include <filesystem>

#include "fakeservice/FakeServiceCheckoutRule.h"
#include "tests/support/FileFixture.h"
#include "torture/ScenarioLocal.h"
#include "torture/ScenarioNames.h"
#include "torture/ScenarioServer.h"

namespace torture {
namespace {

namespace fs = std::filesystem;

// The serials of the second machine's bytes: apart from the others'.
constexpr int kSecondHostSerial = 5000000;

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

}  // namespace

// What AfterPass compares per record: the hash of its bytes, its update time, its container and
// its classification.
std::map<std::int64_t, ScenarioSecondHost::Seen> ScenarioSecondHost::SeenOf(
    const fakeservice::FakeModel& model) {
    std::map<std::int64_t, Seen> seen;
    for (const auto& [uri, record] : model.records) {
        seen[uri] = {BytesHash(DocumentOf(record)), record.dateLastUpdated, record.container,
                     record.classification};
    }
    return seen;
}

std::map<std::string, std::string> ScenarioSecondHost::Files() const {
    return FilesHere(destination_);
}

std::vector<std::string> ScenarioSecondHost::CopiesInStep(
    const HeldTree& held, const fakeservice::FakeModel& model,
    const std::set<std::int64_t>& avoid) const {
    const std::map<std::string, std::string> files = Files();
    std::vector<std::string> copies;
    for (const auto& [path, uri] : held.items) {
        const auto record = model.records.find(uri);
        const auto file = files.find(path);
        const auto synced = synced_.find(uri);
        // A copy is in step when its bytes equal the record's document and the record's Seen is
        // unchanged since this host's last pass, so a change here never races an unseen server
        // change. Containers, avoided records and records checked out to another user are left
        // out.
        if (record != model.records.end() && file != files.end() && !avoid.contains(uri) &&
            !record->second.isContainer && file->second == DocumentOf(record->second) &&
            synced != synced_.end() && SeenOf(model).at(uri) == synced->second &&
            !fakeservice::IsCheckedOutToAnotherUser(model, record->second)) {
            copies.push_back(path);
        }
    }
    return copies;
}

std::vector<std::string> ScenarioSecondHost::Folders(const HeldTree& held,
                                                     const std::set<std::int64_t>& avoid) const {
    std::vector<std::string> folders;
    for (const auto& [path, object] : held.folders) {
        std::error_code error;
        if (!path.empty() && !object.isClassification && !avoid.contains(object.uri) &&
            fs::is_directory(fs::symlink_status(Absolute(path), error))) {
            folders.push_back(path);
        }
    }
    return folders;
}

void ScenarioSecondHost::Change(const fakeservice::FakeModel& model, ScenarioRandom& random,
                                ScenarioLedger& ledger, const std::set<std::int64_t>& avoid) {
    const HeldTree held = ReadHeldTree(destination_);
    // An unreadable state makes no change this time.
    if (!held.read) {
        return;
    }
    std::vector<std::string> copies = CopiesInStep(held, model, avoid);
    const std::vector<std::string> folders = Folders(held, avoid);
    // One or two changes: `what` 0 adds, 1 edits and 2 deletes. A 0 with no folders falls through
    // to a deletion when a copy is left.
    for (auto count = random.Between(1, 2); count > 0; --count) {
        const auto what = random.Below(3);
        if (what == 0 && !folders.empty()) {
            Add(random.Pick(folders), random, ledger);
            continue;
        }
        if (copies.empty()) {
            continue;
        }
        const std::size_t at = static_cast<std::size_t>(random.Below(copies.size()));
        if (what == 1) {
            Edit(copies[at], random, ledger);
        } else {
            Delete(copies[at], held.items.at(copies[at]), ledger);
        }
        // The copy just changed is dropped, so the next change picks another.
        copies.erase(copies.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

void ScenarioSecondHost::Add(const std::string& folder, ScenarioRandom& random,
                             ScenarioLedger& ledger) {
    std::string path;
    // path.empty() forces the first draw; folder is never empty here, since Folders skips the
    // destination itself.
    for (std::error_code error;
         path.empty() || fs::exists(fs::symlink_status(Absolute(path), error));) {
        path = folder + "/" + LocalFileName(random, kinds_, Extension(random));
    }
    // The offset keeps these tags apart from this side's: the first is "second host #5000001".
    const std::string bytes = DocumentBytes(random, "second host", kSecondHostSerial + ++serial_);
    testsupport::WriteFileBytes(Absolute(path), bytes);
    // kSecondHostPrefix keeps the second host's paths apart from this side's in the ledger.
    ledger.Wrote(kSecondHostPrefix + path, bytes);
    ledger.story.push_back("second host: added " + path);
}

void ScenarioSecondHost::Edit(const std::string& path, ScenarioRandom& random,
                              ScenarioLedger& ledger) {
    const std::string bytes =
        DocumentBytes(random, "second host edit", kSecondHostSerial + ++serial_);
    testsupport::WriteFileBytes(Absolute(path), bytes);
    ledger.Wrote(kSecondHostPrefix + path, bytes);
    ledger.story.push_back("second host: edited " + path);
}

void ScenarioSecondHost::Delete(const std::string& path, std::int64_t uri, ScenarioLedger& ledger) {
    const std::string bytes = testsupport::FileBytes(Absolute(path));
    std::error_code error;
    fs::remove(Absolute(path), error);
    // Marks the record as one the second host asked to delete, so its loss on the server is no
    // violation.
    deleted_.insert(uri);
    ledger.Removed(kSecondHostPrefix + path, bytes);
    ledger.story.push_back("second host: deleted " + path);
}

void ScenarioSecondHost::BeforePass(const fakeservice::FakeModel& model) {
    before_ = SeenOf(model);
    heldBefore_ = ReadHeldTree(destination_);
    filesBefore_ = Files();
}

std::vector<Violation> ScenarioSecondHost::AfterPass(int pass, const fakeservice::FakeModel& model,
                                                     const PassReport& report,
                                                     ScenarioLedger& ledger) {
    std::vector<Violation> violations;
    const std::string which = "the second host's pass " + std::to_string(pass);
    // A hang, a signal, exit code 2, or sanitizer output in the error text counts as a program
    // failure.
    if (report.hung || report.signal != 0 || report.exitCode == 2 ||
        report.err.find("Sanitizer") != std::string::npos ||
        report.err.find("runtime error:") != std::string::npos) {
        violations.push_back({Invariant::Program, which + " failed as a program (exit " +
                                                      std::to_string(report.exitCode) +
                                                      ", signal " + std::to_string(report.signal) +
                                                      ")"});
    }
    const std::map<std::int64_t, Seen> now = SeenOf(model);
    // Only that pass ran: what changed on the server, it did.
    for (const auto& [uri, seen] : before_) {
        const auto after = now.find(uri);
        if (after == now.end()) {
            if (!deleted_.contains(uri)) {
                const auto described = ledger.described.find(uri);
                violations.push_back(
                    {Invariant::DeletionsOnProof,
                     which + " deleted the record " +
                         (described == ledger.described.end() ? std::to_string(uri)
                                                              : described->second) +
                         " on the server, but its copy there was not deleted"});
            }
            // Recorded even when it was a violation.
            ledger.deletedOnServer.insert(uri);
            ledger.TouchedOnServer(uri);
        } else if (after->second.hash != seen.hash) {
            ledger.TouchedOnServer(uri);
            ledger.editedOnServer.insert(uri);
            ledger.RevisedByOthers(uri, DocumentOf(model.records.at(uri)));
        } else if (!(after->second == seen)) {
            ledger.TouchedOnServer(uri);
        }
    }
    for (const auto& [uri, seen] : now) {
        // A record new since BeforePass was made by this pass.
        if (!before_.contains(uri)) {
            ledger.TouchedOnServer(uri);
        }
    }
    CheckRemovals(pass, model, violations);
    // A deletion not sent yet stays; one whose copy came back there is undone.
    const HeldTree held = ReadHeldTree(destination_);
    const std::map<std::string, std::string> files = Files();
    // An entry stays while its record is on the server with no file at its held paths; it goes
    // once the record is gone or a file is back at one of them.
    std::erase_if(deleted_, [&](std::int64_t uri) {
        const std::vector<std::string> paths = held.PathsOf(uri);
        return !model.records.contains(uri) ||
               std::any_of(paths.begin(), paths.end(),
                           [&](const std::string& path) { return files.contains(path); });
    });
    // Change measures the next copies against this state.
    synced_ = now;
    last_ = report;
    return violations;
}

namespace {

// True when the container of the held folder at `path` is no longer in the folder's held parent:
// moved on the server, its copies go from this old place (the folder may stay held there while a
// change in it is not sent).
bool MovedAway(const HeldTree& held, const std::string& path, const HeldObject& folder,
               const fakeservice::FakeModel& model) {
    // The top folder, a classification folder, or a container the server no longer holds never
    // counts as moved.
    const HeldObject* parent = path.empty() ? nullptr : held.Folder(FolderOf(path));
    const auto container = model.records.find(folder.uri);
    if (parent == nullptr || folder.isClassification || container == model.records.end()) {
        return false;
    }
    // Under a classification folder the container must be at top level (container 0) with that
    // classification; under a container folder its container must be that folder.
    return parent->isClassification
               ? container->second.container != 0 || container->second.classification != parent->uri
               : container->second.container != parent->uri;
}

}  // namespace

// A copy removed there by the pass was of a record the server no longer holds in its folder.
void ScenarioSecondHost::CheckRemovals(int pass, const fakeservice::FakeModel& model,
                                       std::vector<Violation>& violations) const {
    const std::map<std::string, std::string> files = Files();
    const HeldTree heldAfter = ReadHeldTree(destination_);
    // A violation needs a file that stood before the pass and is gone now, under the same held
    // folder, with its record still filed there; every other case is skipped.
    for (const auto& [path, uri] : heldBefore_.items) {
        const HeldObject* folder = heldBefore_.Folder(FolderOf(path));
        const HeldObject* folderAfter = heldAfter.Folder(FolderOf(path));
        const auto record = model.records.find(uri);
        // A folder whose container moved goes from its old place with its copies.
        if (!filesBefore_.contains(path) || files.contains(path) || folder == nullptr ||
            folderAfter == nullptr || folderAfter->uri != folder->uri ||
            MovedAway(heldBefore_, FolderOf(path), *folder, model) ||
            record == model.records.end() ||
            (folder->isClassification ? record->second.classification : record->second.container) !=
                folder->uri) {
            continue;
        }
        violations.push_back({Invariant::DeletionsOnProof,
                              "the second host's pass " + std::to_string(pass) + " removed " +
                                  Quoted(path) + " there while the server held " +
                                  Describe(model, uri) + " in its folder"});
    }
}

std::vector<Violation> ScenarioSecondHost::CheckConverged(
    const fakeservice::FakeModel& model) const {
    std::vector<Violation> violations;
    const HeldTree held = ReadHeldTree(destination_);
    // An unreadable state ends the check with that one violation.
    if (!held.read) {
        violations.push_back({Invariant::Program,
                              "the second host's state does not read at the end: " + held.error});
        return violations;
    }
    const std::map<std::string, std::string> files = Files();
    // Paths in conflicts or kept are excused from both checks below.
    std::set<std::string> conflicts = last_.conflicts;
    conflicts.insert(last_.kept.begin(), last_.kept.end());
    // The files of a folder kept as the server lists none are kept with it.
    for (const std::string& folder : last_.keptFolders) {
        for (const auto& [path, bytes] : files) {
            // The "/" keeps folder "a" from excusing "ab/x".
            if (path.starts_with(folder + "/")) {
                conflicts.insert(path);
            }
        }
    }
    // Each server document needs a held path with its bytes, or an excused one.
    for (const std::int64_t uri : TreeOf(model).documents) {
        const std::vector<std::string> paths = held.PathsOf(uri);
        const bool copied = std::any_of(paths.begin(), paths.end(), [&](const std::string& path) {
            const auto file = files.find(path);
            return conflicts.contains(path) ||
                   (file != files.end() && file->second == DocumentOf(model.records.at(uri)));
        });
        if (!copied) {
            violations.push_back(
                {Invariant::Converged,
                 "the second host has no copy of " + Describe(model, uri) + " with its bytes"});
        }
    }
    for (const auto& [path, bytes] : files) {
        const auto item = held.items.find(path);
        // Every other file must be held, with a record the server still has.
        if (!conflicts.contains(path) &&
            (item == held.items.end() || !model.records.contains(item->second))) {
            violations.push_back({Invariant::Converged,
                                  "the second host's " + Quoted(path) + " is not on the server"});
        }
    }
    return violations;
}

}  // namespace torture
