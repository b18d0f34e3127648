#include "torture/ScenarioDestinationSwap.h"

#include <filesystem>

#include "tests/support/FileFixture.h"

namespace torture {
namespace {

namespace fs = std::filesystem;

// Every file below `folder`, the program's own too: relative path -> bytes.
std::map<std::string, std::string> AllFiles(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Only regular files are kept, keyed by their path relative to `folder`, so that maps
        // taken of two trees can be compared key by key.
        if (it->is_regular_file(error)) {
            files[fs::relative(it->path(), folder, error).string()] =
                testsupport::FileBytes(it->path().string());
        }
    }
    return files;
}

bool IsProgramFile(const fs::path& path) {
    return path.filename().string().starts_with(".kivo-sync-host");
}

}  // namespace

bool ScenarioDestinationSwap::Prepare(bool empty, const std::string& lacking) {
    std::error_code error;
    // Leftovers from an earlier pass are removed first, so create_directories reports true only
    // for a folder it has just made.
    fs::remove_all(replacement_, error);
    fs::remove_all(aside_, error);
    if (!fs::create_directories(replacement_, error)) {
        return false;
    }
    if (!empty) {
        for (auto it = fs::recursive_directory_iterator(destination_, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            const fs::path relative = fs::relative(it->path(), destination_, error);
            // Program files are matched by their own name at any depth, while `lacking` is
            // compared against the whole relative path.
            if (IsProgramFile(relative) || relative == lacking) {
                continue;
            }
            const fs::path copy = fs::path(replacement_) / relative;
            if (it->is_directory(error)) {
                fs::create_directories(copy, error);
            } else if (it->is_regular_file(error) && !it->is_symlink(error)) {
                fs::copy_file(it->path(), copy, error);
            }
        }
    }
    made_ = AllFiles(replacement_);
    prepared_ = !error;
    return prepared_;
}

bool ScenarioDestinationSwap::Swap() {
    std::error_code error;
    if (!prepared_ || fs::exists(aside_, error)) {
        return false;
    }
    fs::rename(destination_, aside_, error);
    if (error) {
        return false;
    }
    fs::rename(replacement_, destination_, error);
    return !error;
}

std::optional<ScenarioDestinationSwap::Outcome> ScenarioDestinationSwap::PutBack() {
    if (!prepared_) {
        return std::nullopt;
    }
    prepared_ = false;
    Outcome outcome;
    std::error_code error;
    // Whether the swap happened is read from the aside folder existing, not from Swap's result, so
    // a swap made outside Swap is also undone.
    outcome.swapped = fs::exists(aside_, error);
    if (outcome.swapped) {
        for (const auto& [path, bytes] : AllFiles(destination_)) {
            const auto made = made_.find(path);
            // A file counts as written when it is new or its bytes differ from what Prepare made;
            // files the program removed are not reported.
            if (made == made_.end() || made->second != bytes) {
                outcome.written.push_back(path);
            }
        }
        fs::remove_all(destination_, error);
        fs::rename(aside_, destination_, error);
    }
    fs::remove_all(replacement_, error);
    return outcome;
}

}  // namespace torture
