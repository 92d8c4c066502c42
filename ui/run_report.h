// The last compute run in the field's own terms, for the window's run panel:
// its seed and parameters, the true region, the segments of every stage (and
// of the follow-up commands run on it) in SNP indices, base pairs and cM,
// and its precision and recall. The same rows are saved as BED or TSV.
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"
#include "state/analysis_state.h"

namespace varnock {

/// One segment of one stage.
struct ReportRow {
    std::string stage;  ///< "detected", "merged", "extended_250", ..., "gap_match"
    Segment segment;    ///< SNP indices, half-open
};

/// The rows of the last compute run among `records` (the session's commands
/// in order) and of the commands after it; empty without a compute run.
std::vector<ReportRow> reportRows(const std::vector<CommandRecord>& records);

/// The panel's text: plain, aligned, for reading and copying; `repeat` (when
/// not empty) is the command line that repeats the run. Without a compute
/// run it says so.
std::string runReportText(const AnalysisState& state, const std::vector<CommandRecord>& records,
                          const std::string& repeat = {});
/// The varnock command line that repeats `run`: its seed, the data and
/// pedigree options of `options`, the crossover and error model, the disease
/// model and the compute options (the window as typed), each only where it
/// differs from varnock's default; words quoted for a POSIX shell.
std::string repeatCommand(const RunRecord& run, const RunOptions& options, const MeiosisSettings& meiosis,
                          const DiseaseModel& model);
/// repeatCommand's words before the command: "varnock" and its options.
std::string repeatOptions(const RunRecord& run, const RunOptions& options, const MeiosisSettings& meiosis,
                          const DiseaseModel& model);
/// `words` joined by spaces, each quoted for a POSIX shell where it needs it.
std::string shellLine(const std::vector<std::string>& words);
/// The compute command with the run's parameters, as repeatCommand ends.
std::string computeWords(const ComputeParameters& parameters);
/// The gap-match command with the stretch and the settings of `zoom`.
std::string gapMatchWords(const ZoomParameters& zoom);

/// One command of a window session: its words on the command line and, for
/// a compute run, the options before the commands that repeat it.
struct SessionStep {
    std::string options;  ///< repeatOptions() of a compute run; empty for any other command
    std::string words;
};
/// The command line that repeats the session's commands (empty before the
/// first compute run): every command since the data was opened, or, when
/// an earlier run had another seed, data or model than the last (one line
/// has one of each), from the first run that shares them.
std::string sessionCommand(const std::vector<SessionStep>& steps);
/// The rows as tab-separated values with a header line: stage, first_snp,
/// end_snp (one past the last), snps, start_bp and end_bp (first and last
/// SNP), start_cM and end_cM; the true region comes first as "true_region".
std::string runReportTsv(const AnalysisState& state, const std::vector<CommandRecord>& records);
/// The same rows as BED lines, with the header of varnock's BED files.
std::string runReportBed(const AnalysisState& state, const std::vector<CommandRecord>& records);

}  // namespace varnock
