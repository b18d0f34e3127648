#pragma once
// A regular file of the destination open for reading, opened without following a symbolic
// link: every read of a local file's bytes (to compare, to hash, to send) goes through one, so
// that none reads through a link. Its stamp is the open file's own, taken when it was opened.

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "platform/system/PosixFile.h"
#include "synchost/FileStamp.h"

namespace synchost {

class OpenedFile {
public:
    OpenedFile() = default;

    // The regular file `name` in the open folder `folder` (AT_FDCWD: `name` is a path, links
    // on the way followed); not open, with `error`, when it cannot be opened or is no regular
    // file (a link, a folder, a special file).
    static OpenedFile Open(int folder, const std::string& name, std::string& error);

    bool IsOpen() const { return file_.IsOpen(); }
    int Descriptor() const { return file_.Descriptor(); }
    const FileStamp& Stamp() const { return stamp_; }
    // Reads from `offset` until `size` bytes or the end of the file; the count read, or -1
    // with errno set.
    ssize_t ReadAt(void* buffer, std::size_t size, off_t offset) const;
    // A path by which the filter reads this very file ("/proc/self/fd/N"), whatever stands at
    // its name by then; valid while this object lives.
    std::string FilterPath() const;
    // A copy of this file's bytes that only this object reaches (unnamed, in the temporary
    // folder: nothing of it is left behind), so that what the filter reads of it is exactly
    // what was hashed; not open, with `error`, when it cannot be made or this file changed
    // while it was copied.
    OpenedFile PrivateCopy(std::string& error) const;

private:
    OpenedFile(platform::PosixFile file, const FileStamp& stamp)
        : file_(std::move(file)), stamp_(stamp) {}

    platform::PosixFile file_;
    FileStamp stamp_{};
};

// True when `first` and `second` are open and hold the same bytes.
bool SameBytes(const OpenedFile& first, const OpenedFile& second);

}  // namespace synchost
