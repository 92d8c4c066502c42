#include "simulation/founders.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace varnock {

void drawFounders(AnalysisState& state, int pool) {
    const std::size_t count = state.founderMembers.size();
    auto& founders = state.founderIndices;
    founders.assign(count, 0);
    std::vector<bool> taken(static_cast<std::size_t>(std::max(pool, 1)), false);
    // One draw of the generator has 32768 values, so it reaches at most
    // 32768 individuals: more founders than that would wait for ever for a
    // new one. They draw two values at once instead, 30 bits scaled onto the
    // pool, which reach every individual of a pool of up to 2^30.
    const bool wide = count > static_cast<std::size_t>(Random::kMax) + 1;
    std::size_t accepted = 0;
    while (accepted < count) {
        int v = 0;
        if (wide) {
            const auto high = static_cast<std::uint64_t>(state.random.next());
            const std::uint64_t r = high << 15 | static_cast<std::uint64_t>(state.random.next());
            v = static_cast<int>((r * static_cast<std::uint64_t>(pool)) >> 30);
        } else {
            const int r = state.random.next();
            // Not uniform: the last value of the pool only comes from r ==
            // 32767. Kept as the draw is part of what makes a seeded run
            // repeatable (ten founders from 170 individuals draw as they
            // always have).
            v = static_cast<int>(r / 32767.0 * (pool - 1));
        }
        if (!taken[static_cast<std::size_t>(v)]) {
            taken[static_cast<std::size_t>(v)] = true;
            founders[accepted++] = v;
        }
    }
    std::sort(founders.begin(), founders.end());
    state.founderSamples.assign(count, {});
}

void seedAndDrawFounders(AnalysisState& state, std::uint32_t seed, int pool) {
    state.random.setFixedSeed(seed);
    state.random.reseed();
    drawFounders(state, pool);
}

}  // namespace varnock
