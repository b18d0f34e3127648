#pragma once
// The destination folder and what it holds, reached by held paths (relative to the
// destination, names joined with "/"): each folder on a path is opened in its parent without
// following a symbolic link (see LocalFolder), so that nothing done at a path reaches outside
// the destination, also where a folder on the way became a link since it was looked at. A
// path with an empty name, "." or ".." in it is refused. The destination is a folder like any
// other: once its path no longer names the folder opened (removed, or removed and made again),
// nothing is here, at any path.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "synchost/DownloadFile.h"
#include "synchost/FileStamp.h"
#include "synchost/LocalFolder.h"
#include "synchost/OpenedFile.h"

namespace synchost {

class LocalTree {
public:
    // The destination at `destination` (links on its own path followed: the user named it);
    // nullopt with `error` when it cannot be opened.
    static std::optional<LocalTree> Open(const std::string& destination, std::string& error);
    // The destination at `destination`, opened already as `opened` (its descriptor duplicated):
    // it is here only while its path names that folder. Nullopt with `error` when the
    // descriptor cannot be duplicated.
    static std::optional<LocalTree> Over(const std::string& destination, const LocalFolder& opened,
                                         std::string& error);

    // The held folder at `path` ("" for the destination itself); not open when no folder is
    // there, `what` then telling what stands there or on the way to it.
    LocalFolder OpenFolder(const std::string& path, LocalFile& what) const;
    // What stands at `path` ("" for the destination itself): Link also for a link on the way
    // to it, Missing for a file on the way.
    LocalFile LookAt(const std::string& path) const;
    // True when a folder (not a link) stands at the held folder path `path`.
    bool IsFolderHere(const std::string& path) const;
    // True while the destination's path names the very folder opened, not unlinked.
    bool IsHere() const;

    // What LocalFolder does, at a held path (of a folder, or of a name in one); a failure on
    // the way to it is one of the call.
    bool List(const std::string& folderPath, std::vector<LocalFolder::Entry>& entries,
              std::string& error) const;
    OpenedFile OpenFile(const std::string& path, std::string& error) const;
    bool MakeFolder(const std::string& path, std::string& error) const;
    bool RemoveFile(const std::string& path, const std::optional<FileStamp>& unchanged,
                    std::string& error) const;
    bool RemoveFolder(const std::string& path, std::string& error) const;
    std::size_t NameLimit(const std::string& folderPath) const;
    // A new download file in the folder at `folderPath` (see DownloadFile::Make).
    DownloadFile NewDownload(const std::string& folderPath, std::string& error) const;
    // Removes the download files that a stopped run left in the folder at `folderPath`.
    void RemoveLeftDownloads(const std::string& folderPath) const;

private:
    LocalTree(std::string destination, LocalFolder top)
        : destination_(std::move(destination)), top_(std::move(top)) {}
    // The folder that holds `path`, whose last name goes into `leaf`; not open when there is
    // none, `what` then telling what stands on the way.
    LocalFolder ParentOf(const std::string& path, std::string& leaf, LocalFile& what) const;
    // Runs `change` on the folder that holds `path` with its last name; false with `error`
    // when there is no such folder or `change` fails.
    template <class Change>
    bool AtParent(const std::string& path, std::string& error, const Change& change) const;

    std::string destination_;
    LocalFolder top_;
};

}  // namespace synchost
