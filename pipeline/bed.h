// BED lines of segments and regions, for genome browsers and bedtools: the
// chromosome, the 0-based start (the first SNP's base pair - 1), the end (the
// last SNP's base pair) and a name, then the SNP indices and map positions
// that varnock's own files speak in.
#pragma once

#include <string>
#include <string_view>

#include "state/analysis_state.h"

namespace varnock {

/// The `#` line naming the columns: chrom start end name first_snp end_snp
/// start_cM end_cM. first_snp and end_snp are 0-based panel indices, end_snp
/// one past the last SNP (varnock's half-open segments); the cM are the
/// genetic positions of the first and the last SNP.
void appendBedHeader(std::string& out);

/// One line for the SNPs [segment.start, segment.end) of the panel, clipped
/// to it; nothing (and false) when no SNP of the panel is left. `name` must
/// hold no whitespace.
bool appendBedLine(std::string& out, const AnalysisState& state, const Segment& segment, std::string_view name);

}  // namespace varnock
