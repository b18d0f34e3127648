#pragma once
// The destination itself taken away during a pass, as a user removes it (or removes it and makes
// it again) while the program runs: what it holds is moved out, entry by entry, and the folder
// removed, so that the folder the program holds open is gone (and empty); with `makeAgain` an
// empty folder is made at its path again. After the pass its entries go back where they were.

#include <optional>
#include <string>
#include <vector>

namespace torture {

class ScenarioDestinationAway {
public:
    // `aside`: a folder outside the destination (made when needed) for what it holds meanwhile.
    ScenarioDestinationAway(std::string destination, std::string aside)
        : destination_(std::move(destination)), aside_(std::move(aside)) {}

    // Takes the destination away, and makes an empty folder at its path again with `makeAgain`;
    // false when it could not be taken away (it is then as it was).
    bool TakeAway(bool makeAgain);

    bool Away() const { return away_; }

    // Puts the destination's entries back. The names the program placed meanwhile in the folder
    // made again at its path (taken out first), or nullopt when none was away.
    std::optional<std::vector<std::string>> PutBack();

private:
    // Moves each entry of folder `from` into folder `to`; false when one could not be moved.
    static bool MoveEntries(const std::string& from, const std::string& to);

    std::string destination_;
    std::string aside_;
    bool away_ = false;
};

}  // namespace torture
