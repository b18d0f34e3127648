#pragma once
// The file a download is written to before it takes the place of the file it is for, so that
// a failed, cut or cancelled transfer never leaves a partial copy where a whole one was: a new
// empty file beside the target (in its folder, so that one rename replaces the target), named
// after it with a GUID and ".partial", readable and writable by the user only. Deleted when the
// object goes, unless it was put in place.

#include "CorvaneCommon/CStdStr.h"

class DownloadSibling {
public:
    // Creates the sibling of `target`; throws as LSFileSystem::GetTempFilePathWithExt.
    explicit DownloadSibling(const CStdStr& target);
    ~DownloadSibling();
    DownloadSibling(const DownloadSibling&) = delete;
    DownloadSibling& operator=(const DownloadSibling&) = delete;

    const CStdStr& Path() const { return path_; }
    // Writes the sibling's bytes to disk and renames it over the target, which keeps its
    // permission bits when it is a file. A failure is an error line and the HRESULT of its
    // error thrown bare; the target is then as it was.
    void PutInPlace();

private:
    CStdStr target_;
    CStdStr path_;
    bool placed_ = false;
};
