/*
 * Move assignment and Reset hand the descriptor over and close the old one, unless it is the
 * descriptor being installed.
 */
#include "platform/UniqueFd.h"

#include <unistd.h>

namespace platform {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    Reset(other.Release());
    return *this;
}

UniqueFd::~UniqueFd() {
    Reset();
}

int UniqueFd::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::Reset(int fd) {
    if (fd_ >= 0 && fd_ != fd) {
        ::close(fd_);
    }
    fd_ = fd;
}

}  // namespace platform
