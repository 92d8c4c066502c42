/*
 * Draws a genome-wide result set as one SVG document, either with a row per chromosome or with one
 * chromosome stretched across the full width. genomeViewSvg settles the layout and a scale in
 * pixels per cM, draws bars and regions with it, then hands the same scale to the legend so that
 * threshold lengths can be compared with regions by eye. Colours and hover texts both rest on a
 * region's p-value against the null, and a null without genomes counts as no null. focusOn
 * prepares the viewport for a picked region, and extentsOfRegions supplies bars when the regions
 * are all that is known.
 */
#include "picture/genome_view.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "engine/evidence.h"
#include "picture/palette.h"
#include "picture/svg_text.h"
#include "picture/tracks.h"

namespace varnock {

namespace {

constexpr double kLeft = 70;    // chromosome names stand left of the bars
constexpr double kRight = 30;
constexpr double kTop = 66;     // two lines of title above
constexpr double kRowHeight = 24;
// Must hold the band row and the four threshold rows: they start 20 below the bars, then 22
// further, then 20 apart, so the last baseline lies at 102 of the 118.
constexpr double kLegendHeight = 118;

/// Chromosome names in genome order: 1, 2, ..., 22, then X, Y, then the
/// rest by name ("chr" ignored).
bool genomeOrder(const std::string& a, const std::string& b) {
    // The key compares rank first, then number, then name, so "chr2" gives (0, 2, "2") and sorts
    // before "chr10" with (0, 10, "10"), which plain text order would reverse.
    auto key = [](std::string name) {
        if (name.rfind("chr", 0) == 0) name = name.substr(3);
        const bool numeric = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
        const int rank = numeric ? 0 : name == "X" ? 1 : name == "Y" ? 2 : 3;
        long long number = 0;
        // Names of ten digits or more are not parsed, which keeps the value well within range;
        // their number stays 0 and the name decides among them.
        if (numeric && name.size() < 10) parseWhole(name, number);
        return std::tuple(rank, number, name);
    };
    return key(a) < key(b);
}

std::string pText(double p) { return "p = " + generalText(p); }

/// The hover title of a region: where it lies and its evidence.
std::string regionTitle(const GenomeRegion& r, const NullSet* null) {
    // The start is printed one higher than stored and the end as stored, so a region held as 999
    // to 2000 reads 1000-2000.
    std::string title = r.chromosome + ":" + std::to_string(r.startBp + 1) + "-" + std::to_string(r.endBp) + ", " +
                        fixedText(r.startCm, 2) + "-" + fixedText(r.endCm, 2) + " cM, " + fixedText(r.lengthCm, 4) +
                        " cM, " + std::to_string(r.snps) + " SNPs";
    // The p-value and its interval need at least one null genome, so without one the title ends
    // after the SNP count.
    if (null && !null->genomes.empty()) {
        const Evidence e = evidenceFor(r.lengthCm, *null);
        title += ", genome-wide " + pText(e.p) + " (95 % " + generalText(e.low) + " to " + generalText(e.high) + ")";
    }
    return title;
}

/// The legend: the colour bands, and the thresholds as bars of their
/// length on the bars' scale.
void legend(Svg& svg, const GenomeResultSet& set, double y, double scale, double width) {
    // Points into the set's own optional, so it is good for as long as the set is. Because hasNull
    // also asks for genomes, a non-null pointer here means there is at least one to compare with.
    const NullSet* null = set.hasNull() ? &*set.null : nullptr;
    double x = kLeft;
    const std::pair<EvidenceBand, const char*> bands[] = {{EvidenceBand::Strong, "p \u2264 0.01"},
                                                          {EvidenceBand::Suggestive, "p \u2264 0.05"},
                                                          {EvidenceBand::Weak, "p > 0.05"},
                                                          {EvidenceBand::Unknown, "no null: no p-value"}};
    for (const auto& [band, label] : bands) {
        // Shows either the three p-value bands or the single "no null" entry, never both: an entry
        // is passed over when its being Unknown disagrees with the null being absent.
        if ((band == EvidenceBand::Unknown) != (null == nullptr)) continue;
        svg.rect(x, y - 10, 14, 12, evidenceColor(band));
        svg.text(x + 20, y, label, 12);
        x += 130;
    }
    if (!null) return;
    double ty = y + 22;
    for (double level : {0.05, 0.01}) {
        const Threshold t = thresholdFor(level, *null);
        // Comparing doubles with == holds here because the level comes from the same literal in
        // the loop's list.
        const std::string name = level == 0.05 ? "5 %" : "1 %";
        if (!t.lengthCm) {
            svg.text(kLeft, ty, "genome-wide " + name + " threshold: NA (" + std::to_string(null->genomes.size()) +
                                    " null genomes are too few)", 12, "start", palette::kMutedText);
        } else {
            // The bar is cut short to leave 360 pixels for the text at its right. At a width of
            // 1100 it can reach 640 pixels, so at 4 pixels per cM a threshold over 160 cM is no
            // longer to scale, and the length in the label is the one to read.
            const double w = std::min(*t.lengthCm * scale, width - kLeft - kRight - 360);
            svg.line(kLeft, ty - 4, kLeft + w, ty - 4, palette::kThreshold, 3);
            svg.line(kLeft, ty - 9, kLeft, ty + 1, palette::kThreshold, 1);
            svg.line(kLeft + w, ty - 9, kLeft + w, ty + 1, palette::kThreshold, 1);
            svg.text(kLeft + w + 8, ty, "genome-wide " + name + " threshold: longer than " + fixedText(*t.lengthCm, 4) +
                                            " cM (" + generalText(t.chancePerGenome) + " chance regions per genome)",
                     12, "start", palette::kThreshold);
        }
        ty += 20;
    }
    // The field's two lengths: significant (exceeded by the longest region
    // of 5 % of null genomes) and suggestive (one chance region per genome).
    const NullEvidence evidence(*null);
    for (const auto& [name, t] : {std::pair{"significant", evidence.significant()}, {"suggestive", evidence.suggestive()}}) {
        if (!t.lengthCm) {
            svg.text(kLeft, ty, std::string(name) + ": NA (too few null genomes or regions)", 12, "start",
                     palette::kMutedText);
        } else {
            const double w = std::min(*t.lengthCm * scale, width - kLeft - kRight - 360);
            // The name is a plain char pointer, so it is wrapped in a string_view to compare its
            // text and not its address. The dashes tell the suggestive length from the significant
            // one, which shares its colour.
            svg.line(kLeft, ty - 4, kLeft + w, ty - 4, palette::kThreshold, 3, std::string_view(name) == "suggestive" ? "6,4" : nullptr);
            svg.text(kLeft + w + 8, ty, std::string(name) + ": longer than " + fixedText(*t.lengthCm, 4) + " cM (" +
                                            generalText(t.chancePerGenome) + " chance regions per genome)",
                     12, "start", palette::kThreshold);
        }
        ty += 20;
    }
}

}  // namespace

// Both limits belong to the stronger band: p = 0.01 is Strong and p = 0.05 is Suggestive, as the
// legend's labels say. The legend repeats these limits as text, so change them together.
EvidenceBand evidenceBand(const GenomeRegion& region, const NullSet* null) {
    if (!null || null->genomes.empty()) return EvidenceBand::Unknown;
    const double p = evidenceFor(region.lengthCm, *null).p;
    return p <= 0.01 ? EvidenceBand::Strong : p <= 0.05 ? EvidenceBand::Suggestive : EvidenceBand::Weak;
}

const char* evidenceColor(EvidenceBand band) {
    switch (band) {
        case EvidenceBand::Strong: return palette::kSegment;
        case EvidenceBand::Suggestive: return "#ef9a9a";
        case EvidenceBand::Weak: return "#ffcdd2";
        // Unknown leaves the switch for the return below and so shares Strong's colour. The two
        // cannot be confused in one picture, since Unknown is used when there is no null and
        // Strong needs one.
        case EvidenceBand::Unknown: break;
    }
    return palette::kSegment;
}

std::vector<ChromosomeExtent> extentsOfRegions(const std::vector<GenomeRegion>& regions) {
    std::map<std::string, double> last;
    // A chromosome seen for the first time enters the map at 0, so the maximum works from the
    // first region on, in whatever order the regions come.
    for (const GenomeRegion& r : regions) last[r.chromosome] = std::max(last[r.chromosome], r.endCm);
    std::vector<ChromosomeExtent> out;
    for (const auto& [name, end] : last) out.push_back({name, 0.0, end});
    // The map hands the names out in text order, with "10" before "2", so they are sorted again
    // into genome order.
    std::sort(out.begin(), out.end(),
              [](const ChromosomeExtent& a, const ChromosomeExtent& b) { return genomeOrder(a.name, b.name); });
    return out;
}

GenomeViewport focusOn(const GenomeResultSet& set, int index, int width) {
    GenomeViewport view;
    view.width = width;
    // An index outside the regions, such as -1 for nothing picked, gives the whole genome at the
    // asked width. A region whose chromosome has no extent ends the same way, after the loop.
    if (index < 0 || static_cast<std::size_t>(index) >= set.regions.size()) return view;
    const GenomeRegion& r = set.regions[static_cast<std::size_t>(index)];
    for (std::size_t c = 0; c < set.extents.size(); ++c) {
        if (set.extents[c].name != r.chromosome) continue;
        const ChromosomeExtent& e = set.extents[c];
        // Five times the region's length leaves twice its length on each side. A 3 cM region
        // centred at 50 cM on a 150 cM chromosome gives a span of 15, from 42.5 to 57.5; a 1 cM
        // region gets the minimum of 10. The chromosome's own length caps the span, and the 1e-3
        // keeps it above zero when that length is zero.
        const double span = std::min(std::max(r.lengthCm * 5, 10.0), std::max(e.lastCm - e.firstCm, 1e-3));
        const double centre = (r.startCm + r.endCm) / 2;
        view.chromosome = static_cast<int>(c);
        view.fromCm = centre - span / 2;
        view.toCm = centre + span / 2;
        view.picked = index;
        return view;
    }
    return view;
}

std::string genomeViewSvg(const GenomeResultSet& set, const GenomeViewport& viewport) {
    const double width = std::max(400, viewport.width);
    const NullSet* null = set.hasNull() ? &*set.null : nullptr;
    // A chromosome index outside the extents falls back to the whole genome instead of reading
    // past the end.
    const bool one = viewport.chromosome >= 0 && static_cast<std::size_t>(viewport.chromosome) < set.extents.size();
    const std::size_t rows = one ? 1 : set.extents.size();
    // The single-chromosome view needs 40 more pixels for the axis and its labels under the bar.
    const double barsBottom = kTop + kRowHeight * static_cast<double>(rows) + (one ? 40 : 0);
    const double height = barsBottom + kLegendHeight;
    Svg svg;
    svg.out = svgHeader(width, height, "shared regions genome-wide");

    std::string title = std::to_string(set.regions.size()) + " shared region" + (set.regions.size() == 1 ? "" : "s") +
                        " over " + std::to_string(set.extents.size()) + " chromosome" +
                        (set.extents.size() == 1 ? "" : "s");
    if (!set.regions.empty()) {
        // Takes the first region as the longest, so the title is right only while the set keeps
        // its regions longest first.
        const GenomeRegion& r = set.regions.front();
        title += "; the longest " + fixedText(r.lengthCm, 4) + " cM on " + r.chromosome;
        if (null) title += " (genome-wide " + pText(evidenceFor(r.lengthCm, *null).p) + ")";
    }
    svg.text(kLeft, 22, title, 15, "start", palette::kText, true);
    std::string subtitle = set.source;
    if (null) subtitle += (subtitle.empty() ? "" : ": ") + std::to_string(null->genomes.size()) + " null genomes";
    else subtitle += std::string(subtitle.empty() ? "" : ": ") + "no null (p-values need a run with --null N)";
    if (!set.extentsKnown) subtitle += "; chromosome lengths unknown without null.tsv: each bar ends at its last region";
    svg.text(kLeft, 42, subtitle, 12, "start", palette::kMutedText);

    const double barWidth = width - kLeft - kRight;
    double scale = 1;  // pixels per cM
    if (one) {
        const ChromosomeExtent& e = set.extents[static_cast<std::size_t>(viewport.chromosome)];
        // A window whose end does not lie beyond its start, like the default 0 to 0, stands for
        // the whole chromosome.
        const double from = viewport.toCm > viewport.fromCm ? viewport.fromCm : e.firstCm;
        const double to = viewport.toCm > viewport.fromCm ? viewport.toCm : e.lastCm;
        scale = barWidth / std::max(to - from, 1e-6);
        auto x = [&](double cM) { return kLeft + (cM - from) * scale; };
        // Keeps bars and regions that run past the window from spilling over the name at the left
        // or the right margin.
        auto clip = [&](double px) { return std::clamp(px, kLeft, kLeft + barWidth); };
        const double y = kTop;
        svg.text(kLeft - 8, y + 14, e.name, 13, "end", palette::kText, true);
        svg.rect(clip(x(e.firstCm)), y + 4, clip(x(e.lastCm)) - clip(x(e.firstCm)), 12, palette::kTrackBackground);
        for (std::size_t i = 0; i < set.regions.size(); ++i) {
            const GenomeRegion& r = set.regions[i];
            if (r.chromosome != e.name) continue;
            const double a = clip(x(r.startCm)), b = clip(x(r.endCm));
            // Clipping puts both ends of a region outside the window on the same edge. Without
            // this test the two-pixel minimum below would still draw a sliver there.
            if (b <= kLeft || a >= kLeft + barWidth) continue;
            svg.group(regionTitle(r, null));
            svg.rect(a, y, std::max(2.0, b - a), 20, evidenceColor(evidenceBand(r, null)));
            if (static_cast<int>(i) == viewport.picked) svg.outlined(a - 2, y - 2, std::max(2.0, b - a) + 4, 24, "none", palette::kHighlight, 2);
            svg.endGroup();
        }
        // The axis in cM under the bar, labelled at round steps.
        const double axisY = y + 32;
        svg.line(kLeft, axisY, kLeft + barWidth, axisY, palette::kMarker);
        // Asks for about one label per 110 pixels: 9 at a width of 1100, where the bar is 1000
        // wide, and never fewer than 2.
        const double step = roundStep(to - from, std::max(2, static_cast<int>(barWidth / 110)));
        // Starts at the first multiple of the step inside the window: from 42.5 with a step of 2
        // the first tick is 44. The small allowance at the end keeps a last tick that rounding has
        // pushed just past the edge.
        for (double t = std::ceil(from / step) * step; t <= to + step * 1e-9; t += step) {
            svg.line(x(t), axisY, x(t), axisY + 5, palette::kMarker);
            svg.text(x(t), axisY + 18, fixedText(t, step < 1 ? 2 : 0) + " cM", 11, "middle", palette::kMutedText);
        }
    } else {
        double longestSpan = 0;
        for (const ChromosomeExtent& e : set.extents) longestSpan = std::max(longestSpan, e.lastCm - e.firstCm);
        // The longest chromosome fills the width and the others share its scale: 250 cM over 1000
        // pixels gives 4 pixels per cM. The floor avoids dividing by zero when there are no
        // extents.
        scale = barWidth / std::max(longestSpan, 1e-6);
        std::map<std::string, std::size_t> row;
        for (std::size_t c = 0; c < set.extents.size(); ++c) {
            const ChromosomeExtent& e = set.extents[c];
            row.emplace(e.name, c);
            const double y = kTop + kRowHeight * static_cast<double>(c);
            svg.text(kLeft - 8, y + 14, e.name, 12, "end");
            svg.rect(kLeft, y + 5, (e.lastCm - e.firstCm) * scale, 10, palette::kTrackBackground);
        }
        // The weakest first, so the strongest is drawn on top.
        for (std::size_t k = set.regions.size(); k-- > 0;) {
            const GenomeRegion& r = set.regions[k];
            const auto it = row.find(r.chromosome);
            // A region on a chromosome without an extent has no row to stand in and is left out,
            // though the title still counts it.
            if (it == row.end()) continue;
            const ChromosomeExtent& e = set.extents[it->second];
            const double y = kTop + kRowHeight * static_cast<double>(it->second);
            // Places are measured from the chromosome's first cM, which is where its bar starts.
            // At least two pixels wide, so that a 0.3 cM region, 1.2 pixels at 4 per cM, can still
            // be seen.
            const double a = kLeft + (r.startCm - e.firstCm) * scale, w = std::max(2.0, r.lengthCm * scale);
            svg.group(regionTitle(r, null));
            svg.rect(a, y + 1, w, 18, evidenceColor(evidenceBand(r, null)));
            if (static_cast<int>(k) == viewport.picked) svg.outlined(a - 2, y - 1, w + 4, 22, "none", palette::kHighlight, 2);
            svg.endGroup();
        }
    }
    legend(svg, set, barsBottom + 20, scale, width);
    return svg.out + "</svg>\n";
}

}  // namespace varnock
