// Detection on a real family's genotypes: the compute run's detection stages
// (first pass, merge, the two extension stages) without its simulation and
// without a true region to score against. The caller fills the store (the
// markers, the reference panel without the family's own founders, the
// genotyped relatives with their statuses, runDelta); afterwards the
// follow-up commands (merge, extend, gap-match) run on it as after compute.
#pragma once

#include <vector>

#include "engine/engine.h"

namespace varnock {

/// The stage BED of a detect run, named like the compute run's.
inline constexpr const char* kDetectBedFile = kResultBedFile;

/// Shared allele codes of the affected records where a missing call (both
/// letters `missing`) is no evidence: at a SNP where some affected record is
/// missing, the code is that of the affected records called there.
std::vector<int> sharedAlleleCodesWithMissing(const std::vector<GenotypeRecord>& individuals, std::size_t snpCount,
                                              char missing);

/// Runs the stages on the store and writes the stage BED (kDetectBedFile).
/// Returns a record named "detect" whose run holds the four stages; the
/// store is left as after a compute run (segments, mergedSegments,
/// sharedAlleleCodes), with diseasedRegionKnown false.
CommandRecord detectStages(AnalysisState& state, const RunOptions& options, Observer& observer, char missing);

}  // namespace varnock
