// The pedigree drawn with the standard symbols: squares for men, circles for
// women, diamonds where the sex is unknown; filled for affected, a question
// mark where the status is unknown; a dot for the carriers of the disease
// allele in a simulation, a "G" for genotyped members; generations in rows,
// each couple joined and their children hung from a line below them. Any
// pedigree the compute run takes is drawn, marriages between relatives
// included (their lines may cross).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "state/analysis_state.h"

namespace varnock {

/// Where a member's symbol was drawn, for reading a click back.
struct PedigreeSpot {
    std::size_t member = 0;
    double x = 0, y = 0;  ///< the symbol's centre
};

struct PedigreeDrawing {
    std::string svg;
    double width = 0, height = 0;
    std::vector<PedigreeSpot> spots;

    /// The member whose symbol holds (x, y), or -1.
    long long memberAt(double x, double y) const;
};

/// Generation of every member (0 the top row): one below the lower of the
/// parents; a founder who married in stands in the row above their first
/// child. A member whose ancestry loops back on itself (a broken file)
/// counts as a founder.
std::vector<int> pedigreeGenerations(const AnalysisState& state);

/// The pedigree of the store, with the carriers and genotyped members of the
/// last compute run among `records`, and `highlight` (a member index, or -1
/// for none) ringed.
PedigreeDrawing drawPedigree(const AnalysisState& state, const std::vector<CommandRecord>& records,
                             std::size_t highlight = static_cast<std::size_t>(-1));

/// The genotyped members of the last run (pipeline's genotypedMembers), in
/// genotype.txt's order, each with whether it was read as affected.
std::vector<std::pair<std::size_t, bool>> genotypedWithStatus(const AnalysisState& state);

}  // namespace varnock
