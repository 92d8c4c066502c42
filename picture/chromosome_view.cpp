#include "picture/chromosome_view.h"

#include <cstdint>
#include <string>

#include "engine/last_run.h"
#include "platform/recorder.h"
#include "platform/svg.h"

namespace varnock {

namespace {

/// Draws a line with a fresh solid pen of width 4, then deletes the pen.
void penLine(Surface& surface, Color color, int x0, int y0, int x1, int y1) {
    PenId pen = surface.createPen(4, color);
    surface.selectPen(pen);
    surface.moveTo(x0, y0);
    surface.lineTo(x1, y1);
    surface.deletePen(pen);
}

/// A round step between axis ticks (1, 2 or 5 times a power of ten) that
/// gives at most eight intervals over `count` SNPs.
long long tickStep(std::size_t count) {
    const long long wanted = (static_cast<long long>(count) + 7) / 8;
    for (long long power = 1;; power *= 10) {
        for (long long factor : {1, 2, 5}) {
            if (factor * power >= wanted) return factor * power;
        }
    }
}

/// A label centred under its tick at x.
void tickLabel(Surface& paint, int x, const std::string& label) {
    const int width = paint.textExtent(label).cx;
    paint.textOut(x - width / 2, kAxisY + 5, label);
}

/// The labels of a panel drawn to fit: round SNP indices with their ticks,
/// the last tick at the panel's own SNP count. A label that would run into
/// the count's is left out.
void fittedAxisLabels(Surface& paint, const ViewScale& scale) {
    paint.textOut(kViewMargin, kAxisY + 5, "0");
    const std::string end = std::to_string(scale.snpCount());
    const int endLeft = kBarEndX - paint.textExtent(end).cx / 2;
    const long long step = tickStep(scale.snpCount());
    for (long long t = step; t < static_cast<long long>(scale.snpCount()); t += step) {
        const int x = scale.x(static_cast<int>(t));
        const std::string label = std::to_string(t);
        if (x + paint.textExtent(label).cx / 2 + 8 > endLeft) break;
        paint.moveTo(x, kAxisY);
        paint.lineTo(x, kAxisY - 5);
        tickLabel(paint, x, label);
    }
    paint.moveTo(kBarEndX, kAxisY);
    paint.lineTo(kBarEndX, kAxisY - 5);
    tickLabel(paint, kBarEndX, end);
}

}  // namespace

ViewScale::ViewScale(std::size_t snpCount)
    : snps_(snpCount), fixed_(snpCount == 0 || snpCount == kStandardPanelSnps) {}

int ViewScale::x(int snp) const {
    if (fixed_) return snp / kSnpsPerPixel + kViewMargin;
    return static_cast<int>(static_cast<long long>(snp) * (kBarEndX - kViewMargin) / static_cast<long long>(snps_) +
                            kViewMargin);
}

int ViewScale::snpAt(int x) const {
    const auto count = static_cast<std::uint32_t>(snps_);
    if (count == 0) return -1;
    const long long offset = static_cast<long long>(x) - kViewMargin;
    const auto k = static_cast<std::uint32_t>(
        fixed_ ? offset * kSnpsPerPixel
               : offset * static_cast<long long>(snps_) / (kBarEndX - kViewMargin) - (offset < 0 ? 1 : 0));
    return static_cast<int>(k < count ? k : count - 1);
}

void drawDiseasedLine(Surface& surface, const ViewScale& scale, int start, int end) {
    penLine(surface, kGreen, scale.x(start), kRegionLineY, scale.x(end), kRegionLineY);
}

void drawSegmentLines(Surface& surface, const ViewScale& scale, Color color, const std::vector<Segment>& segments) {
    PenId pen = surface.createPen(4, color);
    surface.selectPen(pen);
    for (const auto& segment : segments) {
        surface.moveTo(scale.x(segment.start), kBarY);
        surface.lineTo(scale.x(segment.end), kBarY);
    }
    surface.deletePen(pen);
}

void drawViewBase(Surface& paint, const AnalysisState& state) {
    const ViewScale scale(state.snpCount());
    paint.moveTo(kViewMargin, kAxisY);
    paint.lineTo(kViewMargin, 150);
    paint.moveTo(kViewMargin, kAxisY);
    paint.lineTo(1270, kAxisY);
    paint.setTransparentBackground();
    if (scale.fixed()) {
        paint.textOut(kViewMargin, kAxisY + 5, "0");
        paint.textOut(1255, kAxisY + 5, std::to_string(kStandardPanelSnps));
    } else {
        fittedAxisLabels(paint, scale);
    }
    penLine(paint, kBlue, kViewMargin, kBarY, kBarEndX, kBarY);
}

void drawResultLayer(Surface& client, const AnalysisState& state, const std::vector<CommandRecord>& records) {
    const ViewScale scale(state.snpCount());
    if (state.diseasedStart != 0) drawDiseasedLine(client, scale, state.diseasedStart, state.diseasedEnd);
    drawSegmentLines(client, scale, kRed, state.segments);
    drawSegmentLines(client, scale, kYellow, gapMatchFindsOfLastRun(records));
}

void paintChromosomeView(Surface& paint, Host& host, const AnalysisState& state,
                         const std::vector<CommandRecord>& records, ViewState& view) {
    drawViewBase(paint, state);
    // The result layer shows only from the third paint after a run began: the
    // run's own first paints show the bare axes while it works.
    if (view.drawCount > 1) drawResultLayer(*host.clientSurface(), state, records);
    ++view.drawCount;
}

std::string chromosomeViewSvg(const AnalysisState& state, const std::vector<CommandRecord>& records) {
    std::vector<DrawCall> calls;
    RecordingSurface paint(calls, DrawCall::Target::Paint);
    drawViewBase(paint, state);
    RecordingSurface client(calls, DrawCall::Target::Client);
    drawResultLayer(client, state, records);
    return renderSvg(calls, 0, kViewSvgWidth, kViewSvgHeight, "varnock chromosome view");
}

}  // namespace varnock
