#pragma once
// Whether a folder can take a new file, found by making one: a folder that the access check
// lets write may still refuse (its file system out of space or inodes, read-only, or a policy
// of its own).

#include <string>

namespace platform {

// True when a new file can be made in the folder at `folder`: one is made there, and removed.
bool TakesNewFile(const std::string& folder);

}  // namespace platform
