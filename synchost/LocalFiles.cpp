#include "synchost/LocalFiles.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/system/PosixFile.h"
#include "synchost/LocalNames.h"

namespace synchost {
namespace {

namespace fs = std::filesystem;

constexpr char kDownloadPrefix[] = ".download-";
constexpr std::size_t kCompareChunk = 1 << 16;

std::string DownloadPrefix() {
    return std::string(kHostFilePrefix) + kDownloadPrefix;
}

// The regular file at `path`, opened for reading without following a link.
platform::PosixFile OpenRegular(const std::string& path, struct stat& status) {
    platform::PosixFile file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.IsOpen() && (::fstat(file.Descriptor(), &status) != 0 || !S_ISREG(status.st_mode))) {
        return platform::PosixFile();
    }
    return file;
}

}  // namespace

std::string NewDownloadFile(const std::string& folder, std::string& error) {
    std::string path = folder + "/" + DownloadPrefix() + "XXXXXX";
    const platform::PosixFile file(::mkostemp(path.data(), O_CLOEXEC));
    if (!file.IsOpen()) {
        error = std::strerror(errno);
        return std::string();
    }
    return path;
}

bool IsDownloadFileName(const std::string& name) {
    return name.starts_with(DownloadPrefix());
}

void RemoveLeftDownloads(const std::string& folder) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (IsDownloadFileName(entry.path().filename().string())) {
            fs::remove(entry.path(), error);
        }
    }
}

bool SameBytes(const std::string& first, const std::string& second) {
    struct stat firstStatus {};
    struct stat secondStatus {};
    const platform::PosixFile a = OpenRegular(first, firstStatus);
    const platform::PosixFile b = OpenRegular(second, secondStatus);
    if (!a.IsOpen() || !b.IsOpen() || firstStatus.st_size != secondStatus.st_size) {
        return false;
    }
    std::vector<char> bufferA(kCompareChunk);
    std::vector<char> bufferB(kCompareChunk);
    for (;;) {
        const ssize_t gotA = a.ReadFully(bufferA.data(), bufferA.size());
        const ssize_t gotB = b.ReadFully(bufferB.data(), bufferB.size());
        if (gotA < 0 || gotA != gotB ||
            std::memcmp(bufferA.data(), bufferB.data(), static_cast<std::size_t>(gotA)) != 0) {
            return false;
        }
        if (static_cast<std::size_t>(gotA) < kCompareChunk) {
            return true;
        }
    }
}

bool MoveIntoPlace(const std::string& from, const std::string& to, std::string& error) {
    if (::rename(from.c_str(), to.c_str()) == 0) {
        return true;
    }
    // The reason, before the removal can change errno.
    error = std::strerror(errno);
    ::unlink(from.c_str());
    return false;
}

}  // namespace synchost
