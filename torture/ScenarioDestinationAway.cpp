/*
 * Takes a destination folder away for a pass and later restores it. TakeAway moves each entry into
 * the aside folder, removes the emptied destination, and can make an empty folder at its path
 * again. PutBack clears whatever was placed there meanwhile, keeping the names, and moves the
 * aside entries home. The away_ flag links the two, so PutBack acts only after a TakeAway that
 * succeeded.
 */
#include "torture/ScenarioDestinationAway.h"

#include <filesystem>

namespace torture {
namespace {

namespace fs = std::filesystem;

}  // namespace

bool ScenarioDestinationAway::MoveEntries(const std::string& from, const std::string& to) {
    std::error_code error;
    std::vector<fs::path> entries;
    // Entries are gathered before any rename so that moving them does not disturb the iteration; a
    // folder that cannot be opened leaves the list empty and the error set.
    for (const fs::directory_entry& entry : fs::directory_iterator(from, error)) {
        entries.push_back(entry.path());
    }
    bool moved = !error;
    for (const fs::path& entry : entries) {
        fs::rename(entry, fs::path(to) / entry.filename(), error);
        // One failed rename marks the whole move failed, but the remaining entries are still
        // tried.
        moved = moved && !error;
    }
    return moved;
}

bool ScenarioDestinationAway::TakeAway(bool makeAgain) {
    std::error_code error;
    if (away_ || fs::exists(aside_, error)) {
        return false;
    }
    fs::create_directories(aside_, error);
    // On failure, the entries already moved go back and the aside folder is removed, which leaves
    // the destination as it was.
    if (!MoveEntries(destination_, aside_) || !fs::remove(destination_, error)) {
        MoveEntries(aside_, destination_);
        fs::remove(aside_, error);
        return false;
    }
    if (makeAgain) {
        fs::create_directory(destination_, error);
    }
    away_ = true;
    return true;
}

std::optional<std::vector<std::string>> ScenarioDestinationAway::PutBack() {
    if (!away_) {
        return std::nullopt;
    }
    std::vector<std::string> placed;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(destination_, error)) {
        placed.push_back(entry.path().filename().string());
    }
    for (const std::string& name : placed) {
        fs::remove_all(fs::path(destination_) / name, error);
    }
    fs::create_directories(destination_, error);
    MoveEntries(aside_, destination_);
    fs::remove_all(aside_, error);
    away_ = false;
    return placed;
}

}  // namespace torture
