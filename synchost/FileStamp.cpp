#include "synchost/FileStamp.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace synchost {

LocalFile LookAt(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return {};
        }
        return {LocalFile::Kind::Unreadable, {}, std::strerror(error)};
    }
    if (S_ISLNK(status.st_mode)) {
        return {LocalFile::Kind::Link};
    }
    if (S_ISDIR(status.st_mode)) {
        return {LocalFile::Kind::Folder};
    }
    if (!S_ISREG(status.st_mode)) {
        return {LocalFile::Kind::Other};
    }
    return {
        LocalFile::Kind::Regular,
        {static_cast<std::uint64_t>(status.st_size),
         static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec}};
}

std::optional<FileStamp> StampOf(const std::string& path) {
    const LocalFile file = LookAt(path);
    if (file.kind != LocalFile::Kind::Regular) {
        return std::nullopt;
    }
    return file.stamp;
}

}  // namespace synchost
