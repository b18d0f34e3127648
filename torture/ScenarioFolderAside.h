#pragma once
// A folder here taken away during a pass, as a user removes or renames one while the program
// runs: moved out of the destination (or to another name beside it), and put back once the
// pass is over, so that the following passes find it where it was.

#include <optional>
#include <string>

namespace torture {

class ScenarioFolderAside {
public:
    // `aside`: a folder outside the destination (made when needed) for what is removed.
    ScenarioFolderAside(std::string destination, std::string aside)
        : destination_(std::move(destination)), aside_(std::move(aside)) {}

    // Takes the folder at `path` (relative to the destination) away: out of the destination,
    // or to `renamed` beside it when one is given. False when it could not be moved.
    bool TakeAway(const std::string& path, const std::optional<std::string>& renamed);

    // Whether a folder is away now.
    bool Away() const { return path_.has_value(); }
    // The name beside it the folder away now was renamed to (relative to the destination);
    // nullopt when it was moved out of the destination, or none is away.
    const std::optional<std::string>& RenamedTo() const { return renamed_; }

    // Puts the folder back where it was; what the program placed at its path meanwhile is
    // merged with it, the folder's own files first. Its path, or nullopt when none was away.
    std::optional<std::string> PutBack();

private:
    std::string destination_;
    std::string aside_;
    std::optional<std::string> path_;  // relative to the destination
    std::string movedTo_;              // absolute
    std::optional<std::string> renamed_;
};

}  // namespace torture
