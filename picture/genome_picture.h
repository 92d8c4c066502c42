// The genome-wide picture (genome.svg of a --genome run and of detect
// --genome): every chromosome to scale in cM with the regions the affected
// relatives share, drawn from the run's regions and null.
#pragma once

#include <string>
#include <vector>

#include "engine/genome.h"

namespace varnock {

/// Every chromosome as a bar to scale in cM, each region marked (the
/// longest labelled with its p-value when there is a null) and the 5 %
/// threshold named in the title.
std::string genomeSvg(const std::vector<ChromosomeExtent>& chromosomes, const std::vector<GenomeRegion>& regions,
                      const NullSet* null);

}  // namespace varnock
