/*
 * Turns a stat result into a FileStamp with times in nanoseconds, and compares stamps in two ways:
 * by file identity, and the looser match used for stamps that carry no inode. LookAt classifies
 * whatever stands at a name without following links, and ReasonOf turns that classification into a
 * message.
 */
#include "synchost/FileStamp.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace synchost {

namespace {

std::int64_t Nanoseconds(const struct timespec& time) {
    // For example, 2 seconds and 5 nanoseconds give 2000000005.
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

FileStamp StampOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_size), Nanoseconds(status.st_mtim),
            Nanoseconds(status.st_ctim), static_cast<std::uint64_t>(status.st_ino)};
}

bool IsSameFile(const FileStamp& now, const FileStamp& kept) {
    // A kept stamp with inode 0 never matches by identity. The change time is left out, so a
    // renamed but unchanged file still matches.
    return kept.inode != 0 && now.inode == kept.inode && now.size == kept.size &&
           now.modified == kept.modified;
}

bool SameAsKeptBefore(const FileStamp& now, const FileStamp& kept) {
    // Applies only to stamps with neither inode nor change time, and compares only what those
    // stamps kept.
    return kept.inode == 0 && kept.changed == 0 && now.size == kept.size &&
           now.modified == kept.modified;
}

std::string ReasonOf(const LocalFile& file) {
    switch (file.kind) {
        case LocalFile::Kind::Missing:
            return std::strerror(ENOENT);
        case LocalFile::Kind::Regular:
            // A regular file is the wrong answer only when a folder was looked for.
            return std::strerror(ENOTDIR);
        case LocalFile::Kind::Link:
            return "a symbolic link, not followed";
        case LocalFile::Kind::Folder:
            return std::strerror(EISDIR);
        case LocalFile::Kind::Other:
            return "not a regular file";
        case LocalFile::Kind::Unreadable:
            break;
    }
    return file.error;
}

LocalFile LookAt(int folder, const std::string& name) {
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        // ENOTDIR means some part of the path is not a folder, which counts as nothing there; {}
        // is Kind::Missing.
        if (error == ENOENT || error == ENOTDIR) {
            return {};
        }
        return {LocalFile::Kind::Unreadable, {}, std::strerror(error)};
    }
    // With AT_SYMLINK_NOFOLLOW a link reports itself, never its target.
    if (S_ISLNK(status.st_mode)) {
        return {LocalFile::Kind::Link};
    }
    if (S_ISDIR(status.st_mode)) {
        return {LocalFile::Kind::Folder};
    }
    if (!S_ISREG(status.st_mode)) {
        return {LocalFile::Kind::Other};
    }
    // Only a regular file carries a stamp.
    return {LocalFile::Kind::Regular, StampOf(status)};
}

}  // namespace synchost
