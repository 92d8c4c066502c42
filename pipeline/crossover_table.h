// The crossovers of the simulated meioses as a table (--breakpoints), so a
// run's crossovers can be checked against the map they were drawn on.
#pragma once

#include <string>

#include "state/analysis_state.h"

namespace varnock {

/// The header line: replicate compute member parent from interval bp cM,
/// tab-separated.
std::string crossoverTableHeader();

/// One row per entry of state.crossovers (the last family simulated), in
/// order: the replicate and the compute run of the process (1-based) it
/// belongs to, the child's and the parent's ids, paternal or maternal, the
/// interval k (the crossover lies between SNP k and SNP k + 1), the
/// crossover's base pair (interpolated within the interval on the map the
/// meiosis used) and its map position in cM on that map.
void appendCrossoverRows(std::string& out, const AnalysisState& state, int replicate, int compute);

}  // namespace varnock
