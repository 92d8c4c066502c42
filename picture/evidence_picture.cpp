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

/// One mark of the picture: a stretch of a chromosome at a height of
/// -log10 p, with the tip its group shows.
struct Mark {
    std::string chromosome;
    double startCm = 0, lengthCm = 0, height = 0;
    std::string tip;
};
/// A labelled threshold across the picture.
struct Level {
    double height = 0;
    std::string label;
    bool dashed = false;
};

/// The Manhattan-style picture both the evidence of one family and the
/// combination of several are drawn as; `marks` strongest first.
std::string manhattanSvg(const std::vector<ChromosomeExtent>& chromosomes, const std::vector<Mark>& marks,
                         const std::vector<Level>& levels, const std::string& title, const std::string& provenance,
                         const std::string& footer) {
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

    double top = 2;  // -log10 p at the top of the axis
    for (const Mark& m : marks) top = std::max(top, m.height);
    for (const Level& l : levels) top = std::max(top, l.height);
    top = std::ceil(top * 1.1);
    const double bottom = kTop + kPlotHeight;
    auto y = [&](double value) { return bottom - value / top * kPlotHeight; };

    Svg svg;
    svg.out = svgHeader(kWidth, bottom + 80, "evidence along the genome");
    svg.text(kLeft, 22, title, 15, "start", palette::kText, true);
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
    for (const Level& l : levels) {
        const double at = y(l.height);
        svg.line(kLeft, at, kLeft + plotWidth, at, palette::kThreshold, 1.2, l.dashed ? "6,4" : nullptr);
        svg.text(kLeft + plotWidth - 4, at - 4, l.label, 11, "end", palette::kThreshold);
    }
    // The weakest first, so the strongest is drawn on top.
    for (std::size_t k = marks.size(); k-- > 0;) {
        const Mark& m = marks[k];
        const auto it = origin.find(m.chromosome);
        if (it == origin.end()) continue;
        const auto [c, left] = it->second;
        const ChromosomeExtent& e = extents[c];
        const double a = left + (m.startCm - e.firstCm) * scale, w = std::max(2.0, m.lengthCm * scale);
        svg.group(m.tip);
        svg.rect(a, y(m.height) - 2, w, 4, kShades[c % 2]);
        svg.circle(a + w / 2, y(m.height), 3, kShades[c % 2], kShades[c % 2], 1);
        svg.endGroup();
    }
    svg.text(kLeft, bottom + 40, footer, 11, "start", palette::kMutedText);
    return svg.out + "</svg>\n";
}

}  // namespace

std::string evidenceSvg(const std::vector<ChromosomeExtent>& chromosomes, const std::vector<GenomeRegion>& regions,
                        const NullSet& null, const std::string& provenance) {
    const NullEvidence evidence(null);
    // The p-value at which a region longer than a threshold lies: at most
    // the null genomes longer than it, plus one, over N + 1.
    auto lineP = [&](double lengthCm) {
        const long long above = evidence.atLeast(std::nextafter(lengthCm, lengthCm + 1));
        return static_cast<double>(above + 1) / static_cast<double>(evidence.genomes() + 1);
    };
    std::vector<Mark> marks;
    for (const GenomeRegion& r : regions) {
        const double p = evidence.evidenceP(r.lengthCm);
        marks.push_back({r.chromosome, r.startCm, r.lengthCm, std::max(0.0, -std::log10(p)),
                         r.chromosome + ":" + std::to_string(r.startBp + 1) + "-" + std::to_string(r.endBp) + ", " +
                             fixedText(r.lengthCm, 4) + " cM, genome-wide p = " + generalText(p)});
    }
    std::vector<Level> levels;
    const Threshold significant = evidence.significant(), suggestive = evidence.suggestive();
    for (const auto& [t, name] : {std::pair{&significant, "significant"}, {&suggestive, "suggestive"}}) {
        if (!t->lengthCm) continue;
        levels.push_back({-std::log10(lineP(*t->lengthCm)),
                          std::string(name) + ": longer than " + fixedText(*t->lengthCm, 4) + " cM",
                          std::string_view(name) != "significant"});
    }
    return manhattanSvg(chromosomes, marks, levels,
                        "Evidence along the genome: -log10 genome-wide p-value of each shared region", provenance,
                        "chromosomes end to end in cM, in alternating shades; each region over its extent at the "
                        "height of its p-value; lines: a region above them is longer than the threshold");
}

std::string combinedEvidenceSvg(const std::vector<ChromosomeExtent>& chromosomes, const CombinedEvidence& combined,
                                const std::string& provenance) {
    std::vector<Mark> marks;
    for (const CombinedInterval& s : combined.intervals) {
        marks.push_back({s.chromosome, s.startCm, std::max(0.0, s.endCm - s.startCm),
                         std::max(0.0, -std::log10(s.evidence.p)),
                         s.chromosome + ":" + std::to_string(s.startBp + 1) + "-" + std::to_string(s.endBp) +
                             ", fisher " + fixedText(s.statistic, 4) + ", " + std::to_string(s.families) + " of " +
                             std::to_string(combined.families.size()) + " families, genome-wide p = " +
                             generalText(s.evidence.p)});
    }
    std::vector<Level> levels;
    if (combined.significant.lengthCm) {
        // Above the threshold at most floor(0.05 (N + 1)) - 1 null genomes reach.
        const auto reach = static_cast<double>(combined.nullMaxima.end() -
                                               std::upper_bound(combined.nullMaxima.begin(), combined.nullMaxima.end(),
                                                                *combined.significant.lengthCm));
        levels.push_back({-std::log10((reach + 1) / static_cast<double>(combined.genomes + 1)),
                          "significant: fisher above " + fixedText(*combined.significant.lengthCm, 4), false});
    }
    return manhattanSvg(chromosomes, marks, levels,
                        "Several families combined: -log10 genome-wide p-value of Fisher's combination", provenance,
                        "chromosomes end to end in cM, in alternating shades; each stretch where some family shares "
                        "a region, at the height of its combined p-value; line: the genome-wide 5 % level");
}

}  // namespace varnock
