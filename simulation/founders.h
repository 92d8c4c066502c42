// The founders' draw: which panel individuals give the pedigree's founders
// their haplotypes. Part of the simulation (it consumes the run's random
// draws in a fixed order), apart from the loaders that read the panel.
#pragma once

#include <cstdint>

#include "state/analysis_state.h"
#include "state/loaders.h"

namespace varnock {

/// Draws one distinct panel individual per founder (founderMembers) in
/// 0..pool-1, v = truncate(r / 32767.0 * (pool - 1)), a repeated value
/// discarded, and sorts them into founderIndices. Ten founders from the
/// default pool of 170 draw exactly as the usual pedigree always has.
void drawFounders(AnalysisState& state, int pool = kPanelIndividuals);

/// The start-up's seeding, as a run started with --seed `seed` does it: the
/// generator seeded, then the founders drawn from the first `pool` panel
/// individuals (drawFounders).
void seedAndDrawFounders(AnalysisState& state, std::uint32_t seed, int pool);

}  // namespace varnock
