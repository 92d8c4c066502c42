// The chromosome view and its handlers, written against the window layer
// (platform/host.h) only. The menu handlers run their dialogs and hand the
// work to the engine; the paint handler also draws the command line's --svg
// picture.
#pragma once

#include <string>
#include <vector>

#include "platform/host.h"
#include "engine/engine.h"
#include "state/analysis_state.h"
#include "ui/dialogs.h"

namespace varnock {

// The view's fixed picture. The original window drew the chromosome at a
// fixed scale for the 116,414-SNP panel it was made for: 93 SNPs a pixel
// puts that panel's last SNP at x 1261, just inside the 1270-pixel axis, and
// the axis end is labelled with that panel's SNP count whatever panel is
// loaded. Both are part of the picture users compare; a panel of another
// size is drawn at the same scale (and may run past the axis).
inline constexpr int kSnpsPerPixel = 93;
inline constexpr int kViewMargin = 10;
inline constexpr const char* kAxisEndLabel = "116414";
/// Heights of the diseased-region line and the chromosome bar.
inline constexpr int kRegionLineY = 560;
inline constexpr int kBarY = 580;

/// View x of SNP index i.
inline int snpX(int snp) { return snp / kSnpsPerPixel + kViewMargin; }

/// The diseased region [start, end] as a green line above the bar.
void drawDiseasedLine(Surface& surface, int start, int end);
/// Segments as lines of `color` on the bar, with one pen.
void drawSegmentLines(Surface& surface, Color color, const std::vector<Segment>& segments);

/// What belongs to the view alone, not to the analysis: how many times it
/// has been painted since the last compute run began, the selection's
/// double-clicks and the zoom's scale.
struct ViewState {
    /// Paints since the last compute run began: the result layer shows from
    /// the third (the run's own first paints show the bare axes).
    int drawCount = 0;
    int selectionClicks = 0;  ///< double-clicks of the gap selection so far (0 or 1)
    int zoomScale = 0;        ///< SNPs a pixel of the zoom dialog's picture
};

/// The compute run's two texts at the top of the view, and the second also
/// the box at its end.
std::string scoreText(const Score& score);
std::string elapsedTimeText(double minutes);

/// Shows what the engine reports on a host: notes as message boxes, repaints,
/// progress, and the region, segments and texts drawn on the host's client
/// area outside paint (pixels put on the screen now, until the next erasing
/// repaint). The window and the command line (for the --svg picture) both
/// use it; `view` (when given) hears that a run began.
class HostObserver : public Observer {
public:
    explicit HostObserver(Host& host, ViewState* view = nullptr) : host_(host), view_(view) {}
    void runStarted() override;
    void note(std::string_view text, std::string_view caption) override;
    void repaint() override;
    void progress(std::string_view what, long done, long total) override;
    bool cancelRequested() override { return host_.cancelRequested(); }
    void regionKnown(int start, int end) override;
    void segmentsChanged(const std::vector<Segment>& segments) override;
    void scored(const Score& score) override;
    void finished(double minutes) override;

private:
    Host& host_;
    ViewState* view_;
};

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
    bool hasRun_ = false;
    std::vector<CommandRecord> records_;
};

/// The message a second pick at or left of the first gets in place of the
/// zoom dialog: such a gap holds no SNP to zoom into.
std::string emptyGapMessage(int gapStart, int gapEnd);

/// Clips segments to the gap [gapStart, gapEnd] of the view's selection.
std::vector<Segment> clipSegmentsToGap(const std::vector<Segment>& segments, int gapStart, int gapEnd);
/// The diseased region clipped to the gap: empty, or first and last index.
std::vector<int> clipDiseasedRegionToGap(const AnalysisState& state, int gapStart, int gapEnd);

}  // namespace varnock
