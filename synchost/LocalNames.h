#pragma once
// Local names of what the server lists: a name from the server becomes one file or folder name
// inside the folder that holds it, never a path. "/", NUL and other control characters become
// "_"; "", ".", ".." and names that begin with the host's own prefix (its state file) get "_"
// in front; a name already taken gets " (2)", " (3)", ... before its extension. A name longer
// than the file system takes is cut short before its extension (and its number), at a whole
// character.

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

namespace synchost {

// The prefix of the host's own files in the destination folder, which are never documents.
inline constexpr std::string_view kHostFilePrefix = ".kivo-sync-host";

// True for a name that the host keeps for itself.
bool IsHostFileName(std::string_view name);

// The safe UTF-8 form of `name`.
std::string SafeLocalName(std::u16string_view name);

// `name`, or the first of "stem (2).ext", "stem (3).ext", ... that `taken` refuses, each cut
// to at most `maxBytes` bytes. The extension is the part from the last "." that is not the
// first character; one that leaves no room for a stem counts as part of the stem.
std::string UniqueLocalName(const std::string& name,
                            const std::function<bool(const std::string&)>& taken,
                            std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

}  // namespace synchost
