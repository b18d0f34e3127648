/*
 * SplitMix64 generator: Next adds a fixed step to state_ and mixes the sum; Below, Between, Chance
 * and Fork each take at most one Next.
 */
#include "torture/ScenarioRandom.h"

namespace torture {

std::uint64_t ScenarioRandom::Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::uint64_t ScenarioRandom::Below(std::uint64_t bound) {
    // Below(0) makes no draw.
    return bound == 0 ? 0 : Next() % bound;
}

std::int64_t ScenarioRandom::Between(std::int64_t low, std::int64_t high) {
    return low + static_cast<std::int64_t>(Below(static_cast<std::uint64_t>(high - low) + 1));
}

bool ScenarioRandom::Chance(int percent) {
    return static_cast<int>(Below(100)) < percent;
}

ScenarioRandom ScenarioRandom::Fork() {
    return ScenarioRandom(Next());
}

}  // namespace torture
