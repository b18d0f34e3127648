/*
 * Plays out an `rm -rf` of one folder over a pass. Begin lists the folder depth first into
 * entries_, each folder after what it holds and the top folder last. Step works through that list
 * from next_, moving files aside and removing folders. PutBack finishes the list, notes what the
 * program placed meanwhile and restores everything. begun_ allows one removal at a time.
 */
#include "torture/ScenarioRemovalUnderWay.h"

#include <algorithm>
#include <filesystem>

namespace torture {
namespace {

namespace fs = std::filesystem;

std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

}  // namespace

void ScenarioRemovalUnderWay::List(const std::string& path) {
    std::error_code error;
    std::vector<fs::directory_entry> found;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(destination_) / path, error)) {
        found.push_back(entry);
    }
    // directory_entry compares by path, so names go in byte order, and that fixes the removal
    // order.
    std::sort(found.begin(), found.end());
    for (const fs::directory_entry& entry : found) {
        const std::string inner = Join(path, entry.path().filename().string());
        // A link to a folder is listed as a file, so it is moved aside rather than walked into.
        if (entry.is_directory(error) && !entry.is_symlink(error)) {
            List(inner);
        } else {
            entries_.push_back({inner, false});
        }
    }
    entries_.push_back({path, true});
}

bool ScenarioRemovalUnderWay::Begin(const std::string& path, bool programFilesLast) {
    if (begun_) {
        return false;
    }
    begun_ = true;
    path_ = path;
    entries_.clear();
    next_ = 0;
    List(path);
    if (programFilesLast) {
        // Before the top folder's own removal, the last entry.
        std::stable_partition(entries_.begin(), entries_.end() - 1, [&](const Entry& entry) {
            return entry.folder ||
                   !fs::path(entry.path).filename().string().starts_with(".kivo-sync-host");
        });
    }
    return true;
}

void ScenarioRemovalUnderWay::Step(std::size_t count) {
    std::error_code error;
    // next_ moves on even when a removal fails.
    for (; count > 0 && next_ < entries_.size(); --count, ++next_) {
        const Entry& entry = entries_[next_];
        const fs::path here = fs::path(destination_) / entry.path;
        if (entry.folder) {
            fs::remove(here, error);  // as rmdir: fails where something was placed meanwhile
            continue;
        }
        const fs::path there = fs::path(aside_) / entry.path;
        fs::create_directories(there.parent_path(), error);
        fs::rename(here, there, error);
    }
}

std::optional<ScenarioRemovalUnderWay::Outcome> ScenarioRemovalUnderWay::PutBack() {
    if (!begun_) {
        return std::nullopt;
    }
    Step(entries_.size());
    Outcome outcome{path_, {}};
    std::error_code error;
    const fs::path top = fs::path(destination_) / path_;
    // With every listed file aside, a file still under the top folder is counted as placed.
    for (auto it = fs::recursive_directory_iterator(top, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_directory(error)) {
            outcome.placed.push_back(fs::relative(it->path(), destination_, error).string());
        }
    }
    for (const Entry& entry : entries_) {
        const fs::path here = fs::path(destination_) / entry.path;
        if (entry.folder) {
            fs::create_directories(here, error);
            continue;
        }
        const fs::path there = fs::path(aside_) / entry.path;
        if (fs::exists(fs::symlink_status(there, error))) {
            fs::create_directories(here.parent_path(), error);
            // Renaming back replaces a file the program placed at the same name.
            fs::rename(there, here, error);
        }
    }
    fs::remove_all(aside_, error);
    // Reset so that a later Begin can start a new removal.
    begun_ = false;
    entries_.clear();
    return outcome;
}

}  // namespace torture
