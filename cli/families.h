// The combined evidence of a several-family run (detect --families, and
// combine-null --families joining its slices): declared, written and told
// the same way by both, so that the slices joined give the files of one
// process byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/combined_evidence.h"
#include "engine/genome.h"
#include "state/families_file.h"
#include "state/result_set.h"

namespace varnock {

/// Declares on `set` the combined files in `out`: written when `combined`,
/// else (a slice's run, which combines nothing) stale.
void declareCombined(ResultSet& set, const std::string& out, bool combined);

/// Combines the families (`results[f]` of `families[f]`, each with its whole
/// null and its places) and writes the combined files into `out`, saying
/// how they were made: the version, the run's seed, the detector and window
/// of the nulls, each family's name, seed and VCF.
CombinedEvidence writeCombined(ResultSet& set, const std::string& out, const std::vector<FamilyEntry>& families,
                               const std::vector<const GenomeResults*>& results, std::uint32_t runSeed);

/// The combination's strongest stretches and its 5 % level, on standard error.
void reportCombined(const CombinedEvidence& combined);

}  // namespace varnock
