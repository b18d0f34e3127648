#pragma once
// Files of the host's own that must outlive a run stopped at any moment (killed, or the power
// gone): written and flushed to the disk before they count, replaced whole by a rename, and
// their folder flushed too, so that the rename itself is kept. Each is reached by its name in
// its open folder, never by a path, so that a folder put at the folder's path meanwhile is
// never written or read. None is written or read through a symbolic link: one planted at a
// file's name is removed (itself) before the file is made, and refused by a read.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system/PosixFile.h"

namespace synchost {

// A file of the host's own: `name` in the open folder `folder`, and its path, which names it
// in messages only.
struct HostFile {
    int folder;
    std::string name;
    std::string shown;

    // `name` in the open folder `folder`, whose path is `folderPath`.
    static HostFile In(int folder, const std::string& folderPath, std::string_view name);
};

// A new file `file`, made in place of whatever stands there, opened with `flags` (O_WRONLY,
// and others); not open, with errno set, when it cannot be made.
platform::PosixFile CreateAnew(const HostFile& file, int flags);

// Writes `text` to a new file `file` (replacing one there) and flushes it to the disk, its
// inode into `inode`; false with `error` when it cannot.
bool WriteDurably(const HostFile& file, const std::string& text, std::uint64_t& inode,
                  std::string& error);

// Writes `text` at the end of the open file `descriptor` and flushes it to the disk; false with
// `error` when it cannot.
bool AppendDurably(int descriptor, const std::string& text, std::string& error);

// How a replacement went: Gone when the file to replace was no longer there, or another file
// stood at its name (removed or replaced meanwhile), and nothing was replaced.
enum class ReplaceOutcome { Replaced, Gone, Failed };

// Replaces the file `to` with the file `from` of the same folder, and flushes the folder. With
// `inode` (not 0) only the file of that inode is replaced: the two are exchanged, so that a file
// removed meanwhile is not made again, and the one that came out is checked and removed (another
// one is put back); a file system that cannot exchange renames over whatever stands at `to`.
// Failed with `error` when it cannot; `from` is left in place but by Replaced.
ReplaceOutcome ReplaceDurably(const HostFile& from, const HostFile& to, std::uint64_t inode,
                              std::string& error);

// Flushes the folder of `file` (its names) to the disk; false with `error` when it cannot.
bool SyncFolderOf(const HostFile& file, std::string& error);

enum class ReadOutcome { Missing, Read, Failed };

// The whole of the file `file` into `text`, its inode into `inode`. Missing only when there is
// no such file; Failed with `error` for any other reason it cannot be read, or when it is no
// regular file.
ReadOutcome ReadWhole(const HostFile& file, std::string& text, std::uint64_t& inode,
                      std::string& error);

}  // namespace synchost
