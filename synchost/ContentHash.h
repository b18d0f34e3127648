#pragma once
// The content hash by which the host tells whether two copies of a document hold the same
// bytes: SHA-256 in lower-case hexadecimal. Equal hashes are taken for equal bytes.

#include <optional>
#include <string>

#include "synchost/FileStamp.h"

namespace synchost {

// The hash of the regular file at `path`, read without following a link; nullopt when it
// cannot be read.
std::optional<std::string> HashOfFile(const std::string& path);

// The hash of the regular file at `path` with the stamp its bytes had while they were read;
// nullopt when it cannot be read, or changed while it was read.
struct StampedHash {
    FileStamp stamp;
    std::string hash;
};
std::optional<StampedHash> StampedHashOfFile(const std::string& path);

}  // namespace synchost
