#pragma once
// The journal beside the state file: the changes a run made to what it holds since the state
// was last saved, one JSON object a line, each flushed to the disk as it is written. Its first
// line names the generation of the saved state it continues, so that a journal left beside a
// newer state (a run stopped between saving the state and removing the journal) is passed
// over. A last line without its line end was being written when a run stopped, and is passed
// over too.

#include <json/json.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/PosixFile.h"

namespace synchost {

class StateJournal {
public:
    static constexpr std::string_view kFileName = ".kivo-sync-host.journal";

    enum class Outcome { Read, Unreadable, Damaged };

    // The entries of the journal in the open folder `folder` (at `folderPath`) that continues
    // the state of `generation`, into `entries` (none when there is no such journal).
    // Unreadable or Damaged (a whole line that is not a JSON object) with `error`.
    static Outcome Read(int folder, const std::string& folderPath, std::uint64_t generation,
                        std::vector<Json::Value>& entries, std::string& error);

    bool IsStarted() const { return file_.IsOpen(); }
    // Starts a new journal in the open folder `folder` (at `folderPath`) that continues the
    // state of `generation`, in place of any other; false with `error` when it cannot.
    bool Start(int folder, const std::string& folderPath, std::uint64_t generation,
               std::string& error);
    // Appends `entry` to the started journal; false with `error` when it cannot.
    bool Append(const Json::Value& entry, std::string& error);
    // True while the started journal is the file at its name in `folder`, not removed.
    bool IsIn(int folder) const;
    // Ends the journal and removes the one in `folder`, whose changes a saved state now holds.
    void Remove(int folder);
    // Ends the journal, and removes it from `folder` while it is still the file there: its state
    // is gone.
    void Abandon(int folder);

private:
    platform::PosixFile file_;
};

}  // namespace synchost
