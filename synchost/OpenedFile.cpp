/*
 * Opens files of the destination read-only without following a link at the final name, reads them
 * by offset, copies them into an unnamed temporary file, and compares two opened files byte for
 * byte. Open accepts only a regular file and records the stamp from fstat on the open descriptor
 * itself. PrivateCopy reads the source through ReadAt and checks that stamp again once the copy is
 * done. SameBytes reads both files in kCompareChunk pieces.
 */
#include "synchost/OpenedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/system/SystemFolders.h"
#include "platform/text/CodePage.h"

namespace synchost {
namespace {

constexpr std::size_t kCompareChunk = 1 << 16;

// The temporary folder ($TMPDIR, else /tmp), in its native form.
std::string TemporaryFolder() {
    char16_t buffer[4096] = {};
    const DWORD length = GetTempPathW(static_cast<DWORD>(std::size(buffer)), buffer);
    // A length of 0 means the call failed, and one at or above the buffer size means the path did
    // not fit; both fall back to /tmp/.
    if (length == 0 || length >= std::size(buffer)) {
        return "/tmp/";
    }
    return platform::Utf16ToUtf8(std::u16string_view(buffer, length));
}

}  // namespace

OpenedFile OpenedFile::Open(int folder, const std::string& name, std::string& error) {
    // Without blocking: a FIFO planted at the name must not hold the run.
    platform::PosixFile file(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!file.IsOpen() || ::fstat(file.Descriptor(), &status) != 0) {
        // errno still holds the failure of openat or fstat here; ELOOP is what O_NOFOLLOW gives
        // when the final name is a symbolic link.
        error = errno == ELOOP ? "a symbolic link, not followed" : std::strerror(errno);
        return OpenedFile();
    }
    if (!S_ISREG(status.st_mode)) {
        error = "not a regular file";
        return OpenedFile();
    }
    return OpenedFile(std::move(file), StampOf(status));
}

ssize_t OpenedFile::ReadAt(void* buffer, std::size_t size, off_t offset) const {
    std::size_t got = 0;
    // pread may return fewer bytes than asked, so the loop keeps going until size is met, the end
    // of the file (0) or a real error, retrying on EINTR; a count below size therefore always
    // means the end was reached.
    while (got < size) {
        const ssize_t read = ::pread(file_.Descriptor(), static_cast<char*>(buffer) + got,
                                     size - got, offset + static_cast<off_t>(got));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            return -1;
        }
        if (read == 0) {
            break;
        }
        got += static_cast<std::size_t>(read);
    }
    return static_cast<ssize_t>(got);
}

std::string OpenedFile::FilterPath() const {
    return "/proc/self/fd/" + std::to_string(file_.Descriptor());
}

OpenedFile OpenedFile::PrivateCopy(std::string& error) const {
    platform::PosixFile copy(
        ::open(TemporaryFolder().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!copy.IsOpen()) {
        error = std::string("no private copy: ") + std::strerror(errno);
        return OpenedFile();
    }
    std::vector<char> buffer(kCompareChunk);
    for (off_t offset = 0;;) {
        const ssize_t got = ReadAt(buffer.data(), buffer.size(), offset);
        if (got < 0 || !platform::WriteFully(copy.Descriptor(), buffer.data(),
                                             static_cast<std::size_t>(got))) {
            error = std::strerror(errno);
            return OpenedFile();
        }
        // A short read marks the end: a 100000-byte file is read as 65536 and then 34464 bytes,
        // and the second read stops the loop; a file of exactly 65536 bytes takes one more read
        // that returns 0.
        if (static_cast<std::size_t>(got) < buffer.size()) {
            break;
        }
        offset += got;
    }
    struct stat source {};
    struct stat status {};
    // The source's stamp taken now must equal the one from Open; otherwise the copy may mix bytes
    // of two versions of the file.
    if (::fstat(file_.Descriptor(), &source) != 0 || StampOf(source) != stamp_ ||
        ::fstat(copy.Descriptor(), &status) != 0) {
        error = "it changes while it is read";
        return OpenedFile();
    }
    return OpenedFile(std::move(copy), StampOf(status));
}

bool SameBytes(const OpenedFile& first, const OpenedFile& second) {
    if (!first.IsOpen() || !second.IsOpen() || first.Stamp().size != second.Stamp().size) {
        return false;
    }
    std::vector<char> bufferA(kCompareChunk);
    std::vector<char> bufferB(kCompareChunk);
    for (off_t offset = 0;; offset += static_cast<off_t>(kCompareChunk)) {
        const ssize_t gotA = first.ReadAt(bufferA.data(), bufferA.size(), offset);
        const ssize_t gotB = second.ReadAt(bufferB.data(), bufferB.size(), offset);
        if (gotA < 0 || gotA != gotB ||
            std::memcmp(bufferA.data(), bufferB.data(), static_cast<std::size_t>(gotA)) != 0) {
            return false;
        }
        // Both reads returned the same short count, so the two files ended together with equal
        // bytes.
        if (static_cast<std::size_t>(gotA) < kCompareChunk) {
            return true;
        }
    }
}

}  // namespace synchost
