// A report to send: one self-contained HTML file (every picture inline as
// SVG, no script, no style sheet or font from elsewhere, so it opens
// anywhere and asks nothing of the network) with how the results were made
// and the results themselves: the settings, seed and version, the pedigree,
// the chromosome or genome picture, the regions with their evidence, the
// null's distribution when there is one and the replicate summary when
// there is one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/genome.h"
#include "state/analysis_state.h"

namespace varnock {

struct ReportInputs {
    std::string program = "varnock";
    std::uint32_t seed = 0;
    /// The command that made the results (quoted words), when known.
    std::string command;
    /// Settings as name and value, in the order shown.
    std::vector<std::pair<std::string, std::string>> settings;
    /// The store after the commands and the commands' records (a single
    /// chromosome's run); nullptr for a genome-wide report.
    const AnalysisState* state = nullptr;
    const std::vector<CommandRecord>* records = nullptr;
    /// A genome-wide run's chromosomes, regions and null (any may be empty).
    std::vector<ChromosomeExtent> extents;
    std::vector<GenomeRegion> regions;
    std::optional<NullSet> null;
    /// A replicate study's summary table (tab-separated, header first).
    std::string replicateSummary;
};

/// The report as one HTML document.
std::string reportHtml(const ReportInputs& in);

/// The models' settings (meiosis, genotyping errors, disease) as a report
/// shows them.
std::vector<std::pair<std::string, std::string>> modelSettings(const MeiosisSettings& meiosis, const DiseaseModel& disease);

/// The settings a single chromosome's report shows for the last compute
/// run among `records` with the models of `state`.
std::vector<std::pair<std::string, std::string>> runSettings(const AnalysisState& state,
                                                             const std::vector<CommandRecord>& records);

}  // namespace varnock
