#include "picture/genome_picture.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "picture/svg_text.h"
#include "state/quoting.h"

namespace varnock {

std::string genomeSvg(const std::vector<ChromosomeExtent>& chromosomes, const std::vector<GenomeRegion>& regions,
                      const NullSet* null) {
    const int left = 90, barWidth = 820, rowHeight = 22, top = 70;
    const int width = left + barWidth + 200;  // room for the longest region's label
    const int height = top + rowHeight * static_cast<int>(chromosomes.size()) + 40;
    double longestSpan = 0;
    for (const auto& c : chromosomes) longestSpan = std::max(longestSpan, c.lastCm - std::min(c.firstCm, c.lastCm));
    if (!(longestSpan > 0)) longestSpan = 1;
    const double scale = barWidth / longestSpan;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
                      std::to_string(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    std::string title = std::to_string(regions.size()) + " shared region" + (regions.size() == 1 ? "" : "s");
    if (!regions.empty()) {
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
        row.emplace(chromosome.name, c);
        const int y = top + rowHeight * static_cast<int>(c);
        svg += "<text x=\"" + std::to_string(left - 8) + "\" y=\"" + std::to_string(y + 12) + "\" text-anchor=\"end\">" +
               xmlEscaped(chromosome.name) + "</text>\n";
        char bar[160];
        std::snprintf(bar, sizeof bar, "<rect x=\"%d\" y=\"%d\" width=\"%.1f\" height=\"10\" fill=\"#90a4ae\"/>\n", left,
                      y + 3, (chromosome.lastCm - chromosome.firstCm) * scale);
        svg += bar;
    }
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const GenomeRegion& r = regions[i];
        const auto it = row.find(r.chromosome);
        if (it == row.end()) continue;
        const auto& chromosome = chromosomes[it->second];
        const int y = top + rowHeight * static_cast<int>(it->second);
        char mark[200];
        std::snprintf(mark, sizeof mark, "<rect x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"16\" fill=\"#c62828\"/>\n",
                      left + (r.startCm - chromosome.firstCm) * scale, y, std::max(2.0, r.lengthCm * scale));
        svg += mark;
        if (i == 0) {
            std::string label = fixedText(r.lengthCm, 4) + " cM";
            if (null && !null->genomes.empty()) label += ", p = " + generalText(evidenceFor(r.lengthCm, *null).p);
            std::snprintf(mark, sizeof mark, "<text x=\"%.1f\" y=\"%d\" fill=\"#c62828\">", 
                          left + (r.endCm - chromosome.firstCm) * scale + 6, y + 12);
            svg += mark + xmlEscaped(label) + "</text>\n";
        }
    }
    svg += "<text x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(height - 12) +
           "\">bars: chromosomes to scale in cM; red: the regions the affected relatives share</text>\n";
    return svg + "</svg>\n";
}

}  // namespace varnock
