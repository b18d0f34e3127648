/*
 * Records a scenario's own changes so that the sync's result can be judged. Wrote and Removed
 * track local files in work, which only grows: entries are marked gone, never erased, so the
 * indices kept in written and names stay valid. TouchedHere and TouchedOnServer feed the change
 * sets used to tell conflicts. InStep and HeldAfterPass maintain syncedRecords, which Wrote reads
 * to set copyOf. The methods take no lock themselves.
 */
#include "torture/ScenarioLedger.h"

#include <optional>

#include "fakeservice/BodyHasher.h"
#include "torture/HeldTree.h"

namespace torture {

std::uint64_t BytesHash(std::string_view bytes) {
    return fakeservice::HashBody(bytes);
}

void ScenarioLedger::Wrote(const std::string& path, const std::string& bytes) {
    TouchedHere(path);
    removed.erase(path);
    std::size_t index = 0;
    // Finds the live entry at path. A gone entry at the same path is skipped, so a write after a
    // deletion appends a new entry with a new index.
    while (index < work.size() && (work[index].path != path || work[index].gone)) {
        ++index;
    }
    if (index == work.size()) {
        work.push_back({path, bytes});
        // index equals the old size, which is the new entry's index; the fourth entry written gets
        // "l3".
        names[FolderOf(path)][NameOf(path)].insert("l" + std::to_string(index));
    }
    work[index].bytes = bytes;
    const auto synced = syncedRecords.find(path);
    // Recomputed on every write from the path's current synced record, so an edit after the sync
    // link was dropped clears copyOf.
    work[index].copyOf =
        synced == syncedRecords.end() ? std::nullopt : std::optional<std::int64_t>(synced->second);
    // Every version is kept, so an older hash still maps to this index after later edits.
    written[BytesHash(bytes)].insert(index);
}

void ScenarioLedger::Removed(const std::string& path, const std::string& bytes) {
    TouchedHere(path);
    removed.insert(path);
    ++removals[path];
    // A deleted path is no longer in step with any record.
    syncedRecords.erase(path);
    for (LocalWork& file : work) {
        // Bytes are unique: a file that held the work's last bytes was its copy, which the
        // sync may have moved to another folder with its record.
        if (file.path == path || (!bytes.empty() && file.bytes == bytes)) {
            file.gone = true;
        }
    }
}

void ScenarioLedger::TouchedHere(const std::string& path) {
    touchedHere.insert(path);
    touchedHereInPass.insert(path);
    changedHereSinceSync.insert(path);
}

void ScenarioLedger::TouchedOnServer(std::int64_t uri) {
    touchedOnServer.insert(uri);
    touchedOnServerInPass.insert(uri);
    changedOnServerSinceSync.insert(uri);
    changedOnServerSincePass.insert(uri);
    retitleTaken.erase(uri);
    deletionsDue.erase(uri);
    if (!inPass) {
        deletedHere.erase(uri);
    }
}

void ScenarioLedger::NoteMade(std::int64_t uri, std::uint64_t hash) {
    // The first sighting wins: later calls for the same record change nothing, and records the
    // scenario made are never counted as the program's.
    if (madeOnServer.contains(uri) || madeByProgram.contains(uri)) {
        return;
    }
    madeByProgram[uri] = hash;
    // A record made from the bytes of a file deleted in this pass counts as deleted here, so the
    // program may remove it.
    if (removedInPass.contains(hash)) {
        deletedHere.insert(uri);
    }
}

void ScenarioLedger::RevisedByOthers(std::int64_t uri, const std::string& bytes) {
    // Overwrites any earlier entry, so only the latest revision by others is kept per record.
    othersRevisions[uri] = {BytesHash(bytes), pass, inPass};
}

void ScenarioLedger::InStep(const std::string& path, std::int64_t uri, std::uint64_t hash) {
    changedHereSinceSync.erase(path);
    syncedBytes[path] = hash;
    syncedRecords[path] = uri;
    changedOnServerSinceSync.erase(uri);
    everInStep.insert(uri);
}

void ScenarioLedger::HeldAfterPass(const std::map<std::string, std::int64_t>& items) {
    // Drops each path held as a different record or not held at all; a.txt in step with 7 but held
    // as 9 is erased.
    std::erase_if(syncedRecords, [&](const auto& synced) {
        const auto item = items.find(synced.first);
        return item == items.end() || item->second != synced.second;
    });
}

const LocalWork* ScenarioLedger::WorkAt(const std::string& path) const {
    for (const LocalWork& file : work) {
        // Returns a pointer into work, which is invalidated when Wrote appends.
        if (file.path == path && !file.gone) {
            return &file;
        }
    }
    return nullptr;
}

void ScenarioLedger::FolderRenamed(const std::string& from, const std::string& to) {
    const std::string prefix = from + "/";
    const auto moved = [&](const std::string& path) -> std::optional<std::string> {
        if (!path.starts_with(prefix)) {
            return std::nullopt;
        }
        return to + "/" + path.substr(prefix.size());
    };
    for (LocalWork& file : work) {
        const auto path = moved(file.path);
        if (!path || file.gone) {
            continue;
        }
        // Written over there, it is the last of what was written at its path here.
        for (LocalWork& older : work) {
            // Any entry already at the new path is marked gone before the moved file takes that
            // path, so one live entry per path remains.
            older.gone = older.gone || older.path == *path;
        }
        file.path = *path;
    }
    // The same prefix rewrite is applied to these path sets. With from "A" and to "B", "A/x.txt"
    // becomes "B/x.txt", while "AB/y" is kept because the prefix is "A/".
    for (std::set<std::string>* paths :
         {&touchedHere, &touchedHereInPass, &changedHereSinceSync, &removed}) {
        std::set<std::string> renamed;
        for (const std::string& path : *paths) {
            renamed.insert(moved(path).value_or(path));
        }
        *paths = std::move(renamed);
    }
}

}  // namespace torture
