// The detection stages, described once: the first pass over the whole panel,
// the merge of close segments, then two extension stages, all with steps
// derived from one window (runWindows). The compute run, varnock detect, its
// calibration's replicates and the replicate driver run them through
// runStageChain; every writer (the stage BED, the window's run report, the
// plot, the summary) names them through stageTable.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace varnock {

/// Times the stages of a run for its record: mark(name) closes the stage
/// that began at the last mark (or at construction).
class StageClock {
public:
    explicit StageClock(RunRecord& record) : record_(record), last_(std::chrono::steady_clock::now()) {}
    void mark(const char* name);

private:
    RunRecord& record_;
    std::chrono::steady_clock::time_point last_;
};

/// What a caller does between the stages (its report lines, its drawing);
/// each may be empty.
struct StageHooks {
    std::function<void()> afterDetection;       ///< state.segments: the first pass's segments
    std::function<void()> afterMerge;           ///< state.segments: merged
    std::function<void()> afterFirstExtension;  ///< state.segments: after the first extension
};

/// Runs the stages on the store's genotypes and shared allele codes with
/// windows.window SNPs a window and state.runDelta as the tolerance:
/// detection over the whole panel (with `firstPass`, which may carry
/// prepared windows), merge within windows.mergeGap, extension by
/// windows.firstStep then windows.secondStep (with `rest`). Leaves
/// state.segments and state.mergedSegments as the compute run does, fills
/// the four stages of `record`, and marks "detection" and "extension" on
/// `clock` when given. The observer hears progress only.
void runStageChain(AnalysisState& state, const RunWindows& windows, const DetectionOptions& firstPass,
                   const DetectionOptions& rest, RunRecord& record, Observer& observer, StageClock* clock = nullptr,
                   const StageHooks& hooks = {});

/// One stage of a run as every writer names it.
struct NamedStage {
    std::string name;                       ///< "detected", "merged", "extended_<N/2>", "extended_<N/5>"
    const std::vector<Segment>* segments;   ///< the record's
    int step = 0;                           ///< merge: the gap joined; extensions: the step; detection: the window
};

/// The four stages of `run`, in order, named from the run's own window
/// (run.parameters.window): with the default 500, "extended_250" and
/// "extended_100"; with --window 200, "extended_100" and "extended_40".
std::vector<NamedStage> stageTable(const RunRecord& run);

/// Appends the BED lines of every stage of `run` (after the header), named
/// as stageTable names them.
void appendStageBed(std::string& out, const AnalysisState& state, const RunRecord& run);

}  // namespace varnock
