/*
 * Writes simulated crossovers as tab-separated rows, turning each one's map position into a base
 * pair. For each record, appendCrossoverRows has mapOf pick the parent's map and basePair
 * interpolate on it.
 */
#include "pipeline/crossover_table.h"

#include <algorithm>
#include <cmath>

#include "state/text_io.h"

namespace varnock {

std::string crossoverTableHeader() { return "replicate\tcompute\tmember\tparent\tfrom\tinterval\tbp\tcM\n"; }

namespace {

// Falls back to the shared map when that sex has none of its own. The result refers into state and
// is not a copy.
const std::vector<double>& mapOf(const AnalysisState& state, bool maternal) {
    const auto& own = maternal ? state.femaleGeneticPositions : state.maleGeneticPositions;
    return own.empty() ? state.geneticPositions : own;
}

/// The base pair at map position x within interval k: linear between the
/// two SNPs, the middle where the interval has no length.
long long basePair(const AnalysisState& state, const std::vector<double>& map, std::size_t k, double x) {
    const auto& bp = state.snpPositions;
    // The last SNP has no right neighbour, so its own position is given; an index past the panel
    // gives 0.
    if (k + 1 >= bp.size()) return k < bp.size() ? bp[k] : 0;
    const double left = bp[k], right = bp[k + 1];
    double t = 0.5;
    // With SNPs at 1000 and 2000 bp mapped to 1.0 and 1.5 cM, x = 1.2 gives t = 0.4 and 1400 bp.
    // The clamp keeps the result between the two SNPs.
    if (k + 1 < map.size() && map[k + 1] > map[k]) t = std::clamp((x - map[k]) / (map[k + 1] - map[k]), 0.0, 1.0);
    return std::llround(left + t * (right - left));
}

}  // namespace

void appendCrossoverRows(std::string& out, const AnalysisState& state, int replicate, int compute) {
    for (const CrossoverRecord& c : state.crossovers) {
        appendInt(out, replicate);
        out += '\t';
        appendInt(out, compute);
        out += '\t';
        // An index outside the members prints "?", so the row keeps its columns.
        out += c.child < state.members.size() ? state.members[c.child].id : "?";
        out += '\t';
        out += c.parent < state.members.size() ? state.members[c.parent].id : "?";
        out += c.maternal ? "\tmaternal\t" : "\tpaternal\t";
        out += std::to_string(c.interval);
        out += '\t';
        out += std::to_string(basePair(state, mapOf(state, c.maternal), c.interval, c.cM));
        out += '\t';
        appendShortestReal(out, c.cM);
        out += '\n';
    }
}

}  // namespace varnock
