// The chromosome view and its commands, written against the window layer
// (platform/host.h) only: the same handlers run in the window, from the
// command line and in tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"
#include "pipeline/pipeline.h"
#include "state/analysis_state.h"
#include "ui/dialogs.h"

namespace varnock {

inline constexpr const char* kMergeResultFile = "linked_region_10f_3500.txt";
inline constexpr const char* kExtendResultFile = "linked_region_10f_extend2000.txt";
inline constexpr const char* kGapResultFile = "gap_result.txt";

/// View x of SNP index i: 93 SNPs a pixel after a margin of 10.
inline int snpX(int snp) { return snp / 93 + 10; }

/// What one compute run did, for summaries: stage results and timings.
struct RunRecord {
    std::uint32_t seed = 0;
    ComputeParameters parameters;
    int diseasedStart = 0;  ///< as the simulation left it (before the evaluation)
    int diseasedEnd = 0;
    std::vector<Segment> detected, merged, extended250, extended100;
    Score score;
    struct Stage {
        std::string name;
        double seconds = 0;
    };
    std::vector<Stage> stages;
};

class DozozeveDaza {
public:
    DozozeveDaza(AnalysisState& state, Host& host);

    // Paint and pointer handlers.
    void OnDraw(Surface& paint);
    void OnMouseMove(int x, int y);
    void OnRButtonDown(int x, int y);
    void OnLButtonDblClk(int x, int y);

    // Menu commands.
    void OnStartCompute();        ///< "start to compute"
    void OnMergeCloseSegments();  ///< "merge close segments"
    void OnExtendSegments();      ///< "extend2000"

    /// The gap match over [segmentStart, segmentEnd) of ZoomParameters.
    void runGapMatch();

    StepInput& stepInput() { return stepInput_; }
    ZoomInGap& zoomInGap() { return zoomInGap_; }
    /// The last compute run's record (empty before the first run).
    const RunRecord& lastRun() const { return lastRun_; }
    bool hasRun() const { return hasRun_; }

    /// SNP index under view x, limited to the panel (unsigned comparison: a
    /// pointer left of the margin reads the last SNP). -1 for an empty panel.
    int snpAt(int x) const;

private:
    void checkRunValues();

    AnalysisState& state_;
    Host& host_;
    StepInput stepInput_;
    ZoomInGap zoomInGap_;
    RunRecord lastRun_;
    bool hasRun_ = false;
};

/// Clips segments to the gap [gapStart, gapEnd] of the view's selection.
std::vector<Segment> clipSegmentsToGap(const std::vector<Segment>& segments, int gapStart, int gapEnd);
/// The diseased region clipped to the gap: empty, or first and last index.
std::vector<int> clipDiseasedRegionToGap(const AnalysisState& state, int gapStart, int gapEnd);

}  // namespace varnock
