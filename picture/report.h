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

/// A replicate study (single chromosome, `--replicates N`) as its report
/// shows it, gathered replicate by replicate.
struct ReplicateStudy {
    /// One command of the chain, over every replicate.
    struct Command {
        std::string name;    ///< as the BED files name its segments (followUpNames)
        int replicates = 0;  ///< replicates that ran it
        int found = 0;       ///< of them, those left with at least one segment
        int holding = 0;     ///< of them, those whose longest segment holds the disease SNP
        double precisionSum = 0, recallSum = 0;  ///< of the longest segment, over those with one
    };
    /// One replicate after the chain's last command: the true region as
    /// scored (half-open), the disease SNP and the longest segment.
    struct Outcome {
        int replicate = 0;
        Segment truth;
        int diseaseSnp = 0;
        std::optional<Segment> longest;
    };
    std::vector<Command> commands;
    std::vector<Outcome> outcomes;
    std::vector<int> positions;  ///< bp of each SNP, for the picture's axis
    std::string chromosome;

    /// Adds replicate `replicate`'s records (the chain's commands, in order).
    void add(int replicate, const std::vector<CommandRecord>& records);
};

struct ReportInputs {
    std::string program = "varnock";
    /// The seed every simulation of the results ran from; none when
    /// nothing was simulated (detection on a real family alone).
    std::optional<std::uint32_t> seed;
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
    /// A single chromosome's replicate study.
    std::optional<ReplicateStudy> study;
    /// A calibration's table (as calibration.txt) and picture, when one ran.
    std::string calibrationTable;
    std::string calibrationSvg;
};

/// The distribution of the longest segments found against the truth: one
/// line per replicate (sorted by the disease SNP), its true region in green
/// and its longest segment in red, on one axis in Mb. At most `rows`
/// replicates, the first ones.
std::string replicateOutcomesSvg(const ReplicateStudy& study, std::size_t rows = 200);

/// The command line a report states: `program` and its words.
std::string reportCommand(const std::vector<std::string>& words, const std::string& program = "varnock");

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
