/*
 * Makes the scenario's own changes in the destination folder and tells the ledger of each. Change
 * first collects candidates: held container folders that exist as directories, and files whose
 * records are clear of `avoid`. It then turns the kind into an add, an add in a new folder, an
 * edit, a deletion or a rename. Writes go to ledger.Wrote, and removals go through TakeAway, which
 * uses the held tree and the model to decide whether the program may delete the server record.
 * serial_ rises with each new document, and since every draw comes from the caller's
 * ScenarioRandom, the order of calls fixes the scenario.
 */
#include "torture/ScenarioLocal.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "synchost/LocalNames.h"
#include "tests/support/FileFixture.h"
#include "torture/Invariants.h"
#include "torture/ScenarioNames.h"

namespace torture {
namespace {

namespace fs = std::filesystem;

}  // namespace

// Keys are relative to `destination`, so destination/a/b.txt is keyed "a/b.txt", and the map keeps
// them sorted, which fixes the order Change picks from. Without an error_code, a failed walk
// throws.
std::map<std::string, std::string> FilesHere(const std::string& destination) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(destination)) {
        // is_regular_file follows links, so the is_symlink test is what keeps a link to a file
        // out; the host's own files are left out by name.
        if (entry.is_regular_file() && !entry.is_symlink() &&
            !synchost::IsHostFileName(entry.path().filename().string())) {
            files[entry.path().lexically_relative(destination).string()] =
                testsupport::FileBytes(entry.path().string());
        }
    }
    return files;
}

std::string ScenarioLocal::Absolute(const std::string& path) const {
    return path.empty() ? destination_ : destination_ + "/" + path;
}

std::string ScenarioLocal::FreeName(const std::string& folder, ScenarioRandom& random) const {
    for (;;) {
        // Extension draws before LocalFileName's own draws, since an argument is evaluated before
        // the call; each retry draws both again.
        const std::string name = LocalFileName(random, kinds_, Extension(random));
        std::error_code error;
        if (!fs::exists(fs::symlink_status(Absolute(folder) + "/" + name, error))) {
            return name;
        }
    }
}

std::string ScenarioLocal::Add(const std::string& folder, ScenarioRandom& random,
                               ScenarioLedger& ledger) {
    const std::string path = (folder.empty() ? "" : folder + "/") + FreeName(folder, random);
    const std::string bytes = DocumentBytes(random, "local", ++serial_);
    testsupport::WriteFileBytes(Absolute(path), bytes);
    ledger.Wrote(path, bytes);
    return path;
}

// The record's time is brought to the form baseTimes holds and then compared: "12:00:00.5Z"
// becomes "12:00:00.5000000", and "12:00:00" becomes "12:00:00.0000000". A fraction longer than
// seven digits is left as it is.
bool ScenarioLocal::IsLatest(const HeldTree& held, const std::string& path,
                             const fakeservice::FakeRecord& record) {
    // The host keeps update times as the filter orders them: seven decimals, no zone.
    std::string updated = record.dateLastUpdated;
    if (updated.ends_with('Z')) {
        updated.pop_back();
    }
    const std::size_t dot = updated.find('.');
    const std::size_t decimals = dot == std::string::npos ? 0 : updated.size() - dot - 1;
    if (dot == std::string::npos) {
        updated += '.';
    }
    if (decimals < 7) {
        updated.append(7 - decimals, '0');
    }
    const auto base = held.baseTimes.find(path);
    return base != held.baseTimes.end() && !base->second.empty() && base->second == updated;
}

