// The chromosome view's picture, drawn from the store and the session's
// command records on any surface of the window layer: the window paints it,
// and the command line's --svg records it through a headless host. Neither
// front end owns it, so both show the same thing by construction.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/host.h"
#include "state/analysis_state.h"

namespace varnock {

/// The panel size the view's fixed scale was made for: 93 SNPs a pixel puts
/// its last SNP at x 1261, just inside the 1270-pixel axis, whose end is
/// labelled with that count. Pictures of that panel are compared pixel for
/// pixel with earlier ones, so its scale and labels never change.
inline constexpr std::size_t kStandardPanelSnps = 116414;
inline constexpr int kSnpsPerPixel = 93;
inline constexpr int kViewMargin = 10;
/// The chromosome bar runs from the margin to this x; a panel of another
/// size is stretched or squeezed to fill it.
inline constexpr int kBarEndX = 1260;
/// Heights of the diseased-region line, the chromosome bar and the axis.
inline constexpr int kRegionLineY = 560;
inline constexpr int kBarY = 580;
inline constexpr int kAxisY = 650;

/// Where SNP indices stand on the view's x axis, for the loaded panel.
class ViewScale {
public:
    /// The standard panel (and an empty store) get the fixed 93 SNPs a pixel;
    /// any other panel fills the bar from the margin to kBarEndX.
    explicit ViewScale(std::size_t snpCount);

    /// View x of SNP index `snp` (truncating toward zero).
    int x(int snp) const;
    /// SNP index under view x, limited to the panel: compared as unsigned, so
    /// a pointer left of the margin reads the last SNP, as does one past the
    /// panel's end. -1 for an empty panel.
    int snpAt(int x) const;
    /// Whether this is the fixed scale of the standard panel.
    bool fixed() const { return fixed_; }
    std::size_t snpCount() const { return snps_; }

private:
    std::size_t snps_;
    bool fixed_;
};

/// What belongs to the view alone, not to the analysis: how many times it
/// has been painted since the last compute run began, the selection's
/// double-clicks and the zoom's scale.
struct ViewState {
    /// Paints since the last compute run began: the result layer shows from
    /// the third (the run's own first paints show the bare axes while it
    /// works; a window repaints once more whenever a box over it closes).
    int drawCount = 0;
    int selectionClicks = 0;  ///< double-clicks of the gap selection so far (0 or 1)
    int zoomScale = 0;        ///< SNPs a pixel of the zoom dialog's picture
};

/// The diseased region [start, end] as a green line above the bar.
void drawDiseasedLine(Surface& surface, const ViewScale& scale, int start, int end);
/// Segments as lines of `color` on the bar, with one pen.
void drawSegmentLines(Surface& surface, const ViewScale& scale, Color color, const std::vector<Segment>& segments);

/// The part of the view every paint draws: the axes, their labels and the
/// blue chromosome bar.
void drawViewBase(Surface& paint, const AnalysisState& state);
/// The result layer: the diseased region, the store's segments in red and
/// the last run's gap-match finds (from `records`, the session's commands in
/// order) in yellow over them.
void drawResultLayer(Surface& client, const AnalysisState& state, const std::vector<CommandRecord>& records);

/// One paint of the view. On `paint`: the base. From the third paint after a
/// run began (view.drawCount above 1), on a client-area surface of `host`:
/// the result layer. Counts the paint in view.drawCount.
void paintChromosomeView(Surface& paint, Host& host, const AnalysisState& state,
                         const std::vector<CommandRecord>& records, ViewState& view);

/// The size of the view's picture as SVG: the axis runs to x 1270 and its
/// labels to y 670.
inline constexpr int kViewSvgWidth = 1320, kViewSvgHeight = 680;

/// What the window's view shows at rest after `records` (--svg): the base
/// and the result layer, without what commands drew outside the paint cycle.
/// At rest, the last paint was an erasing repaint, which drops those lines
/// and texts, and it was at least the third since the last run began (the
/// run's closing box, once closed, has the view painted again before the
/// final repaint), so the result layer shows. Before any run the window has
/// been painted on showing, and the layer holds only what a gap match found.
std::string chromosomeViewSvg(const AnalysisState& state, const std::vector<CommandRecord>& records);

}  // namespace varnock
