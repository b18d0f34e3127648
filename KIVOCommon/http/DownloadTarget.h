#pragma once
// Where a download's bytes go: the file at a path, made or emptied by name each time it is
// opened, or a file the caller holds open, emptied and written through its descriptor only, so
// that whatever stands at its name by then (a link put there during a wait) is never written.

#include "CorvaneCommon/CStdStr.h"
#include "platform/system/PosixFile.h"

class DownloadTarget {
public:
    // The file at `path`, made (0600, never through a symbolic link) or truncated when opened.
    explicit DownloadTarget(CStdStr path);
    // The open file `descriptor`, still owned by the caller; `path` names it in messages.
    DownloadTarget(int descriptor, CStdStr path);
    DownloadTarget(const DownloadTarget&) = delete;
    DownloadTarget& operator=(const DownloadTarget&) = delete;

    const CStdStr& Path() const { return path_; }
    // The descriptor to write the download to, empty and at its start; valid until the next
    // Open or the end of this object. -1 with errno set when it cannot be had.
    int Open();

private:
    CStdStr path_;
    int given_ = -1;
    platform::PosixFile opened_;
};
