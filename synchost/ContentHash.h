#pragma once
// The content hash by which the host tells whether two copies of a document hold the same
// bytes: SHA-256 in lower-case hexadecimal. Equal hashes are taken for equal bytes.

#include <optional>
#include <string>

#include "synchost/FileStamp.h"
#include "synchost/LocalTree.h"
#include "synchost/OpenedFile.h"

namespace synchost {

// The hash of the bytes of `file` (open), read from its start; nullopt when they cannot be
// read, or the file changed while they were read.
std::optional<std::string> HashOf(const OpenedFile& file);

// The hash of the regular file at held path `path` of `tree`, with the stamp its bytes had
// while they were read; nullopt when it cannot be read, or changed while it was read.
struct StampedHash {
    FileStamp stamp;
    std::string hash;
};
std::optional<StampedHash> StampedHashOf(const LocalTree& tree, const std::string& path);

}  // namespace synchost
