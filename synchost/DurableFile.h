#pragma once
// Files of the host's own that must outlive a run stopped at any moment (killed, or the power
// gone): written and flushed to the disk before they count, replaced whole by a rename, and
// their folder flushed too, so that the rename itself is kept.

#include <string>

namespace synchost {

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
// with `error` for any other reason it cannot be read.
ReadOutcome ReadWhole(const std::string& path, std::string& text, std::string& error);

}  // namespace synchost
