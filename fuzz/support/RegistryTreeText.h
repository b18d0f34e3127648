#pragma once
// A registry key tree as text, to compare trees whole: a line per key (its path), per value
// (name, type and bytes) and, when asked, per comment line, all in the tree's name order, names
// with the case they are kept with. And the form of a root's file, as text.

#include <string>

#include "platform/registry/RegistryFileFormat.h"
#include "platform/registry/RegistryKey.h"

namespace fuzzsupport {

std::string RegistryTreeText(const platform::RegistryKey& root, bool withComments);
// The encoding, the line ends and the closing comments.
std::string RegistryFormatText(const platform::RegistryFileFormat& format);

}  // namespace fuzzsupport
