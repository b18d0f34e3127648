#pragma once
// The file a download is written to before it takes the place of the file it is for, so that
// a failed, cut or cancelled transfer never leaves a partial copy where a whole one was: a new
// empty file beside the target (in its folder, so that one rename replaces the target), named
// after it with a GUID and ".partial", readable and writable by the user only. Made without
// following a link and held open: what is flushed, hashed and put in place is that very file,
// never what stands at its name by then (one replaced there is not put in place). Deleted when
// the object goes, unless it was put in place.

#include <string>

#include "CorvaneCommon/CStdStr.h"
#include "platform/system/PosixFile.h"

class DownloadSibling {
public:
    // Creates the sibling of `target`; a failure is an error line and the HRESULT of its error
    // thrown bare.
    explicit DownloadSibling(const CStdStr& target);
    ~DownloadSibling();
    DownloadSibling(const DownloadSibling&) = delete;
    DownloadSibling& operator=(const DownloadSibling&) = delete;

    // The sibling's path, for messages.
    const CStdStr& Path() const { return path_; }
    // The sibling's own descriptor, open for reading and writing: what is written through it
    // goes to the file made here, whatever stands at its name by then.
    int Descriptor() const { return file_.Descriptor(); }
    // Writes the sibling's bytes to disk and renames it over the target, which keeps its
    // permission bits when it is a file; the file put in place, open for reading. A failure
    // (also when another file or a link stands at the sibling's name) is an error line and the
    // HRESULT of its error thrown bare; the target is then as it was.
    platform::PosixFile PutInPlace();

private:
    CStdStr target_;
    CStdStr path_;
    platform::PosixFile folder_;
    platform::PosixFile file_;
    std::string name_;
    std::string targetName_;
    bool placed_ = false;
};