// Adds to deletedHere the records this removal lets the program delete, then logs the removal. For
// a held item in a held folder, that is its record, if the record is still filed there and not
// beaten. With no held item, it is any non-container record in the folder whose document equals
// `bytes`. A held item whose folder is not held adds nothing.
void ScenarioLocal::TakeAway(const std::string& path, const std::string& bytes,
                             const HeldTree& held, const fakeservice::FakeModel& model,
                             ScenarioLedger& ledger) {
    const auto item = held.items.find(path);
    const HeldObject* folder = held.Folder(FolderOf(path));
    if (item != held.items.end() && folder != nullptr) {
        // A record changed on the server since the last pass began beats the deletion, unless
        // the host's copy is of its latest update (it listed the record after the change).
        const auto record = model.records.find(item->second);
        // Only outside a pass (inPass false) can a server change since the pass began win over the
        // deletion.
        const bool beaten =
            !ledger.inPass && ledger.changedOnServerSincePass.contains(item->second) &&
            !(record != model.records.end() && IsLatest(held, path, record->second));
        // The folder's kind picks the field compared: a classification folder checks the record's
        // classification, any other its container, so a record moved out of this folder is not
        // deleted.
        if (record != model.records.end() && !beaten &&
            (folder->isClassification ? record->second.classification : record->second.container) ==
                folder->uri) {
            ledger.deletedHere.insert(item->second);
        }
    } else if (item == held.items.end()) {
        // A copy the program holds but has not saved yet (a pass is running): the record whose
        // document it is (document bytes are unique; an empty copy is told by its name).
        for (const auto& [uri, record] : model.records) {
            const bool filed = folder == nullptr ||
                               (folder->isClassification ? record.classification == folder->uri
                                                         : record.container == folder->uri);
            // Empty documents all have equal bytes, so an empty file must also match its record's
            // local name.
            if (filed && !record.isContainer && DocumentOf(record) == bytes &&
                (!bytes.empty() || LocalNameOf(record) == NameOf(path))) {
                ledger.deletedHere.insert(uri);
                ledger.deletedUnheld.insert(uri);
            }
        }
    }
    ledger.removedInPass.insert(BytesHash(bytes));
    ledger.Removed(path, bytes);
}

void ScenarioLocal::Edit(const std::string& path, ScenarioRandom& random, ScenarioLedger& ledger) {
    // Half the time the old bytes stay and the new document is appended; either way the new tag
    // and serial make the result unlike any other document.
    std::string bytes = random.Chance(50) ? testsupport::FileBytes(Absolute(path)) : "";
    bytes += DocumentBytes(random, "local edit", ++serial_);
    testsupport::WriteFileBytes(Absolute(path), bytes);
    ledger.Wrote(path, bytes);
    ledger.story.push_back("here: edited " + path);
}

void ScenarioLocal::Delete(const std::string& path, const HeldTree& held,
                           const fakeservice::FakeModel& model, ScenarioLedger& ledger) {
    const std::string bytes = testsupport::FileBytes(Absolute(path));
    std::error_code error;
    fs::remove(Absolute(path), error);
    TakeAway(path, bytes, held, model, ledger);
    ledger.story.push_back("here: deleted " + path);
}

bool ScenarioLocal::EditKeepingSizeAndTime(const std::string& path, ScenarioLedger& ledger) {
    const std::string file = Absolute(path);
    struct stat before {};
    std::string bytes = testsupport::FileBytes(file);
    // The start of the file becomes a line of its own, which no other document holds.
    const std::string line = "same size, same time #" + std::to_string(++serial_) + "\n";
    // stat runs before the write, so `before` keeps the old times; a file that cannot be stat'ed,
    // or is shorter than the line, is left untouched.
    if (::stat(file.c_str(), &before) != 0 || bytes.size() < line.size()) {
        return false;
    }
    // Replacing line.size() bytes with as many keeps the size: a 100-byte file stays 100 bytes.
    bytes.replace(0, line.size(), line);
    testsupport::WriteFileBytes(file, bytes);
    // utimensat takes access time, then modification time; putting the old ones back leaves a
    // change that size and time alone cannot see.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW);
    ledger.Wrote(path, bytes);
    ledger.story.push_back("here: edited " + path + ", its size and modification time kept");
    return true;
}

