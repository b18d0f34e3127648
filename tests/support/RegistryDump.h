#pragma once
// The registry under a key as lines of text, to compare what was written as a whole: a line
// "path" per key and "path|name=text" per value (the default value named "@"; a value that is
// not text shows its type as "<type N>"), paths relative to the key, all in name order.

#include <string>
#include <vector>

#include "platform/registry/Registry.h"

namespace testsupport {

// Empty when the key does not exist.
std::vector<std::string> RegistryDump(HKEY root, const std::u16string& path);

}  // namespace testsupport
