/*
 * Makes one private temporary file per download, under a random name with the host's prefix, in
 * the folder the document goes to. Make creates the file empty and exclusively, closes it, and
 * keeps its own duplicate of the folder handle together with the name. The filter writes the file
 * through FilterPath. MoveTo renames it into place and clears the name, so the destructor leaves
 * the moved document alone; in every other case Remove unlinks it. A move hands the name over, so
 * only one object ever removes the file. RemoveLeft deletes prefixed files that earlier runs left
 * behind.
 */
#include "synchost/DownloadFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "synchost/LocalNames.h"

namespace synchost {
namespace {

constexpr char kDownloadPrefix[] = ".download-";
// Make retries only on a name clash; with 12 letters drawn from 62, running out of tries means
// something else is wrong.
constexpr int kNameTries = 100;
constexpr std::size_t kRandomLength = 12;

// A new random name of a download file.
std::string RandomName() {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device source;
    // sizeof counts the terminating null, so 62 letters give sizeof 63 and a highest index of 61.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string name = DownloadFile::NamePrefix();
    for (std::size_t i = 0; i < kRandomLength; ++i) {
        name += kLetters[pick(source)];
    }
    return name;
}

}  // namespace

DownloadFile::DownloadFile(DownloadFile&& other) noexcept
    : folder_(std::move(other.folder_)), name_(std::exchange(other.name_, std::string())) {}

DownloadFile& DownloadFile::operator=(DownloadFile&& other) noexcept {
    if (this != &other) {
        // The file this object held is removed first; otherwise it would be left on disk.
        Remove();
        folder_ = std::move(other.folder_);
        name_ = std::exchange(other.name_, std::string());
    }
    return *this;
}

DownloadFile::~DownloadFile() {
    Remove();
}

DownloadFile DownloadFile::Make(const LocalFolder& folder, std::string& error) {
    for (int tries = 0; tries < kNameTries; ++tries) {
        std::string name = RandomName();
        // O_EXCL with O_NOFOLLOW makes a new file and never opens one through a link; 0600 leaves
        // it readable by the user alone.
        const int made = ::openat(folder.Descriptor(), name.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (made >= 0) {
            ::close(made);
            // The descriptor is already closed, so the file is reached by name from here on. The
            // folder is duplicated so this object holds its own handle.
            return DownloadFile(folder.Duplicate(), std::move(name));
        }
        // Any failure other than a clash ends the tries. After 100 clashes errno is still EEXIST,
        // and the error reports that.
        if (errno != EEXIST) {
            break;
        }
    }
    error = std::strerror(errno);
    return DownloadFile();
}

void DownloadFile::RemoveLeft(const LocalFolder& folder) {
    std::vector<LocalFolder::Entry> entries;
    std::string error;
    // Listing and removal errors are ignored: a failed listing leaves no entries to remove.
    folder.List(entries, error);
    for (const LocalFolder::Entry& entry : entries) {
        if (entry.name.starts_with(NamePrefix())) {
            folder.RemoveFile(entry.name, std::nullopt, error);
        }
    }
}

std::string DownloadFile::NamePrefix() {
    return std::string(kHostFilePrefix) + kDownloadPrefix;
}

bool DownloadFile::MoveTo(const std::string& name, const std::optional<FileStamp>& replacing,
                          std::string& error) {
    if (!folder_.Move(name_, name, replacing, error)) {
        // A failed move removes the temporary file too. The name is cleared only on success, so
        // the destructor never unlinks the document.
        Remove();
        return false;
    }
    name_.clear();
    return true;
}

void DownloadFile::Remove() {
    // Never a document: no check of what stands there, and nothing to keep on the disk.
    if (!name_.empty()) {
        ::unlinkat(folder_.Descriptor(), std::exchange(name_, std::string()).c_str(), 0);
    }
}

}  // namespace synchost
