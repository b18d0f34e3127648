#pragma once
// Files of the host's own that must outlive a run stopped at any moment (killed, or the power
// gone): written and flushed to the disk before they count, replaced whole by a rename, and
// their folder flushed too, so that the rename itself is kept. None is written or read through
// a symbolic link: one planted at a file's name is removed (itself) before the file is made,
// and refused by a read.

#include <string>

#include "platform/system/PosixFile.h"

namespace synchost {

// A new file at `path`, made in place of whatever stands there, opened with `flags` (O_WRONLY,
// and others); not open, with errno set, when it cannot be made.
platform::PosixFile CreateAnew(const std::string& path, int flags);

// Writes `text` to a new file at `path` (replacing one there) and flushes it to the disk; false
// with `error` when it cannot.
bool WriteDurably(const std::string& path, const std::string& text, std::string& error);

// Writes `text` at the end of the open file `descriptor` and flushes it to the disk; false with
// `error` when it cannot.
bool AppendDurably(int descriptor, const std::string& text, std::string& error);

// Replaces the file at `to` with the one at `from` and flushes their folder; false with `error`
// when it cannot.
bool ReplaceDurably(const std::string& from, const std::string& to, std::string& error);

// Flushes the folder holding `path` (its names) to the disk; false with `error` when it cannot.
bool SyncFolderOf(const std::string& path, std::string& error);

enum class ReadOutcome { Missing, Read, Failed };

// The whole of the file at `path` into `text`. Missing only when there is no such file; Failed
// with `error` for any other reason it cannot be read, or when it is no regular file.
ReadOutcome ReadWhole(const std::string& path, std::string& text, std::string& error);

}  // namespace synchost
