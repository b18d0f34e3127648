/*
 * Takes one folder of the destination away and later puts it back. TakeAway renames it either into
 * the aside folder under its own final name or to another name within the destination, and records
 * where it went. PutBack renames it home, or, when something now stands at its old path, merges it
 * in with MergeInto, its own entries replacing files there. Only one folder can be away at a time:
 * path_ marks it, and TakeAway refuses while it is set.
 */
#include "torture/ScenarioFolderAside.h"

#include <filesystem>

namespace torture {
namespace {

namespace fs = std::filesystem;

// Moves what `from` holds into `to`, entry by entry: a name `to` lacks is renamed in, a folder
// both hold is merged, a file `to` holds too gives way to `from`'s. `from` goes.
void MergeInto(const fs::path& from, const fs::path& to) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(from, error)) {
        const fs::path target = to / entry.path().filename();
        // symlink_status does not follow links, so a link standing at the target is removed and
        // replaced rather than merged into.
        const fs::file_status there = fs::symlink_status(target, error);
        if (fs::is_directory(there) && entry.is_directory(error)) {
            MergeInto(entry.path(), target);
            continue;
        }
        if (fs::exists(there)) {
            fs::remove_all(target, error);
        }
        fs::rename(entry.path(), target, error);
    }
    fs::remove_all(from, error);
}

}  // namespace

bool ScenarioFolderAside::TakeAway(const std::string& path,
                                   const std::optional<std::string>& renamed) {
    if (path_) {
        return false;
    }
    std::error_code error;
    fs::create_directories(aside_, error);
    movedTo_ =
        renamed ? destination_ + "/" + *renamed : aside_ + "/" + fs::path(path).filename().string();
    // Refuses rather than overwrite what already sits at the chosen spot, such as an earlier
    // folder of the same final name moved aside.
    if (fs::exists(fs::symlink_status(movedTo_, error))) {
        return false;
    }
    fs::rename(destination_ + "/" + path, movedTo_, error);
    if (error) {
        return false;
    }
    path_ = path;
    renamed_ = renamed;
    return true;
}

std::optional<std::string> ScenarioFolderAside::PutBack() {
    if (!path_) {
        return std::nullopt;
    }
    const std::string home = destination_ + "/" + *path_;
    std::error_code error;
    if (fs::exists(fs::symlink_status(home, error))) {
        MergeInto(movedTo_, home);
    } else {
        fs::rename(movedTo_, home, error);
    }
    // A moved-from optional still holds a value, so the reset is needed for Away() to read false
    // afterwards.
    std::optional<std::string> path = std::move(path_);
    path_.reset();
    renamed_.reset();
    return path;
}

}  // namespace torture
