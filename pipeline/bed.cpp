#include "pipeline/bed.h"

#include <algorithm>

#include "state/text_io.h"

namespace varnock {

void appendBedHeader(std::string& out) {
    out += "#chrom\tstart\tend\tname\tfirst_snp\tend_snp\tstart_cM\tend_cM\n";
}

bool appendBedLine(std::string& out, const AnalysisState& state, const Segment& segment, std::string_view name) {
    const int snps = static_cast<int>(state.snpCount());
    const int first = std::max(segment.start, 0);
    const int end = std::min(segment.end, snps);
    if (first >= end) return false;
    const int last = end - 1;
    out += state.chromosomeName();
    out += '\t';
    appendInt(out, std::max(state.snpPositions[first] - 1, 0));
    out += '\t';
    appendInt(out, state.snpPositions[last]);
    out += '\t';
    out += name;
    out += '\t';
    appendInt(out, first);
    out += '\t';
    appendInt(out, end);
    for (int i : {first, last}) {
        out += '\t';
        if (static_cast<std::size_t>(i) < state.geneticPositions.size()) {
            appendShortestReal(out, state.geneticPositions[i]);
        } else {
            out += "NA";
        }
    }
    out += '\n';
    return true;
}

}  // namespace varnock
