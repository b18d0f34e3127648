#pragma once
// The random source of one scenario: SplitMix64 from the scenario's seed, with its own
// helpers, so that a seed gives the same scenario on every machine and library (the standard
// distributions may differ between implementations).

#include <cstdint>
#include <string>
#include <vector>

namespace torture {

class ScenarioRandom {
public:
    explicit ScenarioRandom(std::uint64_t seed) : state_(seed) {}

    std::uint64_t Next();
    // A number in [0, bound); 0 when `bound` is 0.
    std::uint64_t Below(std::uint64_t bound);
    // A number in [low, high].
    std::int64_t Between(std::int64_t low, std::int64_t high);
    // True `percent` times in a hundred.
    bool Chance(int percent);
    // An element of `items`, which must not be empty.
    template <class T>
    const T& Pick(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(Below(items.size()))];
    }
    // A new random source for a part of the scenario, so that the part's draws do not shift
    // the others'.
    ScenarioRandom Fork();

private:
    std::uint64_t state_;
};

}  // namespace torture
