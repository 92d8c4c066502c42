/*
 * Builds one SVG string from top to bottom: two title lines, a square scatter plot, then one bar
 * per real segment. Elements are appended in painting order, since SVG draws later ones over
 * earlier ones. The replicates' figures come ready from the calibration; only each segment's share
 * is divided out here.
 */
#include "picture/calibration_picture.h"

#include "picture/svg_text.h"

namespace varnock {

std::string calibrationSvg(const Calibration& c, const std::vector<Segment>& real) {
    const int width = 720, plot = 260, left = 70, top = 48;
    const int barsTop = top + plot + 60;
    // Grows by 24 pixels per real segment: with two of them barsTop is 48 + 260 + 60 = 368 and the
    // height 368 + 30 + 48 + 20 = 466.
    const int height = barsTop + 30 + 24 * static_cast<int>(real.size()) + 20;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
                      std::to_string(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    // The title in two lines, each within the picture's width.
    svg += "<text x=\"" + std::to_string(left) + "\" y=\"18\" font-size=\"14\">Calibration: " +
           std::to_string(c.replicates) + " simulated replicates of the family</text>\n";
    svg += "<text x=\"" + std::to_string(left) + "\" y=\"34\">" + std::to_string(c.detectedCount) +
           " detect a segment; " + std::to_string(c.atLeastAsLong) + " one at least as long as the real longest (" +
           std::to_string(c.realLongest) + " SNPs)</text>\n";
    // Precision (x) against recall (y), one dot per replicate, on axes
    // marked every quarter.
    svg += "<rect x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(top) + "\" width=\"" + std::to_string(plot) +
           "\" height=\"" + std::to_string(plot) + "\" fill=\"none\" stroke=\"#444\"/>\n";
    for (int q = 0; q <= 4; ++q) {
        const std::string value = fixedText(q / 4.0, 2);
        // SVG's y grows downward, so the value is subtracted from the bottom edge. For q = 1, x is
        // 70 + 65 = 135 and y is 308 - 65 = 243.
        const int x = left + plot * q / 4, y = top + plot - plot * q / 4;
        svg += "<line x1=\"" + std::to_string(x) + "\" y1=\"" + std::to_string(top + plot) + "\" x2=\"" +
               std::to_string(x) + "\" y2=\"" + std::to_string(top + plot + 5) + "\" stroke=\"#444\"/>\n";
        svg += "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(top + plot + 17) +
               "\" text-anchor=\"middle\">" + value + "</text>\n";
        svg += "<line x1=\"" + std::to_string(left - 5) + "\" y1=\"" + std::to_string(y) + "\" x2=\"" +
               std::to_string(left) + "\" y2=\"" + std::to_string(y) + "\" stroke=\"#444\"/>\n";
        svg += "<text x=\"" + std::to_string(left - 8) + "\" y=\"" + std::to_string(y + 4) +
               "\" text-anchor=\"end\">" + value + "</text>\n";
    }
    svg += "<text x=\"" + std::to_string(left + plot / 2) + "\" y=\"" + std::to_string(top + plot + 34) +
           "\" text-anchor=\"middle\">precision of the longest segment</text>\n";
    svg += "<text transform=\"translate(" + std::to_string(left - 42) + "," + std::to_string(top + plot / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">recall</text>\n";
    for (std::size_t k = 0; k < c.precision.size(); ++k) {
        // The vectors run parallel by replicate. One beyond the end of detected counts as not
        // detecting; recall has no such check, so it must be as long as precision.
        if (k >= c.detected.size() || !c.detected[k]) continue;  // no precision to draw
        svg += "<circle cx=\"" + fixedText(left + c.precision[k] * plot, 1) + "\" cy=\"" +
               fixedText(top + plot - c.recall[k] * plot, 1) + "\" r=\"4\" fill=\"#1565c0\" fill-opacity=\"0.5\"/>\n";
    }
    // Per real segment: the share of replicates whose disease SNP it holds.
    svg += "<text x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(barsTop) +
           "\">Real segments: share of replicates whose disease SNP each holds (0 to 1)</text>\n";
    // With no replicates the divisor is 1, which avoids a division by zero.
    const double n = c.replicates > 0 ? c.replicates : 1;
    for (std::size_t j = 0; j < real.size(); ++j) {
        const int y = barsTop + 14 + 24 * static_cast<int>(j);
        // holdingLocus needs an entry for each real segment, in the same order. A count of 30 in
        // 40 replicates gives 0.75: a fill 300 pixels wide, labelled 0.750.
        const double share = c.holdingLocus[j] / n;
        svg += "<text x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(y + 13) + "\">[" +
               std::to_string(real[j].start) + ", " + std::to_string(real[j].end) + ")</text>\n";
        svg += "<rect x=\"" + std::to_string(left + 160) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
               fixedText(share * 400, 1) + "\" height=\"16\" fill=\"#2e7d32\"/>\n";
        // The frame comes after the fill, so its outline stays visible and shows how far a share
        // of 1 would reach.
        svg += "<rect x=\"" + std::to_string(left + 160) + "\" y=\"" + std::to_string(y) +
               "\" width=\"400\" height=\"16\" fill=\"none\" stroke=\"#444\"/>\n";
        svg += "<text x=\"" + std::to_string(left + 570) + "\" y=\"" + std::to_string(y + 13) + "\">" + fixedText(share, 3) +
               "</text>\n";
    }
    return svg + "</svg>\n";
}

}  // namespace varnock
