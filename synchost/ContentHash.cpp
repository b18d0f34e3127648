/*
 * Computes a file's SHA-256 through OpenSSL's EVP digest API, reading by offset in fixed-size
 * chunks, and writes the digest as lower-case hex. After the digest, the file's stamp is checked
 * against the one it had when opened, so a hash of bytes that changed during the reads is dropped.
 * StampedHashOf opens the file in the tree and pairs the hash with that same stamp.
 */
#include "synchost/ContentHash.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <array>
#include <memory>
#include <vector>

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
        // The high nibble comes first, so byte 0xA5 gives "a5".
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0xf]);
    }
    return text;
}

// True when the open `file` still has the stamp it had when it was opened.
bool Unchanged(const OpenedFile& file) {
    struct stat status {};
    return ::fstat(file.Descriptor(), &status) == 0 && StampOf(status) == file.Stamp();
}

}  // namespace

std::optional<std::string> HashOf(const OpenedFile& file) {
    const std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!file.IsOpen() || context == nullptr ||
        EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return std::nullopt;
    }
    std::vector<char> buffer(kChunk);
    for (off_t offset = 0;;) {
        const ssize_t got = file.ReadAt(buffer.data(), buffer.size(), offset);
        if (got < 0 ||
            EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got)) != 1) {
            return std::nullopt;
        }
        // A short read ends the loop. A 100000-byte file reads 65536 then 34464 bytes and stops,
        // while a 131072-byte file needs a third read that returns 0 and adds nothing to the
        // digest.
        if (static_cast<std::size_t>(got) < buffer.size()) {
            break;
        }
        offset += got;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned size = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1 || !Unchanged(file)) {
        return std::nullopt;
    }
    return Hex(digest.data(), size);
}

std::optional<StampedHash> StampedHashOf(const LocalTree& tree, const std::string& path) {
    std::string error;
    const OpenedFile file = tree.OpenFile(path, error);
    std::optional<std::string> hash = HashOf(file);
    if (!hash) {
        return std::nullopt;
    }
    return StampedHash{file.Stamp(), std::move(*hash)};
}

}  // namespace synchost
