/*
 * Turns the values into counts per bin and draws them as SVG bars, with the thresholds and the
 * real length as upright lines over them. The horizontal axis is stretched to hold the largest of
 * all three inputs, so a real region longer than every null value still falls inside the frame.
 */
#include "picture/histogram.h"

#include <algorithm>
#include <cmath>

#include "picture/palette.h"
#include "picture/svg_text.h"
#include "picture/tracks.h"

namespace varnock {

std::string histogramSvg(const std::vector<double>& values, std::optional<double> real, const std::string& realLabel,
                         const std::vector<std::pair<std::string, double>>& thresholds, const std::string& title) {
    constexpr double kWidth = 720, kHeight = 300, kLeft = 60, kRight = 690, kTop = 40, kBottom = 250;
    Svg svg;
    svg.text(16, 20, title, 13, "start", palette::kText, true);
    double hi = 0;
    for (double v : values) hi = std::max(hi, v);
    if (real) hi = std::max(hi, *real);
    for (const auto& t : thresholds) hi = std::max(hi, t.second);
    // With no values, or none above zero, the axis still needs a length, since the step and the
    // bin count are divided from it.
    if (!(hi > 0)) hi = 1;
    const double step = roundStep(hi, 30);
    // The extra bin gives a largest value that is an exact multiple of the step a bin of its own:
    // 30 at a step of 1 needs bin 30, the 31st.
    const int bins = static_cast<int>(std::floor(hi / step)) + 1;
    const double top = bins * step;
    std::vector<int> counts(static_cast<std::size_t>(bins), 0);
    // With a step of 0.5 a value of 2.4 lands in bin 4, which covers 2.0 to 2.5. The clamp keeps
    // the index inside the vector.
    for (double v : values) ++counts[static_cast<std::size_t>(std::clamp(static_cast<int>(v / step), 0, bins - 1))];
    const int most = std::max(1, *std::max_element(counts.begin(), counts.end()));
    auto x = [&](double cm) { return kLeft + cm / top * (kRight - kLeft); };
    // SVG's y grows downwards, so the highest count maps to the top. With a highest count of 20, a
    // bar of 5 starts at 250 - 0.25 * 210 = 197.5.
    auto y = [&](double count) { return kBottom - count / most * (kBottom - kTop); };
    for (int b = 0; b < bins; ++b) {
        const int c = counts[static_cast<std::size_t>(b)];
        if (c == 0) continue;
        const double x0 = x(b * step), x1 = x((b + 1) * step);
        svg.group(fixedText(b * step, 2) + "\u2013" + fixedText((b + 1) * step, 2) + " cM: " + std::to_string(c) +
                  " null genome" + (c == 1 ? "" : "s"));
        svg.rect(x0 + 0.5, y(c), std::max(1.0, x1 - x0 - 1), kBottom - y(c), palette::kMarker, 0.55);
        svg.endGroup();
    }
    svg.line(kLeft, kBottom, kRight, kBottom, palette::kText);
    svg.line(kLeft, kTop, kLeft, kBottom, palette::kText);
    const double tick = roundStep(top, 8);
    for (double t = 0; t <= top + 1e-9; t += tick) {
        svg.line(x(t), kBottom, x(t), kBottom + 4, palette::kText);
        svg.text(x(t), kBottom + 16, fixedText(t, tick < 1 ? 1 : 0), 11, "middle");
    }
    svg.text((kLeft + kRight) / 2, kBottom + 34, "longest shared region of a null genome (cM)", 11, "middle");
    svg.text(kLeft - 8, kTop + 4, std::to_string(most), 11, "end");
    svg.text(kLeft - 8, kBottom, "0", 11, "end");
    for (const auto& [name, cm] : thresholds) {
        svg.line(x(cm), kTop, x(cm), kBottom, palette::kThreshold, 1.2, "5 4");
        svg.text(x(cm) + 4, kTop + 12, name, 11, "start", palette::kThreshold);
    }
    // Drawn last so that it lies over the bars and thresholds; its label runs to the left of the
    // line, while theirs run to the right.
    if (real) {
        svg.line(x(*real), kTop - 6, x(*real), kBottom, palette::kSegment, 2.5);
        svg.text(x(*real) - 4, kTop - 10, realLabel, 11, "end", palette::kSegment, true);
    }
    return svgHeader(kWidth, kHeight, title) + svg.out + "</svg>\n";
}

}  // namespace varnock
