#pragma once
// One run per destination folder: an exclusive lock on the folder itself, held for the whole
// run. The system lets it go when the process ends, however it ends, so a killed run leaves
// no lock behind. Nor may two destinations nest: a run of one would take the other's files for
// its own (and send each new file twice), so a destination that lies inside another one, or
// holds one, is refused. A destination is a folder that holds a state file: a first run claims
// its folder (a state file that holds HostState::kClaim, made whole) before it looks for
// others, so that of two first runs started together on nested folders, the later to look finds
// the other's claim. The folder is opened once, as it is locked: the run reads and keeps its
// state, and reaches every file, through that descriptor (Folder()).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "synchost/LocalFolder.h"

namespace synchost {

class DestinationLock {
public:
    // The lock on `folder` (absolute; made when missing), claimed as a destination; nullopt
    // with `error` when another run holds it, when it cannot be made, taken or claimed, or when
    // `folder` lies inside another destination or holds one (a claim made for it, and the
    // folders made for it, are then taken back).
    static std::optional<DestinationLock> Take(const std::string& folder, std::string& error);

    // The nearest folder above `folder` (by its real path; `folder` need not exist yet) that is
    // a destination; empty when there is none.
    static std::string Enclosing(const std::string& folder);
    // The error that `folder` lies inside the destination `enclosing`.
    static std::string NestedError(const std::string& folder, const std::string& enclosing);

    // The locked folder, open.
    const LocalFolder& Folder() const { return folder_; }

    // Takes back, for a run that kept no state, the claim it made and the folders it made for
    // it (those still empty, while its path names the locked folder still), so that the
    // folder is as the run found it.
    void TakeBack() const;

private:
    DestinationLock(std::string path, LocalFolder folder, bool claimed,
                    std::vector<std::string> made)
        : path_(std::move(path)),
          folder_(std::move(folder)),
          claimed_(claimed),
          made_(std::move(made)) {}

    std::string path_;
    LocalFolder folder_;
    bool claimed_;                   // this run made the claim
    std::vector<std::string> made_;  // the folders made for it, outermost first
};

}  // namespace synchost
