#include "pipeline/bed.h"

#include <charconv>

#include "state/text_io.h"

namespace varnock {

namespace {

/// The shortest plain decimal (no exponent) that reads back as exactly
/// `value`.
void appendShortest(std::string& out, double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
    out.append(text, end);
}

}  // namespace

void appendBedHeader(std::string& out) {
    out += "#chrom\tstart\tend\tname\tfirst_snp\tend_snp\tstart_cM\tend_cM\n";
}

void appendBedLine(std::string& out, const AnalysisState& state, const Segment& segment, std::string_view name) {
    const auto first = static_cast<std::size_t>(segment.start);
    const auto last = static_cast<std::size_t>(segment.end - 1);
    out += state.chromosomeName();
    out += '\t';
    // A SNP at position 0 (allowed by the panel readers) still starts at 0.
    const int position = state.snpPositions.at(first);
    appendInt(out, position > 0 ? position - 1 : 0);
    out += '\t';
    appendInt(out, state.snpPositions.at(last));
    out += '\t';
    out += name;
    out += '\t';
    appendInt(out, segment.start);
    out += '\t';
    appendInt(out, segment.end);
    out += '\t';
    appendShortest(out, state.geneticPositions.at(first));
    out += '\t';
    appendShortest(out, state.geneticPositions.at(last));
    out += '\n';
}

}  // namespace varnock
