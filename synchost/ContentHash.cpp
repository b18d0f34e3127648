#include "synchost/ContentHash.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/system/PosixFile.h"

namespace synchost {
namespace {

constexpr std::size_t kChunk = 1 << 16;

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string Hex(const unsigned char* bytes, unsigned size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * size);
    for (unsigned i = 0; i < size; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0xf]);
    }
    return text;
}

}  // namespace

std::optional<std::string> HashOfFile(const std::string& path) {
    const platform::PosixFile file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!file.IsOpen() || ::fstat(file.Descriptor(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    const std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (context == nullptr || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return std::nullopt;
    }
    std::vector<char> buffer(kChunk);
    for (;;) {
        const ssize_t got = file.ReadFully(buffer.data(), buffer.size());
        if (got < 0 ||
            EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got)) != 1) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(got) < buffer.size()) {
            break;
        }
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned size = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1) {
        return std::nullopt;
    }
    return Hex(digest.data(), size);
}

std::optional<StampedHash> StampedHashOfFile(const std::string& path) {
    const std::optional<FileStamp> before = StampOf(path);
    if (!before) {
        return std::nullopt;
    }
    std::optional<std::string> hash = HashOfFile(path);
    if (!hash || StampOf(path) != before) {
        return std::nullopt;
    }
    return StampedHash{*before, std::move(*hash)};
}

}  // namespace synchost
