/*
 * Takes a store through detection, merging and two extensions, and keeps the segments of each
 * stage for later output. The stages hand over through state.segments, which each one replaces or
 * changes, so their order matters and the record is filled between them. Afterwards the record
 * alone supplies the stage names and segments, and the store only helps format the BED lines.
 */
#include "engine/stage_chain.h"

#include "pipeline/bed.h"
#include "pipeline/pipeline.h"

namespace varnock {

void StageClock::mark(const char* name) {
    const auto now = std::chrono::steady_clock::now();
    // Each entry is the time since the previous mark: marks 2 s and 5 s after the start give 2 and
    // 3.
    record_.stages.push_back({name, std::chrono::duration<double>(now - last_).count()});
    last_ = now;
}

void runStageChain(AnalysisState& state, const RunWindows& windows, const DetectionOptions& firstPass,
                   const DetectionOptions& rest, RunRecord& record, Observer& observer, StageClock* clock,
                   const StageHooks& hooks) {
    const int snps = static_cast<int>(state.snpCount());
    // Detection is the long stage; say so before it starts.
    observer.progress("detecting segments", 0, 1);
    state.segments = detectSegments(state, 0, snps, windows.window, state.runDelta, firstPass);
    observer.progress("detecting segments", 1, 1);
    record.detected = state.segments;
    // Marked before the hook runs, so the hook's time falls into "extension", together with the
    // merge.
    if (clock) clock->mark("detection");
    if (hooks.afterDetection) hooks.afterDetection();

    mergeSegmentsWithinGap(state, windows.mergeGap);
    state.mergedSegments = state.segments;
    record.merged = state.segments;
    if (hooks.afterMerge) hooks.afterMerge();

    observer.progress("extending", 0, 2);
    extendSegments(state, windows.firstStep, rest);
    record.firstExtension = state.segments;
    if (hooks.afterFirstExtension) hooks.afterFirstExtension();
    observer.progress("extending", 1, 2);
    extendSegments(state, windows.secondStep, rest);
    record.secondExtension = state.segments;
    observer.progress("extending", 2, 2);
    if (clock) clock->mark("extension");
}

// The entries point into run, which must outlive the table. Windows are worked out again from the
// recorded window, so a first step of 50 gives "extended_50".
std::vector<NamedStage> stageTable(const RunRecord& run) {
    const RunWindows windows = runWindows(run.parameters.window);
    return {{"detected", &run.detected, windows.window},
            {"merged", &run.merged, windows.mergeGap},
            {"extended_" + std::to_string(windows.firstStep), &run.firstExtension, windows.firstStep},
            {"extended_" + std::to_string(windows.secondStep), &run.secondExtension, windows.secondStep}};
}

// Lines are grouped by stage, so one region can appear under several names.
void appendStageBed(std::string& out, const AnalysisState& state, const RunRecord& run) {
    for (const NamedStage& stage : stageTable(run)) {
        for (const Segment& segment : *stage.segments) appendBedLine(out, state, segment, stage.name);
    }
}

}  // namespace varnock
