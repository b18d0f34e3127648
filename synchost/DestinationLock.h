#pragma once
// One run per destination folder: an exclusive lock on the folder itself, held for the whole
// run. The system lets it go when the process ends, however it ends, so a killed run leaves
// no lock behind.

#include <optional>
#include <string>
#include <utility>

#include "platform/system/PosixFile.h"

namespace synchost {

class DestinationLock {
public:
    // The lock on `folder`; nullopt with `error` when another run holds it or it cannot be
    // taken.
    static std::optional<DestinationLock> Take(const std::string& folder, std::string& error);

private:
    explicit DestinationLock(platform::PosixFile folder) : folder_(std::move(folder)) {}

    platform::PosixFile folder_;
};

}  // namespace synchost
