/*
 * Path-based helpers around a download that open what they need by path and then hand the work to
 * LocalFolder, DownloadFile and OpenedFile, which act through descriptors and names inside the
 * opened folder.
 */
#include "synchost/LocalFiles.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/system/PosixFile.h"
#include "synchost/DownloadFile.h"
#include "synchost/LocalFolder.h"
#include "synchost/OpenedFile.h"

namespace synchost {
namespace {

// The folder part of `path`, and its last name in `name`.
std::string FolderOf(const std::string& path, std::string& name) {
    // Splits at the last slash: "a/b/c" gives "a/b" with name "c", "c" gives "." with name "c",
    // and "/c" gives "/" with name "c".
    const std::size_t slash = path.rfind('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string NewDownloadFile(const std::string& folder, std::string& error) {
    // mkostemp replaces the six X's in `path` in place, so the returned path is the file's real
    // name; the descriptor closes when `file` goes out of scope, leaving the empty file.
    std::string path = folder + "/" + DownloadFile::NamePrefix() + "XXXXXX";
    const platform::PosixFile file(::mkostemp(path.data(), O_CLOEXEC));
    if (!file.IsOpen()) {
        error = std::strerror(errno);
        return std::string();
    }
    return path;
}

bool IsDownloadFileName(const std::string& name) {
    return name.starts_with(DownloadFile::NamePrefix());
}

void RemoveLeftDownloads(const std::string& folder) {
    std::string error;
    const LocalFolder opened = LocalFolder::OpenPath(folder, error);
    if (opened.IsOpen()) {
        DownloadFile::RemoveLeft(opened);
    }
}

bool SameBytes(const std::string& first, const std::string& second) {
    std::string error;
    // Both opens share one `error`, which is dropped here.
    return SameBytes(OpenedFile::Open(AT_FDCWD, first, error),
                     OpenedFile::Open(AT_FDCWD, second, error));
}

bool MoveIntoPlace(const std::string& from, const std::string& to, std::string& error) {
    std::string fromName;
    std::string name;
    const std::string folderPath = FolderOf(to, name);
    // The two folder parts are compared as text, so the folder is opened only when both paths are
    // written with the same folder part.
    const LocalFolder folder = FolderOf(from, fromName) == folderPath
                                   ? LocalFolder::OpenPath(folderPath, error)
                                   : LocalFolder();
    if (folder.IsOpen()) {
        const LocalFile here = folder.LookAt(name);
        // Only a regular file is replaced, checked against its current stamp; for anything else
        // Move requires that nothing stand at `to`.
        const std::optional<FileStamp> replacing =
            here.kind == LocalFile::Kind::Regular ? std::optional(here.stamp) : std::nullopt;
        if (folder.Move(fromName, name, replacing, error)) {
            return true;
        }
    } else if (error.empty()) {
        error = "not in the same folder";
    }
    ::unlink(from.c_str());
    return false;
}

}  // namespace synchost
