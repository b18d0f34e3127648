/*
 * Makes the aimed local changes before a pass and later checks what they must leave intact.
 * BeforePass forks three random sources in a fixed order, one for each change, then reads the held
 * tree. From it the change may add a symbolic link to a file outside, set a mode on an untouched
 * copy while revising its record, or edit a copy on both sides. AddLink and SetMode record what
 * they did in outsideFiles_, links_ and modes_. CheckOutside and CheckModes compare against those
 * records, and RemoveLinks clears the links and the list of them.
 */
#include "torture/ScenarioAimed.h"

#include <sys/stat.h>

#include <filesystem>

#include "fakeservice/FakeServiceCheckoutRule.h"
#include "tests/support/FileFixture.h"
#include "torture/ScenarioNames.h"

namespace torture {
namespace {

namespace fs = std::filesystem;

// The serials of the bytes of aimed changes: apart from the other changes'.
constexpr int kAimedSerial = 2000000;
// The modes a copy here may be given; none is what a new file gets.
constexpr unsigned kModes[] = {0600, 0640, 0660, 0755};

// The mode of the file at `path` without following a link; 0 when there is none.
unsigned ModeOf(const std::string& path) {
    // lstat does not follow a link, so a path that is now a link, a folder or gone reads 0. The
    // 07777 mask drops the file type bits: a st_mode of 0100640 gives 0640.
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) ? status.st_mode & 07777
                                                                          : 0;
}

// How often the scenario deleted the file at `path` here.
int RemovalsOf(const ScenarioLedger& ledger, const std::string& path) {
    // A path never deleted counts as 0 removals, so a mode set before any deletion compares 0 with
    // 0.
    const auto found = ledger.removals.find(path);
    return found == ledger.removals.end() ? 0 : found->second;
}

// Four octal digits with leading zeros, so 0640 prints as "0640"; a mode masked to 07777 never
// needs more than four of the eight bytes.
std::string Octal(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
}

}  // namespace

std::vector<std::pair<std::string, std::int64_t>> ScenarioAimed::Copies(
    const HeldTree& held, const fakeservice::FakeModel& model, const ScenarioLedger& ledger) const {
    std::vector<std::pair<std::string, std::int64_t>> copies;
    // A copy qualifies only if its record exists, is a document and not a container, is untouched
    // on the server, and is not checked out to another user. Its path here must also be untouched,
    // never removed, and a regular file rather than a link. This keeps the expected outcome of a
    // mode or an edit unambiguous.
    for (const auto& [path, uri] : held.items) {
        const auto record = model.records.find(uri);
        std::error_code error;
        if (record != model.records.end() && !record->second.isContainer &&
            record->second.document && !ledger.touchedHere.contains(path) &&
            !ledger.removed.contains(path) && !ledger.touchedOnServer.contains(uri) &&
            !fakeservice::IsCheckedOutToAnotherUser(model, record->second) &&
            fs::is_regular_file(fs::symlink_status(destination_ + "/" + path, error))) {
            copies.emplace_back(path, uri);
        }
    }
    return copies;
}

void ScenarioAimed::BeforePass(fakeservice::FakeModel& model, ScenarioRandom& random,
                               ScenarioLocal& local, ScenarioServer& server, ScenarioLedger& ledger,
                               std::set<std::string>& reached) {
    // All three forks are taken before the tree is read and before any early return, so the parent
    // source advances the same way on every pass.
    ScenarioRandom links = random.Fork();
    ScenarioRandom modes = random.Fork();
    ScenarioRandom both = random.Fork();
    const HeldTree held = ReadHeldTree(destination_);
    if (!held.read) {
        return;
    }
    // Each kind's chance is drawn only when the kind is enabled, and always from its own fork. A
    // failed change is not counted as reached.
    if (Has(kinds_, Kind::LocalLink) && links.Chance(30) && AddLink(held, links, ledger)) {
        reached.insert(std::string(KindName(Kind::LocalLink)));
    }
    if (Has(kinds_, Kind::Modes) && modes.Chance(40) &&
        SetMode(held, model, modes, server, ledger)) {
        reached.insert(std::string(KindName(Kind::Modes)));
        // SetMode has just set this flag for the path it chose.
        if (modeInFolderAway_) {
            reached.insert("modes-in-folder-away");
        }
    }
    if (Has(kinds_, Kind::BothSides) && both.Chance(30) &&
        BothSides(held, model, both, local, server, ledger)) {
        reached.insert(std::string(KindName(Kind::BothSides)));
    }
}

