// BED lines for SNP segments: genomic coordinates that other tools read.
//
// Columns: chrom, 0-based start (the first SNP's position - 1), end (the last
// SNP's position), name; then first SNP index, end SNP index (one past the
// last, as the segment holds it), start cM and end cM (the first and the last
// SNP's map positions). The header line documents them.
#pragma once

#include <string>
#include <string_view>

#include "state/analysis_state.h"

namespace varnock {

/// Appends the "#chrom\tstart\tend\tname\t..." line naming every column.
void appendBedHeader(std::string& out);
/// Appends the BED line of `segment` (non-empty, inside the panel) with name
/// `name`; the chromosome is state.chromosomeName().
void appendBedLine(std::string& out, const AnalysisState& state, const Segment& segment, std::string_view name);

}  // namespace varnock
