#pragma once
// Files of a fuzz target: a folder of its own, on the memory file system when there is one
// (/dev/shm), so that the files written at every input cost no disk; it is removed when the
// program ends normally (a crash leaves it, as "ls-fuzz-*" in that folder).

#include <string>
#include <string_view>

namespace fuzzsupport {

// The folder's path, made at first use.
const std::string& FuzzFolder();
// FuzzFolder() + "/" + name.
std::string FuzzFile(const std::string& name);

// Replaces the file whole, as an editor would: a new file renamed into place.
void ReplaceFile(const std::string& path, std::string_view content);
// The file's bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// The registry's two root files, in the fuzz folder.
struct FuzzRegistryFiles {
    std::string user;
    std::string machine;
};
// Names the files to the registry (call it before the process's first registry call) and
// drops the registry's error lines, which malformed files would print at every input.
const FuzzRegistryFiles& UseFuzzRegistry();
// Replaces the user root's file and has the registry take the change in at once.
void WriteUserRegistryFile(std::string_view content);

}  // namespace fuzzsupport
