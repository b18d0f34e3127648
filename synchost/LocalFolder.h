#pragma once
// A folder of the destination, open: what the host does in it goes through the folder's own
// descriptor and a name in it, never through a path, so that a symbolic link put in place of a
// folder or a file is never followed. A link is looked at as a link: never read, written or
// removed through, nor removed itself. Each change (a rename, a removal, a folder made) is
// flushed to the disk with the folder before it counts, so that a journal line written after
// it never tells of a change that a power loss undid.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/PosixFile.h"
#include "synchost/FileStamp.h"
#include "synchost/OpenedFile.h"

namespace synchost {

class LocalFolder {
public:
    struct Entry {
        std::string name;
        LocalFile file;
    };

    LocalFolder() = default;

    // The folder at `path`, links on its way followed (the destination, named by the user); not
    // open, with `error`, when it cannot be opened.
    static LocalFolder OpenPath(const std::string& path, std::string& error);

    bool IsOpen() const { return folder_.IsOpen(); }
    int Descriptor() const { return folder_.Descriptor(); }
    // Another descriptor of the same open folder.
    LocalFolder Duplicate() const;
    // True while `path` (links on it followed) names this very folder, not removed.
    bool IsAt(const std::string& path) const;

    // What stands at `name`.
    LocalFile LookAt(const std::string& name) const;
    // The folder `name` in this one; not open when none is there, `what` then telling what
    // stands there instead (Unreadable for a folder that cannot be opened).
    LocalFolder OpenFolder(const std::string& name, LocalFile& what) const;
    // Every name in the folder with what stands there; false with `error` when it cannot be
    // read.
    bool List(std::vector<Entry>& entries, std::string& error) const;
    // The regular file `name`, open for reading (see OpenedFile::Open).
    OpenedFile OpenFile(const std::string& name, std::string& error) const;
    // The path by which the filter reaches `name` in this very folder, whatever stands at the
    // folder's own path by then; valid while this object lives.
    std::string FilterPath(const std::string& name) const;
    // The longest name in bytes that the folder's file system takes (255 when it does not say).
    std::size_t NameLimit() const;

    // Makes the folder `name` (its mode from the umask); false with `error` when it cannot.
    bool MakeFolder(const std::string& name, std::string& error) const;
    // Removes the regular file `name`, only while it has the stamp `unchanged` when one is
    // given; false with `error` when it cannot, or when anything else stands there (a link
    // stays).
    bool RemoveFile(const std::string& name, const std::optional<FileStamp>& unchanged,
                    std::string& error) const;
    // Removes the empty folder `name`; false with `error` when it cannot (a link stays).
    bool RemoveFolder(const std::string& name, std::string& error) const;
    // Moves the regular file `from` to `to`, both in this folder, and flushes it to the disk
    // first. With `replacing`, `to` must be the regular file that still has that stamp, whose
    // mode the moved file takes; without it nothing may stand at `to` (one that appeared is
    // never replaced) and the moved file's mode comes from the umask. False with `error` when
    // it cannot; `from` is then left as it was.
    bool Move(const std::string& from, const std::string& to,
              const std::optional<FileStamp>& replacing, std::string& error) const;

private:
    explicit LocalFolder(platform::PosixFile folder) : folder_(std::move(folder)) {}
    // Renames `from` to `to`; with `onlyNew` only when nothing stands at `to`. False with errno
    // set when it cannot.
    bool Rename(const std::string& from, const std::string& to, bool onlyNew) const;
    // Flushes the folder's names to the disk; false with `error` when it cannot.
    bool Sync(std::string& error) const;

    platform::PosixFile folder_;
};

}  // namespace synchost
