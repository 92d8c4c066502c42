/*
 * Draws the chromosomes as stacked horizontal bars on one shared cM scale and lays the shared
 * regions over them in red. The scale is set by the longest chromosome, so lengths can be compared
 * between rows, and the threshold bars below use it too. A map from chromosome name to row, filled
 * while the bars are drawn, then places each region. The null genomes are optional: without them
 * the p-values and the threshold rows are left out and the subtitle says so.
 */
#include "picture/genome_picture.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "engine/evidence.h"
#include "picture/palette.h"
#include "picture/svg_text.h"
#include "state/quoting.h"

namespace varnock {

std::string genomeSvg(const std::vector<ChromosomeExtent>& chromosomes, const std::vector<GenomeRegion>& regions,
                      const NullSet* null) {
    const int left = 90, barWidth = 820, rowHeight = 22, top = 70;
    const int width = left + barWidth + 200;  // room for the longest region's label
    // A null pointer and a null set without genomes are treated alike.
    const bool withNull = null && !null->genomes.empty();
    // With a null, the significant and suggestive lengths get a row each
    // under the chromosomes, drawn as bars of their length on the same scale.
    const int thresholdRows = withNull ? 2 : 0;
    // With 22 chromosomes and a null this is 70 + 22 * 24 + 40 = 638.
    const int height = top + rowHeight * (static_cast<int>(chromosomes.size()) + thresholdRows) + 40;
    double longestSpan = 0;
    for (const auto& c : chromosomes) longestSpan = std::max(longestSpan, c.lastCm - std::min(c.firstCm, c.lastCm));
    // Without chromosomes, or when none has any length, a span of 1 keeps the scale from dividing
    // by zero.
    if (!(longestSpan > 0)) longestSpan = 1;
    // Pixels per cM: a longest chromosome of 205 cM gives 4, so a region of 50 cM is 200 pixels
    // wide.
    const double scale = barWidth / longestSpan;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
                      std::to_string(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    std::string title = std::to_string(regions.size()) + " shared region" + (regions.size() == 1 ? "" : "s");
    if (!regions.empty()) {
        // Takes the first region as the longest, so the caller must pass them sorted longest
        // first.
        title += "; the longest " + fixedText(regions.front().lengthCm, 4) + " cM on " + xmlEscaped(regions.front().chromosome);
        if (null && !null->genomes.empty()) title += " (p = " + generalText(evidenceFor(regions.front().lengthCm, *null).p) + ")";
    }
    svg += "<text x=\"" + std::to_string(left) + "\" y=\"22\" font-size=\"15\">Shared regions genome-wide: " + title +
           "</text>\n";
    std::string subtitle = "no null: p-values need --null N";
    if (null && !null->genomes.empty()) {
        const Threshold five = thresholdFor(0.05, *null), one = thresholdFor(0.01, *null);
        subtitle = std::to_string(null->genomes.size()) + " null genomes; genome-wide thresholds: 5 % " +
                   (five.lengthCm ? "longer than " + fixedText(*five.lengthCm, 4) + " cM" : "NA (too few null genomes)") +
                   ", 1 % " + (one.lengthCm ? "longer than " + fixedText(*one.lengthCm, 4) + " cM" : "NA");
    }
    svg += "<text x=\"" + std::to_string(left) + "\" y=\"42\">" + subtitle + "</text>\n";
    std::map<std::string, std::size_t, std::less<>> row;
    for (std::size_t c = 0; c < chromosomes.size(); ++c) {
        const auto& chromosome = chromosomes[c];
        // emplace keeps the first row if a name occurs twice.
        row.emplace(chromosome.name, c);
        const int y = top + rowHeight * static_cast<int>(c);
        svg += "<text x=\"" + std::to_string(left - 8) + "\" y=\"" + std::to_string(y + 12) + "\" text-anchor=\"end\">" +
               xmlEscaped(chromosome.name) + "</text>\n";
        char bar[160];
        // Only numbers pass through the fixed buffer; the name, whose length is not bounded, is
        // appended as a string above.
        std::snprintf(bar, sizeof bar, "<rect x=\"%d\" y=\"%d\" width=\"%.1f\" height=\"10\" fill=\"#90a4ae\"/>\n", left,
                      y + 3, (chromosome.lastCm - chromosome.firstCm) * scale);
        svg += bar;
    }
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const GenomeRegion& r = regions[i];
        const auto it = row.find(r.chromosome);
        // A region on a chromosome that has no row is not drawn, though the title still counts it.
        if (it == row.end()) continue;
        const auto& chromosome = chromosomes[it->second];
        const int y = top + rowHeight * static_cast<int>(it->second);
        char mark[200];
        // Starts 3 pixels above the grey bar and ends 3 below it, so the region stands out. At 4
        // pixels per cM a region of 0.2 cM would be 0.8 wide; the minimum of 2 keeps it visible.
        std::snprintf(mark, sizeof mark, "<rect x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"16\" fill=\"#c62828\"/>\n",
                      left + (r.startCm - chromosome.firstCm) * scale, y, std::max(2.0, r.lengthCm * scale));
        svg += mark;
        // Only the first region is labelled, 6 pixels past its end; the 200 pixels right of the
        // bars leave room when it ends at the chromosome's end.
        if (i == 0) {
            std::string label = fixedText(r.lengthCm, 4) + " cM";
            if (null && !null->genomes.empty()) label += ", p = " + generalText(evidenceFor(r.lengthCm, *null).p);
            std::snprintf(mark, sizeof mark, "<text x=\"%.1f\" y=\"%d\" fill=\"#c62828\">", 
                          left + (r.endCm - chromosome.firstCm) * scale + 6, y + 12);
            svg += mark + xmlEscaped(label) + "</text>\n";
        }
    }
    if (withNull) {
        const NullEvidence evidence(*null);
        // Starts at the top of the first row under the chromosomes and is advanced before drawing,
        // so in the loop y is the row's lower edge: 554, then 576 for 22 chromosomes.
        int y = top + rowHeight * static_cast<int>(chromosomes.size());
        for (const auto& [name, t] :
             {std::pair{"significant", evidence.significant()}, {"suggestive", evidence.suggestive()}}) {
            y += rowHeight;
            char mark[240];
            // A threshold may have no length; its row then holds a muted note instead of a bar, so
            // the picture's height stays the same.
            if (t.lengthCm) {
                const double w = std::max(1.0, *t.lengthCm * scale);
                std::snprintf(mark, sizeof mark,
                              "<rect x=\"%d\" y=\"%d\" width=\"%.1f\" height=\"4\" fill=\"%s\"/>\n"
                              "<text x=\"%.1f\" y=\"%d\" fill=\"%s\">",
                              left, y - 8, w, palette::kThreshold, left + w + 6, y - 2, palette::kThreshold);
                svg += mark + std::string(name) + ": longer than " + fixedText(*t.lengthCm, 4) + " cM (" +
                       generalText(t.chancePerGenome) + " chance regions per genome)</text>\n";
            } else {
                std::snprintf(mark, sizeof mark, "<text x=\"%d\" y=\"%d\" fill=\"%s\">", left, y - 2,
                              palette::kMutedText);
                svg += mark + std::string(name) + ": NA (too few null genomes or regions)</text>\n";
            }
        }
    }
    svg += "<text x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(height - 12) +
           "\">bars: chromosomes to scale in cM; red: the regions the affected relatives share</text>\n";
    return svg + "</svg>\n";
}

}  // namespace varnock
