// The evidence along the genome (evidence.svg of a genome run with a null,
// and the report's genome section): a Manhattan-style picture, the
// chromosomes end to end in cM in alternating shades, each shared region
// drawn over its extent at the height of its -log10 genome-wide p-value,
// and the significant and suggestive lengths as two labelled lines.
#pragma once

#include <string>
#include <vector>

#include "engine/combined_evidence.h"
#include "engine/genome.h"

namespace varnock {

/// The picture of `regions` against `null` over `chromosomes`, its
/// subtitle `provenance` (how the run was made).
std::string evidenceSvg(const std::vector<ChromosomeExtent>& chromosomes, const std::vector<GenomeRegion>& regions,
                        const NullSet& null, const std::string& provenance);

/// The combined evidence of several families over `chromosomes`: each
/// stretch at the height of its genome-wide p-value, and the 5 % level.
std::string combinedEvidenceSvg(const std::vector<ChromosomeExtent>& chromosomes, const CombinedEvidence& combined,
                                const std::string& provenance);

}  // namespace varnock
