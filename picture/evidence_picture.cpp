#include "picture/evidence_picture.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/evidence.h"
#include "picture/palette.h"
#include "picture/svg_text.h"

namespace varnock {

namespace {

constexpr double kWidth = 1100, kLeft = 70, kRight = 30, kTop = 64, kPlotHeight = 280, kGapPx = 4;
/// The two shades chromosomes alternate in, as Manhattan plots do.
constexpr const char* kShades[] = {"#37474f", "#78909c"};
constexpr const char* kBands[] = {"#f5f5f5", "#ffffff"};

}  // namespace

std::string evidenceSvg(const std::vector<ChromosomeExtent>& chromosomes, const std::vector<GenomeRegion>& regions,
                        const NullSet& null, const std::string& provenance) {
    const NullEvidence evidence(null);
    // Extents at the tables' resolution: a picture of a run and of its null
    // joined from slices (which reads them back from null.tsv) are the same.
    std::vector<ChromosomeExtent> extents = chromosomes;
    for (ChromosomeExtent& e : extents) {
        e.firstCm = roundedCentimorgans(e.firstCm);
        e.lastCm = roundedCentimorgans(std::max(e.lastCm, e.firstCm));
    }
    double total = 0;
    for (const ChromosomeExtent& e : extents) total += e.lastCm - e.firstCm;
    const double plotWidth = kWidth - kLeft - kRight;
    const double gaps = kGapPx * static_cast<double>(extents.empty() ? 0 : extents.size() - 1);
    const double scale = (plotWidth - gaps) / std::max(total, 1e-6);
    std::map<std::string, std::pair<std::size_t, double>> origin;  // chromosome -> its index, its left edge in px
    double x = kLeft;
    for (std::size_t c = 0; c < extents.size(); ++c) {
        origin.emplace(extents[c].name, std::pair{c, x});
        x += (extents[c].lastCm - extents[c].firstCm) * scale + kGapPx;
    }

    // The p-value at which a region longer than a threshold lies: at most
    // the null genomes longer than it, plus one, over N + 1.
    auto lineP = [&](double lengthCm) {
        const long long above = evidence.atLeast(std::nextafter(lengthCm, lengthCm + 1));
        return static_cast<double>(above + 1) / static_cast<double>(evidence.genomes() + 1);
    };
    const Threshold significant = evidence.significant(), suggestive = evidence.suggestive();
    std::vector<double> heights;
    double top = 2;  // -log10 p at the top of the axis
    for (const GenomeRegion& r : regions) {
        heights.push_back(std::max(0.0, -std::log10(evidence.evidenceP(r.lengthCm))));
        top = std::max(top, heights.back());
    }
    for (const Threshold* t : {&significant, &suggestive}) {
        if (t->lengthCm) top = std::max(top, -std::log10(lineP(*t->lengthCm)));
    }
    top = std::ceil(top * 1.1);
    const double bottom = kTop + kPlotHeight;
    auto y = [&](double value) { return bottom - value / top * kPlotHeight; };

    Svg svg;
    svg.out = svgHeader(kWidth, bottom + 80, "evidence along the genome");
    svg.text(kLeft, 22, "Evidence along the genome: -log10 genome-wide p-value of each shared region", 15, "start",
             palette::kText, true);
    svg.text(kLeft, 42, provenance, 12, "start", palette::kMutedText);
    for (const ChromosomeExtent& e : extents) {
        const auto [c, left] = origin.at(e.name);
        const double w = (e.lastCm - e.firstCm) * scale;
        svg.rect(left, kTop, std::max(w, 1.0), kPlotHeight, kBands[c % 2]);
        svg.text(left + w / 2, bottom + 16, e.name, 11, "middle", kShades[c % 2]);
    }
    // The axis of -log10 p, at whole steps.
    svg.line(kLeft, kTop, kLeft, bottom, palette::kMarker);
    svg.line(kLeft, bottom, kLeft + plotWidth, bottom, palette::kMarker);
    const double step = std::max(1.0, std::ceil(top / 8));
    for (double v = 0; v <= top + 1e-9; v += step) {
        svg.line(kLeft - 5, y(v), kLeft, y(v), palette::kMarker);
        svg.text(kLeft - 8, y(v) + 4, fixedText(v, 0), 11, "end", palette::kMutedText);
    }
    svg.text(kLeft + 4, kTop + 14, "-log10 p", 12, "start", palette::kText);
    for (const auto& [t, name] : {std::pair{&significant, "significant"}, {&suggestive, "suggestive"}}) {
        if (!t->lengthCm) continue;
        const double at = y(-std::log10(lineP(*t->lengthCm)));
        svg.line(kLeft, at, kLeft + plotWidth, at, palette::kThreshold, 1.2,
                 std::string_view(name) == "significant" ? nullptr : "6,4");
        svg.text(kLeft + plotWidth - 4, at - 4,
                 std::string(name) + ": longer than " + fixedText(*t->lengthCm, 4) + " cM", 11, "end",
                 palette::kThreshold);
    }
    // The weakest first, so the strongest is drawn on top.
    for (std::size_t k = regions.size(); k-- > 0;) {
        const GenomeRegion& r = regions[k];
        const auto it = origin.find(r.chromosome);
        if (it == origin.end()) continue;
        const auto [c, left] = it->second;
        const ChromosomeExtent& e = extents[c];
        const double a = left + (r.startCm - e.firstCm) * scale, w = std::max(2.0, r.lengthCm * scale);
        const double p = evidence.evidenceP(r.lengthCm);
        svg.group(r.chromosome + ":" + std::to_string(r.startBp + 1) + "-" + std::to_string(r.endBp) + ", " +
                  fixedText(r.lengthCm, 4) + " cM, genome-wide p = " + generalText(p));
        svg.rect(a, y(heights[k]) - 2, w, 4, kShades[c % 2]);
        svg.circle(a + w / 2, y(heights[k]), 3, kShades[c % 2], kShades[c % 2], 1);
        svg.endGroup();
    }
    svg.text(kLeft, bottom + 40,
             "chromosomes end to end in cM, in alternating shades; each region over its extent at the height of its "
             "p-value; lines: a region above them is longer than the threshold",
             11, "start", palette::kMutedText);
    return svg.out + "</svg>\n";
}

}  // namespace varnock
