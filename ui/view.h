// The chromosome view and its handlers, written against the window layer
// (platform/host.h) only. The menu handlers run their dialogs and hand the
// work to the engine; the paint handler draws the picture of
// picture/chromosome_view.h, which the command line's --svg draws too.
#pragma once

#include <string>
#include <vector>

#include "platform/host.h"
#include "engine/engine.h"
#include "picture/chromosome_view.h"
#include "picture/host_observer.h"
#include "state/analysis_state.h"
#include "ui/dialogs.h"
#include "ui/run_report.h"

namespace varnock {

class DozozeveDaza {
public:
    /// `options` (threads, directories) is read at every command; it must
    /// outlive the view.
    DozozeveDaza(AnalysisState& state, Host& host, const RunOptions& options);

    // Paint and pointer handlers.
    void OnDraw(Surface& paint);
    void OnMouseMove(int x, int y);
    void OnRButtonDown(int x, int y);
    void OnLButtonDblClk(int x, int y);

    // Menu commands: each runs its dialog, if any, then the engine's command
    // with an observer that draws on this view.
    void OnStartCompute();        ///< "start to compute"
    void OnMergeCloseSegments();  ///< "merge close segments"
    void OnExtendSegments();      ///< "extend2000"

    /// The gap match over [segmentStart, segmentEnd) of ZoomParameters (the
    /// zoom dialog's OK).
    void runGapMatch();

    StepInput& stepInput() { return stepInput_; }
    /// The crossover model and interference the next runs use, as the
    /// parameter dialog shows them.
    void setMeiosis(CrossoverModel model, int interference) {
        meiosis_.model = model;
        meiosis_.interference = interference;
        stepInput_.meiosisChanged();
    }
    ZoomInGap& zoomInGap() { return zoomInGap_; }
    /// The last compute run's record (empty before the first run).
    const RunRecord& lastRun() const { return lastRun_; }
    /// The command line that repeats the session's commands, the data
    /// directory absolute (empty before the first compute run; see
    /// sessionCommand).
    const std::string& lastRunCommand() const { return lastRunCommand_; }
    bool hasRun() const { return hasRun_; }
    /// What every command of this session returned, in order.
    const std::vector<CommandRecord>& records() const { return records_; }
    /// Forgets the session's runs (another dataset was loaded).
    void forgetRuns();

    ViewState& viewState() { return view_; }
    const ViewState& viewState() const { return view_; }

    /// SNP index under view x, limited to the panel (unsigned comparison: a
    /// pointer left of the margin reads the last SNP). -1 for an empty panel.
    int snpAt(int x) const;

private:
    AnalysisState& state_;
    Host& host_;
    const RunOptions& options_;
    /// The window's choice of crossover model and interference (the
    /// parameter dialog's), applied at every compute run.
    MeiosisSettings meiosis_;
    DiseaseModel model_;  ///< the parameter dialog's, put in force when it differs from the store's
    StepInput stepInput_;
    ZoomInGap zoomInGap_;
    ViewState view_;
    RunRecord lastRun_;
    std::string lastRunCommand_;
    std::vector<SessionStep> session_;  ///< every command since the data was opened
    bool hasRun_ = false;
    /// Notes a command in the session and renews the repeat line.
    void noteCommand(SessionStep step);
    std::vector<CommandRecord> records_;
};

/// The message a second pick at or left of the first gets in place of the
/// zoom dialog: such a gap holds no SNP to zoom into.
std::string emptyGapMessage(int gapStart, int gapEnd);

/// The message an empty stretch gets in place of the gap match, when the
/// zoom dialog's OK comes without two different picks.
std::string emptyStretchMessage(int start, int end);
/// What a follow-up (`command`) says when no compute run has run since the
/// data was opened, and it does nothing.
std::string noRunMessage(const std::string& command);

/// Clips segments to the gap [gapStart, gapEnd] of the view's selection.
std::vector<Segment> clipSegmentsToGap(const std::vector<Segment>& segments, int gapStart, int gapEnd);
/// The diseased region clipped to the gap: empty, or first and last index.
std::vector<int> clipDiseasedRegionToGap(const AnalysisState& state, int gapStart, int gapEnd);

}  // namespace varnock
