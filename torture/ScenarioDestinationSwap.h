#pragma once
// The destination replaced as the program starts, as a user (or a tool) swaps one folder for
// another: the destination renamed aside and a replacement renamed to its path, either a copy
// of its documents lacking one (the program's own files left out) or an empty folder. The swap
// is made by the preloaded library (torture/shim/SwapAtLoad.cpp) as the program loads the
// filter's library, after it read its state, or by the harness at a request. After the pass the
// replacement goes and the destination comes back.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace torture {

class ScenarioDestinationSwap {
public:
    // `replacement`, `aside`: paths outside the destination for the replacement and for the
    // destination while the replacement stands in its place.
    ScenarioDestinationSwap(std::string destination, std::string replacement, std::string aside)
        : destination_(std::move(destination)),
          replacement_(std::move(replacement)),
          aside_(std::move(aside)) {}

    // Makes the replacement: an empty folder, or a copy of the destination's documents without
    // the file at `lacking` (relative to the destination). False when it could not be made.
    bool Prepare(bool empty, const std::string& lacking);

    // Swaps the replacement in now; false when none is prepared or it could not be.
    bool Swap();

    const std::string& Replacement() const { return replacement_; }
    const std::string& Aside() const { return aside_; }

    struct Outcome {
        bool swapped = false;
        // The files the program added to, or changed in, the replacement (relative paths).
        std::vector<std::string> written;
    };
    // Takes the replacement away (and puts the destination back when it was swapped in);
    // nullopt when none was prepared.
    std::optional<Outcome> PutBack();

private:
    std::string destination_;
    std::string replacement_;
    std::string aside_;
    bool prepared_ = false;
    std::map<std::string, std::string> made_;  // the replacement's files as made
};

}  // namespace torture
