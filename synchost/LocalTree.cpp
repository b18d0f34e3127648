/*
 * Carries out each operation at a held path by walking names one at a time from a duplicate of the
 * destination's descriptor, then handing the last step to LocalFolder. ParentOf splits a path into
 * its containing folder and its last name, and AtParent runs a change there. OpenFolder reports a
 * failure on the way through a LocalFile, which callers turn into an error text with ReasonOf.
 * Every walk first checks IsHere, so once the destination is removed or replaced, every path reads
 * as missing.
 */
#include "synchost/LocalTree.h"

#include <cerrno>
#include <cstring>

namespace synchost {
namespace {

// True for a name that a held path may hold.
bool IsHeldName(const std::string& name) {
    // An empty name comes from a path such as "a//b" or one that starts or ends with "/".
    return !name.empty() && name != "." && name != "..";
}

LocalFile NotAHeldPath() {
    return {LocalFile::Kind::Unreadable, {}, "not a path inside the destination"};
}

}  // namespace

template <class Change>
bool LocalTree::AtParent(const std::string& path, std::string& error, const Change& change) const {
    std::string leaf;
    LocalFile what;
    const LocalFolder parent = ParentOf(path, leaf, what);
    if (!parent.IsOpen()) {
        error = ReasonOf(what);
        return false;
    }
    return change(parent, leaf);
}

std::optional<LocalTree> LocalTree::Open(const std::string& destination, std::string& error) {
    LocalFolder top = LocalFolder::OpenPath(destination, error);
    if (!top.IsOpen()) {
        return std::nullopt;
    }
    return LocalTree(destination, std::move(top));
}

std::optional<LocalTree> LocalTree::Over(const std::string& destination, const LocalFolder& opened,
                                         std::string& error) {
    LocalFolder top = opened.Duplicate();
    if (!top.IsOpen()) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    return LocalTree(destination, std::move(top));
}

LocalFolder LocalTree::OpenFolder(const std::string& path, LocalFile& what) const {
    // Set before the walk because an empty path never enters the loop, and it then stands for the
    // destination itself as a folder.
    what = {LocalFile::Kind::Folder};
    // Removed or replaced: what it held is gone with it, as in a folder removed here.
    if (!IsHere()) {
        what = {};
        return LocalFolder();
    }
    // The walk reassigns `folder` at each name, so it starts from a duplicate and never replaces
    // top_.
    LocalFolder folder = top_.Duplicate();
    // The loop also stops once a name fails to open as a folder, leaving `what` as LocalFolder
    // reported it for that name.
    for (std::size_t start = 0; !path.empty() && folder.IsOpen();) {
        const std::size_t slash = path.find('/', start);
        // For "a/b": start 0 and slash 1 give "a"; then start 2 and slash npos give substr(2, npos
        // - 2), which is "b".
        const std::string name = path.substr(start, slash - start);
        if (!IsHeldName(name)) {
            what = NotAHeldPath();
            return LocalFolder();
        }
        folder = folder.OpenFolder(name, what);
        // On the last name, `what` stays as found there, so a file at the path itself reads as a
        // file.
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
        // A file on the way: nothing is there.
        if (what.kind == LocalFile::Kind::Regular || what.kind == LocalFile::Kind::Other) {
            what = {};
        }
    }
    return folder;
}

LocalFile LocalTree::LookAt(const std::string& path) const {
    if (path.empty()) {
        // The destination has no parent to look in, so it is answered from IsHere alone.
        return IsHere() ? LocalFile{LocalFile::Kind::Folder} : LocalFile{};
    }
    std::string leaf;
    LocalFile what;
    const LocalFolder parent = ParentOf(path, leaf, what);
    if (!parent.IsOpen()) {
        // A file on the way reads as missing. A link, or a path refused as not held, is passed on
        // as `what` told it.
        return what.kind == LocalFile::Kind::Regular || what.kind == LocalFile::Kind::Other
                   ? LocalFile{}
                   : what;
    }
    return parent.LookAt(leaf);
}

bool LocalTree::IsFolderHere(const std::string& path) const {
    return LookAt(path).kind == LocalFile::Kind::Folder;
}

bool LocalTree::IsHere() const {
    return top_.IsAt(destination_);
}

bool LocalTree::List(const std::string& folderPath, std::vector<LocalFolder::Entry>& entries,
                     std::string& error) const {
    LocalFile what;
    const LocalFolder folder = OpenFolder(folderPath, what);
    if (!folder.IsOpen()) {
        error = ReasonOf(what);
        return false;
    }
    return folder.List(entries, error);
}

OpenedFile LocalTree::OpenFile(const std::string& path, std::string& error) const {
    OpenedFile file;
    AtParent(path, error, [&](const LocalFolder& parent, const std::string& leaf) {
        file = parent.OpenFile(leaf, error);
        return file.IsOpen();
    });
    return file;
}

bool LocalTree::MakeFolder(const std::string& path, std::string& error) const {
    return AtParent(path, error, [&](const LocalFolder& parent, const std::string& leaf) {
        return parent.MakeFolder(leaf, error);
    });
}

bool LocalTree::RemoveFile(const std::string& path, const std::optional<FileStamp>& unchanged,
                           std::string& error) const {
    return AtParent(path, error, [&](const LocalFolder& parent, const std::string& leaf) {
        return parent.RemoveFile(leaf, unchanged, error);
    });
}

bool LocalTree::RemoveFolder(const std::string& path, std::string& error) const {
    return AtParent(path, error, [&](const LocalFolder& parent, const std::string& leaf) {
        return parent.RemoveFolder(leaf, error);
    });
}

std::size_t LocalTree::NameLimit(const std::string& folderPath) const {
    LocalFile what;
    const LocalFolder folder = OpenFolder(folderPath, what);
    // When the folder cannot be opened, the destination's own limit answers instead.
    return (folder.IsOpen() ? folder : top_).NameLimit();
}

DownloadFile LocalTree::NewDownload(const std::string& folderPath, std::string& error) const {
    LocalFile what;
    const LocalFolder folder = OpenFolder(folderPath, what);
    if (!folder.IsOpen()) {
        error = ReasonOf(what);
        return DownloadFile();
    }
    return DownloadFile::Make(folder, error);
}

void LocalTree::RemoveLeftDownloads(const std::string& folderPath) const {
    LocalFile what;
    const LocalFolder folder = OpenFolder(folderPath, what);
    if (folder.IsOpen()) {
        DownloadFile::RemoveLeft(folder);
    }
}

LocalFolder LocalTree::ParentOf(const std::string& path, std::string& leaf, LocalFile& what) const {
    // For "a/b/c", leaf is "c" and the parent is "a/b"; for "c", the parent is "", the destination
    // itself.
    const std::size_t slash = path.rfind('/');
    leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!IsHeldName(leaf)) {
        what = NotAHeldPath();
        return LocalFolder();
    }
    return OpenFolder(slash == std::string::npos ? std::string() : path.substr(0, slash), what);
}

}  // namespace synchost