bool ScenarioLocal::Change(Kind kind, const HeldTree& held, const fakeservice::FakeModel& model,
                           ScenarioRandom& random, ScenarioLedger& ledger,
                           const std::set<std::int64_t>& avoid) {
    // Folders of containers that exist here; files here clear of `avoid`.
    std::vector<std::string> folders;
    for (const auto& [path, object] : held.folders) {
        std::error_code error;
        if (!path.empty() && !object.isClassification && !avoid.contains(object.uri) &&
            fs::is_directory(Absolute(path), error)) {
            folders.push_back(path);
        }
    }
    // A file is clear of `avoid` when the record it is a copy of is: the one held at its path,
    // else (a copy not saved yet, after a kill) those that held its bytes.
    const auto clear = [&](const std::string& path, const std::string& bytes) {
        // A held path is judged by its own record alone; otherwise every record that held these
        // bytes must be clear, and bytes no record held count as clear.
        if (const auto item = held.items.find(path); item != held.items.end()) {
            return !avoid.contains(item->second);
        }
        const auto holders = ledger.heldBy.find(BytesHash(bytes));
        return holders == ledger.heldBy.end() ||
               std::none_of(holders->second.begin(), holders->second.end(),
                            [&](std::int64_t uri) { return avoid.contains(uri); });
    };
    std::vector<std::string> files;
    for (const auto& [path, bytes] : FilesHere(destination_)) {
        if (clear(path, bytes)) {
            files.push_back(path);
        }
    }
    switch (kind) {
        case Kind::LocalAdd:
            if (folders.empty()) {
                return false;
            }
            ledger.story.push_back("here: added " + Add(random.Pick(folders), random, ledger));
            return true;
        case Kind::LocalNewFolder: {
            if (folders.empty()) {
                return false;
            }
            const std::string parent = random.Pick(folders);
            std::string name = LocalFileName(random, kinds_, "");
            const std::string folder = parent + "/" + name;
            std::error_code error;
            // create_directory returns false when the name already exists, so a clash gives up
            // this change instead of adding into an existing folder.
            if (!fs::create_directory(Absolute(folder), error)) {
                return false;
            }
            ledger.story.push_back("here: added " + Add(folder, random, ledger) +
                                   " in a new folder");
            return true;
        }
        case Kind::LocalEdit: {
            if (!Has(kinds_, Kind::EditAgain)) {
                std::erase_if(
                    files, [&](const std::string& path) { return ledger.WorkAt(path) != nullptr; });
            }
            if (files.empty()) {
                return false;
            }
            const std::string path = random.Pick(files);
            // Chance is drawn only with KeepTime, as && stops early; when the file is too small,
            // the plain Edit runs instead.
            if (Has(kinds_, Kind::KeepTime) && random.Chance(40) &&
                EditKeepingSizeAndTime(path, ledger)) {
                return true;
            }
            Edit(path, random, ledger);
            return true;
        }
        case Kind::LocalDelete:
            if (files.empty()) {
                return false;
            }
            Delete(random.Pick(files), held, model, ledger);
            return true;
        case Kind::LocalRename: {
            if (files.empty()) {
                return false;
            }
            const std::string path = random.Pick(files);
            const std::string folder = FolderOf(path);
            const std::string renamed =
                (folder.empty() ? "" : folder + "/") + FreeName(folder, random);
            const std::string bytes = testsupport::FileBytes(Absolute(path));
            std::error_code error;
            fs::rename(Absolute(path), Absolute(renamed), error);
            if (error) {
                return false;
            }
            // The old path is taken away as a removal and the new one written, so the ledger sees
            // the rename as both.
            TakeAway(path, bytes, held, model, ledger);
            ledger.Wrote(renamed, bytes);
            ledger.story.push_back("here: renamed " + path + " to " + NameOf(renamed));
            return true;
        }
        default:
            return false;
    }
}

}  // namespace torture
