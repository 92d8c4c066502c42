/*
 * Draws an enlarged gap as horizontal lines and turns mouse positions back into SNP indexes.
 * Painting goes from index to pixel through zoomX, while the mouse handlers go the other way
 * through snpAt, both using the same scale and 10-pixel margin. Double-clicks and right-clicks
 * each run a two-step pick whose counter and ends live in the shared analysis state, so a
 * half-finished pick survives between events. The second double-click reports the segment length;
 * the second right-click opens the content dialog.
 */
#include "ui/zoom_in_gap.h"
#include "engine/observer.h"

#include <cstdio>
#include <utility>

namespace varnock {

namespace {

constexpr int kGapY = 350;
constexpr int kDiseasedY = 290;

void penLine(Surface& surface, Color color, int x0, int y, int x1) {
    PenId pen = surface.createPen(4, color);
    surface.selectPen(pen);
    surface.moveTo(x0, y);
    surface.lineTo(x1, y);
    surface.deletePen(pen);
}

}  // namespace

int ZoomInGapHandlers::scale() const { return view_.zoomScale < 1 ? 1 : view_.zoomScale; }

int ZoomInGapHandlers::zoomX(int snp) const {
    // Widened before subtracting so the difference cannot overflow int. With gapStart 1000 and
    // scale 5, index 1012 gives 12 / 5 + 10 = 12, and snpAt(12) gives 1010: indexes sharing a
    // pixel come back as the first of them.
    return static_cast<int>((static_cast<long long>(snp) - state_.zoomParameters.gapStart) / scale() + 10);
}

int ZoomInGapHandlers::snpAt(int x) const {
    const auto& zoom = state_.zoomParameters;
    const long long k = zoom.gapStart + (static_cast<long long>(x) - 10) * scale();
    return k > zoom.gapEnd ? zoom.gapEnd : static_cast<int>(k);
}

void ZoomInGapHandlers::OnPaint(Surface& paint) {
    const auto& zoom = state_.zoomParameters;
    penLine(paint, kBlue, 10, kGapY, zoomX(zoom.gapEnd));
    PenId red = paint.createPen(4, kRed);
    paint.selectPen(red);
    // Drawn after the blue baseline at the same height, so the red stretches cover it; the reverse
    // order would hide them.
    for (const auto& segment : state_.zoomSegments) {
        paint.moveTo(zoomX(segment.start), kGapY);
        paint.lineTo(zoomX(segment.end), kGapY);
    }
    paint.deletePen(red);
    const auto& diseased = state_.zoomDiseasedRange;
    // The range counts as present only with both ends stored; with fewer than two entries nothing
    // is drawn.
    if (diseased.size() >= 2) penLine(paint, kGreen, zoomX(diseased[0]), kDiseasedY, zoomX(diseased[1]));
}

void ZoomInGapHandlers::tick(Surface& client, int x) {
    client.moveTo(x, kGapY - 4);
    client.lineTo(x, kGapY + 4);
}

void ZoomInGapHandlers::OnLButtonDblClk(Surface& client, int x, int /*y*/) {
    client.setTransparentBackground();
    client.fillSolidRect(300, 480, 750, 510, kYellow);
    PenId black = client.createPen(1, kBlack);
    client.selectPen(black);
    const int k = snpAt(x);
    // Left of the margin the index runs below the gap, even below 0: there is
    // no SNP to describe, so the read-out is skipped but the pick still counts.
    if (k >= 0 && static_cast<std::size_t>(k) < state_.snpCount()) {
        // The genetic map may be shorter than the SNP list, in which case the read-out shows 0.
        const double cM =
            static_cast<std::size_t>(k) < state_.geneticPositions.size() ? state_.geneticPositions[k] : 0.0;
        char text[128];
        std::snprintf(text, sizeof text, "you have selected SNP:%d,genetic map(cM):%f", state_.snpPositions[k], cM);
        client.setTextColor(kRed);
        client.textOut(300, 490, text);
    }
    auto& zoom = state_.zoomParameters;
    ++zoom.pickCount;
    if (zoom.pickCount == 1) {
        zoom.segmentStart = k;
        tick(client, x);
        client.deletePen(black);
        return;
    }
    zoom.segmentEnd = k;
    // Picked right to left: the stretch is the same, so it is ordered rather
    // than searched backwards.
    if (zoom.segmentEnd < zoom.segmentStart) std::swap(zoom.segmentStart, zoom.segmentEnd);
    tick(client, x);
    client.deletePen(black);
    zoom.pickCount = 0;
    char length[96];
    // The length is the difference of the indexes, so picks at 1010 and 1030 report 20.
    // Subtracting as unsigned avoids signed overflow when an end is far below zero.
    std::snprintf(length, sizeof length, "you have selected a segment with length :%d ",
                  static_cast<int>(static_cast<unsigned>(zoom.segmentEnd) - static_cast<unsigned>(zoom.segmentStart)));
    host_.messageBox(length, kAppTitle);
    host_.messageBox("Please input information and press OK to compute ,or cancel to select again", kAppTitle);
}

void ZoomInGapHandlers::OnMouseMove(Surface& client, int x, int y) {
    client.setTransparentBackground();
    // Text is drawn with a transparent background, so the old read-out must be wiped first or
    // successive positions would pile up.
    client.fillSolidRect(779, 535, 959, 585, kWhite);
    PenId black = client.createPen(1, kBlack);
    client.selectPen(black);
    char text[96];
    std::snprintf(text, sizeof text, "x:%d,y:%d,SNP:%d", x, y, snpAt(x));
    client.setTextColor(kRed);
    client.textOut(779, 545, text);
    client.deletePen(black);
}

void ZoomInGapHandlers::OnRButtonDown(Surface& client, int x, int /*y*/) {
    const int k = snpAt(x);
    auto& zoom = state_.zoomParameters;
    ++zoom.rightPickCount;
    if (zoom.rightPickCount == 1) {
        state_.contentRange.rangeStart = k;
        tick(client, x);
        return;
    }
    state_.contentRange.rangeEnd = k;
    tick(client, x);
    // Reset before the dialog runs, so the next right-click starts a new range.
    zoom.rightPickCount = 0;
    host_.runDialog(content_);
}

}  // namespace varnock
