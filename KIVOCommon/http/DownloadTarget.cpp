/*
 * Hands the downloader a descriptor that is empty and at offset zero, either by opening the named
 * file afresh or by emptying the caller's descriptor in place.
 */
#include "KIVOCommon/http/DownloadTarget.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

DownloadTarget::DownloadTarget(CStdStr path) : path_(std::move(path)) {}

DownloadTarget::DownloadTarget(int descriptor, CStdStr path)
    : path_(std::move(path)), given_(descriptor) {}

int DownloadTarget::Open() {
    if (given_ < 0) {
        opened_ = platform::PosixFile::Open(path_, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
        return opened_.Descriptor();
    }
    // The given descriptor is emptied through itself; its path is never opened.
    if (::ftruncate(given_, 0) != 0 || ::lseek(given_, 0, SEEK_SET) != 0) {
        return -1;
    }
    return given_;
}