bool ScenarioAimed::AddLink(const HeldTree& held, ScenarioRandom& random, ScenarioLedger& ledger) {
    std::vector<std::string> folders;
    for (const auto& [path, object] : held.folders) {
        std::error_code error;
        // Classification folders and folders absent here as directories are never given a link.
        if (!object.isClassification && fs::is_directory(destination_ + "/" + path, error)) {
            folders.push_back(path);
        }
    }
    if (folders.empty()) {
        return false;
    }
    const std::string folder = random.Pick(folders);
    const std::string name = LocalFileName(random, kinds_, Extension(random));
    // The root is the empty folder path, so the name stands alone there.
    const std::string path = folder.empty() ? name : folder + "/" + name;
    // serial_ grows even if the link is later refused, so each target name is new: the third
    // attempt makes outside/3.txt.
    const std::string target = outside_ + "/" + std::to_string(++serial_) + ".txt";
    std::error_code error;
    fs::create_directories(outside_, error);
    // Any entry already at the path, a dangling link included, stops the change before the target
    // is written.
    if (fs::exists(fs::symlink_status(destination_ + "/" + path, error))) {
        return false;
    }
    // Offsetting the serial by kAimedSerial keeps these bytes apart from those of the other
    // changes.
    const std::string bytes = DocumentBytes(random, "outside", kAimedSerial + serial_);
    testsupport::WriteFileBytes(target, bytes);
    ::chmod(target.c_str(), 0640);
    fs::create_symlink(target, destination_ + "/" + path, error);
    if (error) {
        return false;
    }
    // The target is recorded only once the link exists; CheckOutside then expects exactly these
    // bytes and mode 0640.
    outsideFiles_[target] = {bytes, 0640};
    links_.push_back(path);
    ledger.story.push_back("here: a link " + path + " to a file outside");
    return true;
}

bool ScenarioAimed::SetMode(const HeldTree& held, fakeservice::FakeModel& model,
                            ScenarioRandom& random, ScenarioServer& server,
                            ScenarioLedger& ledger) {
    const auto copies = Copies(held, model, ledger);
    if (copies.empty()) {
        return false;
    }
    const auto [path, uri] = random.Pick(copies);
    const unsigned mode = random.Pick(std::vector<unsigned>(std::begin(kModes), std::end(kModes)));
    // If chmod fails, nothing is recorded and no server revision is made.
    if (::chmod((destination_ + "/" + path).c_str(), mode) != 0) {
        return false;
    }
    modeInFolderAway_ = InFolderAway(path, held, ledger);
    // The removal count at this moment lets CheckModes tell whether the user deleted the file
    // afterwards.
    modes_[path] = {uri, mode, RemovalsOf(ledger, path), modeInFolderAway_};
    ledger.story.push_back("here: mode " + Octal(mode) + " set on " + path +
                           ", its record revised on the server");
    // The next pass refreshes the copy.
    server.StepClock(model, random);
    // The mode is recorded even when Revise returns false; that return only decides whether the
    // kind counts as reached.
    return server.Revise(model, random, ledger, uri, false);
}

bool ScenarioAimed::BothSides(const HeldTree& held, fakeservice::FakeModel& model,
                              ScenarioRandom& random, ScenarioLocal& local, ScenarioServer& server,
                              ScenarioLedger& ledger) {
    const auto copies = Copies(held, model, ledger);
    if (copies.empty()) {
        return false;
    }
    const auto [path, uri] = random.Pick(copies);
    ledger.story.push_back("both sides: " + path + " edited here and revised on the server");
    // Copies picked a path untouched on both sides, so this edit and the revision below make the
    // only changes, giving a clean conflict.
    local.Edit(path, random, ledger);
    server.StepClock(model, random);
    return server.Revise(model, random, ledger, uri, false);
}

void ScenarioAimed::RemoveLinks(ScenarioLedger& ledger) {
    // Only entries that are still links are removed; a path that became a file is left alone. The
    // list is cleared either way.
    for (const std::string& path : links_) {
        std::error_code error;
        if (fs::is_symlink(fs::symlink_status(destination_ + "/" + path, error))) {
            fs::remove(destination_ + "/" + path, error);
            ledger.story.push_back("here: the link " + path + " taken away");
        }
    }
    links_.clear();
}

std::vector<Violation> ScenarioAimed::CheckOutside() const {
    std::vector<Violation> violations;
    for (const auto& [path, file] : outsideFiles_) {
        std::error_code error;
        // A target replaced by a link, or changed in its bytes or its mode, counts as work lost.
        const bool same = fs::is_regular_file(fs::symlink_status(path, error)) &&
                          testsupport::FileBytes(path) == file.bytes && ModeOf(path) == file.mode;
        if (!same) {
            violations.push_back({Invariant::NoWorkLost,
                                  "the file " + path.substr(path.rfind('/') + 1) +
                                      " outside the destination, which a link here pointed at, "
                                      "changed (bytes or mode)"});
        }
    }
    return violations;
}

std::vector<Violation> ScenarioAimed::CheckModes(const HeldTree& held,
                                                 const ScenarioLedger& ledger) const {
    std::vector<Violation> violations;
    for (const auto& [path, set] : modes_) {
        const auto item = held.items.find(path);
        const unsigned mode = ModeOf(destination_ + "/" + path);
        // A copy deleted here may come back as a new file, also when it was written again
        // since: the mode was set on a file the user deleted. A copy in a folder moved out of
        // the synced tree since the last clean pass may be removed by the program (a removal a
        // kill cut short is finished next run without asking again, the folder back or not)
        // and downloaded anew: a new file.
        if (item != held.items.end() && item->second == set.uri && mode != 0 && !set.inFolderAway &&
            RemovalsOf(ledger, path) == set.removals && mode != set.mode) {
            violations.push_back({Invariant::NoWorkLost, "\"" + path + "\" has mode " +
                                                             Octal(mode) + ", set to " +
                                                             Octal(set.mode) + " here"});
        }
    }
    return violations;
}

}  // namespace torture
