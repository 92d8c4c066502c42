/*
 * Turns the results of a run, a genome scan or a replicate study into one HTML page with its
 * pictures inlined as SVG. reportHtml goes through the inputs in a fixed order and writes a
 * section for each one that is present, calling the table builders for the numbers and the picture
 * modules for the drawings. Table builders return finished markup and escape names and other free
 * text themselves, whereas the settings functions return plain text that the page escapes.
 * ReplicateStudy::add has to run for each replicate beforehand, since the study's table and
 * picture just read the tallies and outcomes it gathered.
 */
#include "picture/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/last_run.h"
#include "engine/evidence.h"
#include "engine/shared_detector.h"
#include "picture/evidence_picture.h"
#include "picture/genome_view.h"
#include "picture/histogram.h"
#include "picture/palette.h"
#include "picture/pedigree.h"
#include "picture/svg_text.h"
#include "picture/tracks.h"
#include "pipeline/pipeline.h"
#include "state/quoting.h"
#include "state/version.h"

namespace varnock {

namespace {

// For plain text on its way into the page. Finished markup must not pass through here, or its tags
// would show up as text.
std::string html(std::string_view text) { return xmlEscaped(text); }

/// An SVG document as inline markup: its own XML needs nothing but the
/// <svg> element in HTML.
std::string inlineSvg(const std::string& svg) { return "<div class=\"picture\">\n" + svg + "</div>\n"; }

// Takes a signed index so that a negative one can be refused. An index beyond the genetic
// positions, as with no map loaded, gives "NA" instead of a read outside the vector.
std::string cmText(const AnalysisState& state, int snp) {
    if (snp < 0 || static_cast<std::size_t>(snp) >= state.geneticPositions.size()) return "NA";
    return fixedText(state.geneticPositions[static_cast<std::size_t>(snp)], 4);
}

/// The table of the segments the last command left, each with what tells
/// for or against it: its size in three units, whether it holds the
/// disease SNP, and how much of it lies in the true region.
std::string regionTable(const AnalysisState& state, const std::vector<CommandRecord>& records) {
    const std::size_t from = afterLastRun(records);
    // from is the index just after the last run, so 0 means that there was none. Past this line
    // records is not empty, which the back() calls below need.
    if (from == 0) return "<p>No compute run among the commands: no regions.</p>\n";
    const CommandRecord& run = records[from - 1];
    const bool simulated = run.name == "compute";
    // When nothing follows the run, the segments are those of its last stage; otherwise the last
    // follow-up command names them.
    const std::string stage = from == records.size() ? std::string("the run's last stage")
                                                     : followUpNames(records, from).back();
    // After a gap-match the table lists the store's segments, after other commands those in the
    // last record. It is a copy, as the sort below would otherwise reorder the caller's data.
    std::vector<Segment> segments = records.back().name == "gap-match" ? state.segments : records.back().segments;
    // Length is compared in SNPs, so the order can differ from that of the cM column. Equal
    // lengths are ordered by start, which keeps the table the same from run to run.
    std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) {
        return a.length() != b.length() ? a.length() > b.length() : a.start < b.start;
    });
    std::string out = "<p>" + std::to_string(segments.size()) + " segment" + (segments.size() == 1 ? "" : "s") +
                      " after " + html(stage) + ", longest first.";
    if (simulated) {
        // The score belongs to the last command, while the true region and the disease SNP come
        // from the run that started the chain.
        const CommandRecord& last = records.back();
        out += " Longest segment against the true region: precision " + fixedText(last.score.precision, 3) +
               ", recall " + fixedText(last.score.recall, 3) + ".";
    }
    out += "</p>\n<table>\n<tr><th>SNP indices</th><th>bp</th><th>cM</th><th>length cM</th><th>SNPs</th>";
    if (simulated) out += "<th>holds the disease SNP</th><th>share in the true region</th>";
    out += "</tr>\n";
    const int n = static_cast<int>(state.snpCount());
    for (const Segment& s : segments) {
        // These clamped indices serve the position lookups; the index column prints the segment's
        // own bounds. With 100 SNPs, [95, 105) looks up 95 and 99 but prints 95–104. The inner max
        // keeps the bounds of clamp in order when there are no SNPs.
        const int first = std::clamp(s.start, 0, std::max(0, n - 1)), last = std::clamp(s.end - 1, 0, std::max(0, n - 1));
        if (n == 0) break;
        double length = 0;
        // Checking last is enough for both lookups, since first is not greater than last in a
        // segment that holds a SNP.
        if (static_cast<std::size_t>(last) < state.geneticPositions.size()) {
            length = state.geneticPositions[static_cast<std::size_t>(last)] -
                     state.geneticPositions[static_cast<std::size_t>(first)];
        }
        out += "<tr><td>" + std::to_string(s.start) + "\u2013" + std::to_string(s.end - 1) + "</td><td>" +
               std::to_string(state.snpPositions[static_cast<std::size_t>(first)]) + "\u2013" +
               std::to_string(state.snpPositions[static_cast<std::size_t>(last)]) + "</td><td>" + cmText(state, first) +
               "\u2013" + cmText(state, last) + "</td><td>" + fixedText(length, 4) + "</td><td>" +
               std::to_string(s.length()) + "</td>";
        if (simulated) {
            const int p = run.run.parameters.diseasePosition;
            // diseasedEnd is inclusive, so + 1 makes both ranges half-open. A segment [100, 200)
            // against a region from 150 to 249 gives 200 - 150 = 50 shared SNPs, a share of 0.500.
            // Ranges that do not meet give a negative difference, which becomes 0.
            const int overlap = std::max(0, std::min(s.end, run.diseasedEnd + 1) - std::max(s.start, run.diseasedStart));
            out += std::string("<td>") + (p >= s.start && p < s.end ? "yes" : "no") + "</td><td>" +
                   fixedText(s.length() > 0 ? static_cast<double>(overlap) / s.length() : 0, 3) + "</td>";
        }
        out += "</tr>\n";
    }
    return out + "</table>\n";
}

std::string genomeRegionTable(const std::vector<GenomeRegion>& regions, const std::optional<NullSet>& null) {
    // The header and the rows test this same flag, so the three evidence columns appear in both or
    // in neither. A null set without genomes counts as no evidence.
    const bool evidence = null && !null->genomes.empty();
    std::string out = "<table>\n<tr><th>chromosome</th><th>bp</th><th>cM</th><th>length cM</th><th>SNPs</th>";
    if (evidence) out += "<th>p-value</th><th>95 % interval</th><th>chance regions per genome</th>";
    out += "</tr>\n";
    for (const GenomeRegion& r : regions) {
        out += "<tr><td>" + html(r.chromosome) + "</td><td>" + std::to_string(r.startBp) + "\u2013" +
               std::to_string(r.endBp) + "</td><td>" + fixedText(r.startCm, 4) + "\u2013" + fixedText(r.endCm, 4) +
               "</td><td>" + fixedText(r.lengthCm, 4) + "</td><td>" + std::to_string(r.snps) + "</td>";
        if (evidence) {
            // The evidence rests on the region's length in cM alone, so two regions of equal
            // length get the same values whatever their chromosome.
            const Evidence e = evidenceFor(r.lengthCm, *null);
            out += "<td>" + generalText(e.p) + "</td><td>" + generalText(e.low) + "\u2013" + generalText(e.high) +
                   "</td><td>" + generalText(e.chancePerGenome) + "</td>";
        }
        out += "</tr>\n";
    }
    return out + "</table>\n";
}

// Splits by hand so that empty cells survive: "a", tab, tab, "b" gives three cells, the middle one
// empty, and a tab at the end of a line gives an empty last cell. Dropping them would shift later
// values under the wrong heading.
std::string tsvTable(const std::string& tsv) {
    std::string out = "<table>\n";
    std::size_t at = 0;
    bool header = true;
    while (at < tsv.size()) {
        std::size_t end = tsv.find('\n', at);
        // A last line without a newline is still read. Setting at to end + 1 then steps past the
        // end and stops the loop.
        if (end == std::string::npos) end = tsv.size();
        const std::string line = tsv.substr(at, end - at);
        at = end + 1;
        // Blank lines make no row and do not use up the header flag, so the first line with text
        // becomes the heading.
        if (line.empty()) continue;
        out += "<tr>";
        std::size_t c = 0;
        while (true) {
            const std::size_t tab = line.find('\t', c);
            const std::string cell = line.substr(c, tab == std::string::npos ? std::string::npos : tab - c);
            out += (header ? "<th>" : "<td>") + html(cell) + (header ? "</th>" : "</td>");
            if (tab == std::string::npos) break;
            c = tab + 1;
        }
        out += "</tr>\n";
        header = false;
    }
    return out + "</table>\n";
}

/// The shared-region detector's regions of a run, best first, with the
/// evidence for each.
std::string sharedRegionTable(const AnalysisState& state, const RunRecord& run) {
    if (run.shared.empty()) return "<p>The shared-region detector found no region.</p>\n";
    std::string out = "<p>The shared-region detector's regions, best first (shared_regions.tsv holds the same).</p>\n"
                      "<table>\n<tr><th>rank</th><th>SNP indices</th><th>bp</th><th>cM</th><th>LOD</th><th>affected "
                      "LOD</th><th>unaffected LOD</th><th>sharers</th></tr>\n";
    // Regions are listed in the order in which the run holds them; nothing is sorted here.
    const std::size_t n = state.snpCount();
    for (std::size_t k = 0; k < run.shared.size(); ++k) {
        const SharedRegion& r = run.shared[k];
        // An empty region is left out but its rank is still used up, as the rank is k + 1. The
        // ranks shown therefore match the places in run.shared. The test for n also protects the
        // clamps below, whose upper bound would otherwise be -1.
        if (n == 0 || r.end <= r.start) continue;
        const auto first = static_cast<std::size_t>(std::clamp<long long>(r.start, 0, static_cast<long long>(n) - 1));
        const auto last = static_cast<std::size_t>(std::clamp<long long>(r.end - 1, 0, static_cast<long long>(n) - 1));
        std::string sharers;
        // Sharers are indices into the genotyped individuals, not into the pedigree's members. An
        // index outside that list is passed over.
        for (int i : r.sharers) {
            if (i >= 0 && static_cast<std::size_t>(i) < state.genotypedIndividuals.size()) {
                sharers += (sharers.empty() ? "" : ", ") + state.genotypedIndividuals[static_cast<std::size_t>(i)].id;
            }
        }
        out += "<tr><td>" + std::to_string(k + 1) + "</td><td>" + std::to_string(r.start) + "\u2013" +
               std::to_string(r.end - 1) + "</td><td>" + std::to_string(state.snpPositions[first]) + "\u2013" +
               std::to_string(state.snpPositions[last]) + "</td><td>" + cmText(state, static_cast<int>(first)) +
               "\u2013" + cmText(state, static_cast<int>(last)) + "</td><td>" + lodText(r.lod) + "</td><td>" +
               lodText(r.affectedLod) + "</td><td>" + lodText(r.unaffectedLod) + "</td><td>" +
               html(sharers) + "</td></tr>\n";
    }
    return out + "</table>\n";
}

// 3 of 4 gives "0.750 (3 of 4)". A whole of zero gives "NA", which avoids the division and does
// not pass for a share of 0.
std::string share(int part, int whole) {
    return whole > 0 ? fixedText(static_cast<double>(part) / whole, 3) + " (" + std::to_string(part) + " of " +
                           std::to_string(whole) + ")"
                     : std::string("NA");
}

/// The power and localisation table of a replicate study.
std::string studyTable(const ReplicateStudy& study) {
    std::string out =
        "<table>\n<tr><th>command</th><th>replicates</th><th>found a segment</th><th>longest holds the disease "
        "SNP</th><th>mean precision</th><th>mean recall</th></tr>\n";
    // The two kinds of column use different denominators. With 10 replicates, 8 of them with a
    // segment and a precision sum of 6.0, the found column reads 0.800 and the mean precision 6.0
    // / 8 = 0.750. A replicate without a segment thus lowers the shares but not the means.
    for (const ReplicateStudy::Command& c : study.commands) {
        out += "<tr><td>" + html(c.name) + "</td><td>" + std::to_string(c.replicates) + "</td><td>" +
               share(c.found, c.replicates) + "</td><td>" + share(c.holding, c.replicates) + "</td><td>" +
               (c.found > 0 ? fixedText(c.precisionSum / c.found, 3) : std::string("NA")) + "</td><td>" +
               (c.found > 0 ? fixedText(c.recallSum / c.found, 3) : std::string("NA")) + "</td></tr>\n";
    }
    return out + "</table>\n";
}

}  // namespace

// Takes all the records of one replicate. Tallies are matched by their place in the chain and not
// by name, so each replicate of a study must have run the same commands in the same order.
void ReplicateStudy::add(int replicate, const std::vector<CommandRecord>& records) {
    // Asking for the names from record 0 makes names[k] belong to records[k], which the loop below
    // relies on.
    const std::vector<std::string> names = followUpNames(records, 0);
    std::size_t line = 0;  // the table's line: the commands, and the shared detector's after its compute run
    auto count = [&](const std::string& name, const std::vector<Segment>& segments, const Score& score,
                     int diseasePosition) {
        // The first replicate creates the table's lines and names them; later ones find the line
        // already there and add to it.
        if (commands.size() <= line) commands.push_back({name});
        Command& c = commands[line++];
        ++c.replicates;
        // Holds the segment of the last call forEachLongest makes, and stays empty when it makes
        // none, which is how a replicate without a segment is recognised.
        std::optional<Segment> longest;
        forEachLongest(segments, [&](const Segment& s) { longest = s; });
        if (longest) {
            ++c.found;
            // Added only when a segment exists, so that dividing by found gives a mean over those
            // replicates.
            c.precisionSum += score.precision;
            c.recallSum += score.recall;
            // Segments are half-open, so a disease SNP equal to end lies outside.
            if (diseasePosition >= longest->start && diseasePosition < longest->end) ++c.holding;
        }
        return longest;
    };
    for (std::size_t k = 0; k < records.size(); ++k) {
        const CommandRecord& r = records[k];
        const std::optional<Segment> longest = count(names[k], r.segments, r.score, r.diseasePosition);
        // A compute run with the shared detector takes up two lines, its own and then
        // shared_regions, and the next command moves down by one. This works because line advances
        // inside count.
        if (r.name == "compute" && r.run.detector == Detector::Shared) {
            // Its regions, scored as the window scan's segments are.
            const std::vector<Segment> regions = regionSegments(r.run.shared);
            count("shared_regions", regions, scoreLongest(regions, r.diseasedStart, r.diseasedEnd), r.diseasePosition);
        }
        // One outcome per replicate, taken after the last command of the chain. Its longest
        // segment is that command's, not the shared detector's, and the true region is turned into
        // a half-open range with + 1. Empty records add no outcome.
        if (k + 1 == records.size()) {
            outcomes.push_back({replicate, Segment{r.diseasedStart, r.diseasedEnd + 1}, r.diseasePosition, longest});
        }
    }
}

std::string replicateOutcomesSvg(const ReplicateStudy& study, std::size_t rows) {
    std::vector<ReplicateStudy::Outcome> shown(study.outcomes.begin(),
                                               study.outcomes.begin() + static_cast<std::ptrdiff_t>(std::min(rows, study.outcomes.size())));
    // The rows were cut to the first replicates before this sort, so what is shown does not depend
    // on the disease SNPs. Equal SNPs keep the order of their replicates.
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.diseaseSnp < b.diseaseSnp; });
    const auto& pos = study.positions;
    // Rows as tall as fit in about 600 pixels, between 3 and 14.
    const double width = 1200, left = 110, right = width - 20, top = 60,
                 line = std::clamp(std::floor(600.0 / std::max<std::size_t>(shown.size(), 1)), 3.0, 14.0);
    // 100 replicates get rows of 600 / 100 = 6 pixels and a height of 60 + 600 + 40 = 700. With
    // 300 the row would be 2 pixels and is raised to 3, so the picture grows beyond the usual
    // height; with 20 it would be 30 and is held at 14.
    const double height = top + line * static_cast<double>(shown.size()) + 40;
    Svg svg;
    // Clamps the index to the study's positions and returns 0 when there are none, so segment ends
    // can be passed in unchecked.
    auto bpOf = [&](long long snp) {
        if (pos.empty()) return 0.0;
        return static_cast<double>(pos[static_cast<std::size_t>(std::clamp<long long>(snp, 0, static_cast<long long>(pos.size()) - 1))]);
    };
    // The axis spans every true region and longest segment shown, with a margin.
    double from = 0, to = 1;
    // Until the first range is seen, from and to hold placeholders. The flag makes that range
    // replace them; otherwise the axis would stretch down to 0.
    bool any = false;
    for (const auto& o : shown) {
        // Wrapping the true region in an optional lets it and the longest segment, which may be
        // absent, share one loop body.
        for (const auto& s : {std::optional<Segment>(o.truth), o.longest}) {
            if (!s) continue;
            const double a = bpOf(s->start), b = bpOf(s->end - 1);
            from = any ? std::min(from, a) : a;
            to = any ? std::max(to, b) : b;
            any = true;
        }
    }
    // With nothing to show, or with everything at one position, the axis falls back to the whole
    // panel.
    if (!any || to <= from) {
        from = pos.empty() ? 0 : pos.front();
        to = pos.empty() ? 1 : pos.back();
    }
    // Three percent on each side plus one base pair: a span of 10,000,000 gets 300,001. The extra
    // one keeps to above from even when the span is zero, so x never divides by zero.
    const double margin = (to - from) * 0.03 + 1;
    from -= margin;
    to += margin;
    auto x = [&](double bp) { return left + (bp - from) / (to - from) * (right - left); };
    svg.text(16, 18,
             "The longest segment of each replicate (red) against its true region (green; the tick is the disease "
             "SNP), sorted by the disease SNP",
             13, "start", palette::kText, true);
    if (shown.size() < study.outcomes.size()) {
        svg.text(16, 36, "The first " + std::to_string(shown.size()) + " of " + std::to_string(study.outcomes.size()) +
                             " replicates.", 12, "start", palette::kMutedText);
    }
    const double step = roundStep(to - from, 8);
    const double axis = top - 8;
    svg.line(left, axis, right, axis, palette::kMarker);
    svg.text(left - 10, axis + 4, "Mb", 11, "end", palette::kMarker);
    for (double t = std::ceil(from / step) * step; t <= to; t += step) {
        svg.line(x(t), axis - 3, x(t), axis + 3, palette::kMarker);
        // The number of decimals follows the step, so that neighbouring labels differ. A step of
        // 0.5 Mb gives ceil(0.30) = 1 decimal, 0.05 Mb gives 2, and 2 Mb gives none. Six decimals
        // already resolve a single base pair.
        svg.text(x(t), axis - 6, fixedText(t / 1e6, std::clamp(static_cast<int>(std::ceil(-std::log10(step / 1e6))), 0, 6)),
                 11, "middle", palette::kMarker);
    }
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const auto& o = shown[k];
        const double y = top + line * static_cast<double>(k);
        const double a = x(bpOf(o.truth.start)), b = x(bpOf(o.truth.end - 1));
        // At least one pixel wide, so a narrow region does not vanish; a height of line - 1 leaves
        // a gap between rows.
        svg.rect(a, y, std::max(1.0, b - a), line - 1, palette::kTrueRegion, 0.35);
        if (o.longest) {
            const double c = x(bpOf(o.longest->start)), d = x(bpOf(o.longest->end - 1));
            // Covers the middle 60 percent of the row, so the true region stays visible above and
            // below it. In a row 10 pixels high the bar starts 2 down and is 6 high.
            svg.rect(c, y + (line - 1) * 0.2, std::max(1.5, d - c), (line - 1) * 0.6, palette::kSegment);
        }
        // Drawn after both bars so that neither of them hides the tick.
        svg.line(x(bpOf(o.diseaseSnp)), y, x(bpOf(o.diseaseSnp)), y + line - 1, palette::kTrueRegion, 1.2);
    }
    svg.text(left - 10, top + 16, "replicates", 11, "end", palette::kMarker);
    svg.text(left - 10, top + 30, "(one a row)", 11, "end", palette::kMarker);
    return svgHeader(width, height, "varnock replicates") + svg.out + "</svg>\n";
}

// Returns name and value as plain text in the order in which they are to be listed. The
// interference is mentioned only for crossovers along the map, the one model here that is
// described with it.
std::vector<std::pair<std::string, std::string>> modelSettings(const MeiosisSettings& m, const DiseaseModel& d) {
    std::vector<std::pair<std::string, std::string>> s;
    s.emplace_back("meiosis", m.model == CrossoverModel::Map
                                  ? "crossovers along the genetic map, interference " + std::to_string(m.interference)
                                  : std::string("one draw per SNP interval"));
    s.emplace_back("genotyping errors", "error rate " + generalText(m.errorRate) + ", missing rate " +
                                            generalText(m.missingRate));
    s.emplace_back("disease model", "penetrance " + generalText(d.penetrance) + ", phenocopy rate " +
                                        generalText(d.phenocopy) + ", affected left unexplained " +
                                        std::to_string(d.maxMissingAffected));
    return s;
}

std::vector<std::pair<std::string, std::string>> runSettings(const AnalysisState& state,
                                                             const std::vector<CommandRecord>& records) {
    std::vector<std::pair<std::string, std::string>> s;
    s.emplace_back("chromosome", state.chromosomeName() + ", " + std::to_string(state.snpCount()) + " SNPs");
    s.emplace_back("pedigree", (state.pedigreeName.empty() ? std::string("pedigree.ped") : state.pedigreeName) + ", " +
                                   std::to_string(state.members.size()) + " members");
    // Describes the last run only. Without one, the rows on people, disease SNP and detector are
    // left out, and the table goes on with the model and the commands.
    const std::size_t from = afterLastRun(records);
    if (from > 0) {
        const RunRecord& run = records[from - 1].run;
        const ComputeParameters& p = run.parameters;
        // A simulation is described by the parameters it was given, a real family by the number of
        // members genotyped, since it has no disease SNP to name.
        if (records[from - 1].name == "compute") {
            s.emplace_back("people, input individuals", std::to_string(p.peopleCount) + ", " + std::to_string(p.inputCount));
            s.emplace_back("disease SNP (index)", std::to_string(p.diseasePosition));
        } else {
            s.emplace_back("genotyped relatives", std::to_string(state.genotypedIndividuals.size()));
        }
        // Shows the window as it was typed and the number of SNPs it came to. If no typed form was
        // kept, the number stands in both places, as in "50 (50 SNPs)".
        std::string detector = "window scan, window " +
                               (p.windowAsTyped.empty() ? std::to_string(p.window) : p.windowAsTyped) + " (" +
                               std::to_string(p.window) + " SNPs), delta " + std::to_string(p.delta) + " %";
        // This error rate is the one the detector works with; the rate listed under genotyping
        // errors comes from the simulation's settings, and the two may differ.
        if (run.detector == Detector::Shared) {
            detector += "; and the shared-region detector, error rate " + generalText(run.detectErrorRate);
        }
        s.emplace_back("detector", detector);
    }
    // The list returned by modelSettings is a temporary that lives as long as the loop, so its
    // strings can be moved out instead of copied.
    for (auto& setting : modelSettings(state.meiosisSettings, state.diseaseModel)) s.push_back(std::move(setting));
    std::string commands;
    // Lists every command, including those before the last run, which the rows above do not
    // describe.
    for (const CommandRecord& r : records) commands += (commands.empty() ? "" : ", ") + r.name;
    s.emplace_back("commands", commands.empty() ? "none" : commands);
    return s;
}

// Joins the words with single spaces exactly as they come and adds no quotes, so words that need
// quoting must already carry it.
std::string reportCommand(const std::vector<std::string>& words, const std::string& program) {
    std::string line = program;
    for (const std::string& word : words) line += " " + word;
    return line;
}

std::string reportHtml(const ReportInputs& in) {
    // The policy in the head lets the browser load nothing but inline styles and data: images. A
    // script, a linked style sheet or a web font added to the page would be blocked until the
    // policy is changed too.
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
        "img-src data:\">\n<title>" +
        html(in.program) + " report</title>\n<style>\n"
        "body{font-family:'DejaVu Sans',Arial,sans-serif;margin:24px;color:#212121;max-width:1240px}\n"
        "h1{font-size:22px}h2{font-size:17px;margin-top:28px;border-bottom:1px solid #e0e0e0}\n"
        "table{border-collapse:collapse;font-size:13px}td,th{border:1px solid #e0e0e0;padding:3px 8px;text-align:left}\n"
        "th{background:#f5f5f5}.picture{overflow-x:auto;margin:8px 0}code{background:#f5f5f5;padding:1px 4px}\n"
        "</style>\n</head>\n<body>\n";
    out += "<h1>" + html(in.program) + " report</h1>\n";
    // The presence of a seed decides how the results are described: with one they are simulated
    // and repeatable from it, without one they come from a real family.
    out += "<p>Made by " + html(in.program) + " " + html(versionString()) +
           (in.seed ? " with seed " + std::to_string(*in.seed) + " (the same seed repeats every result below).</p>\n"
                    : " from a real family's genotypes: nothing was simulated, so no seed is needed to repeat "
                      "it.</p>\n");
    if (!in.command.empty()) out += "<p>Command: <code>" + html(in.command) + "</code></p>\n";

    out += "<h2>Settings</h2>\n<table>\n";
    for (const auto& [name, value] : in.settings) out += "<tr><th>" + html(name) + "</th><td>" + html(value) + "</td></tr>\n";
    out += "</table>\n";

    if (in.state) {
        const AnalysisState& state = *in.state;
        // A named empty list, so that records can be a reference in both cases. It must live as
        // long as that reference, hence its place outside the conditional expression.
        const std::vector<CommandRecord> none;
        const std::vector<CommandRecord>& records = in.records ? *in.records : none;
        const std::size_t from = afterLastRun(records);
        const RunRecord* run = from > 0 ? &records[from - 1].run : nullptr;
        // False also when there was no run at all, so the page then carries the simulation's
        // wording.
        const bool real = from > 0 && records[from - 1].name != "compute";
        out += "<h2>Pedigree</h2>\n";
        out += state.members.empty() ? std::string("<p>No pedigree was loaded.</p>\n")
                                     : inlineSvg(drawPedigree(state, records).svg);
        out += "<h2>Chromosome " + html(state.chromosomeName()) + "</h2>\n";
        out += real ? "<p>Every row shares the axis. Red: the segments each stage found (and the shared-region "
                      "detector's regions when it ran); yellow: gap-match finds. A real family's descent is not "
                      "known: each genotyped member's calls are coloured by class (blue homozygous for the first "
                      "allele, grey heterozygous, brown homozygous for the other, blank missing) under a teal row "
                      "where the affected can share an allele (one allele is in every affected call).</p>\n"
                    : "<p>Every row shares the axis. Green: the simulation's true region (dashed: the disease SNP); "
                      "red: the segments each stage found (and the shared-region detector's regions when it "
                      "ran); yellow: gap-match finds; each genotyped member's two "
                      "copies coloured by the founder haplotype they descend from, purple the disease "
                      "haplotype.</p>\n";
        const TrackSet tracks = buildTracks(state, records);
        // Runs from the first to the last base pair of the tracks, because a page cannot be
        // scrolled or zoomed as a window can: what is left out here could not be reached.
        TrackViewport whole;
        whole.fromBp = tracks.firstBp();
        whole.toBp = tracks.lastBp();
        whole.width = 1200;
        out += inlineSvg(tracksSvg(tracks, whole));
        out += "<h2>Regions and their evidence</h2>\n" + regionTable(state, records);
        // The second table appears only if the run used the shared detector. The test for run
        // comes first because it is null when there was no run.
        if (run && run->detector == Detector::Shared) out += sharedRegionTable(state, *run);
    }
    // Independent of the section above: a page can hold a single chromosome, a genome, or both.
    // The extents decide, since the genome picture needs the chromosomes' lengths even when no
    // region was found.
    if (!in.extents.empty()) {
        GenomeResultSet genome;
        genome.extents = in.extents;
        genome.regions = in.regions;
        genome.null = in.null;
        genome.extentsKnown = true;
        GenomeViewport whole;
        whole.width = 1200;
        out += "<h2>Genome</h2>\n" + inlineSvg(genomeViewSvg(genome, whole));
        // genome.null was copied from in.null, so a positive answer here is what allows in.null to
        // be dereferenced in the lines below.
        if (genome.hasNull()) {
            const Detector detector = nullDetector(*in.null);
            out += inlineSvg(evidenceSvg(in.extents, in.regions, *in.null,
                                         evidenceProvenance(detector, in.seed, &*in.null)));
        }
        out += "<h2>Regions and their evidence</h2>\n";
        out += in.regions.empty() ? std::string("<p>No shared region.</p>\n") : genomeRegionTable(in.regions, in.null);
    }
    // Tested apart from the genome section, so the histogram also appears when no extents were
    // given.
    if (in.null && !in.null->genomes.empty()) {
        std::vector<double> longest;
        for (const NullGenome& g : in.null->genomes) longest.push_back(g.longest());
        std::vector<std::pair<std::string, double>> thresholds;
        for (double level : {0.05, 0.01}) {
            // A threshold may come back without a length; that level is then left out of the
            // histogram instead of being drawn at a made-up place.
            const Threshold t = thresholdFor(level, *in.null);
            if (t.lengthCm) thresholds.emplace_back(level == 0.05 ? "5 %" : "1 %", *t.lengthCm);
        }
        std::optional<double> real;
        std::string label;
        if (!in.regions.empty()) {
            // The first region is labelled as the longest, so the caller has to pass the regions
            // longest first. With no regions, real stays empty and the histogram gets no value to
            // mark.
            real = in.regions.front().lengthCm;
            label = "real longest region " + fixedText(*real, 2) + " cM, p = " +
                    generalText(evidenceFor(*real, *in.null).p);
        }
        out += "<h2>The null</h2>\n<p>" + std::to_string(in.null->genomes.size()) +
               " null genomes: the family's genomes simulated without a disease locus; each contributes its longest "
               "shared region.</p>\n";
        out += inlineSvg(histogramSvg(longest, real, label, thresholds, "Longest shared region per null genome"));
    }
    // Either input is enough for the section, and each is added only if present. The table is
    // plain text aligned in columns, so it goes into a pre element, escaped, to keep its spacing.
    if (!in.calibrationTable.empty() || !in.calibrationSvg.empty()) {
        out += "<h2>Calibration</h2>\n<p>The same pedigree, markers and panel simulated with a known disease "
               "locus, and detected as the real family was: how often a segment as long as the real one comes "
               "up, and how well the longest segment finds the locus.</p>\n";
        if (!in.calibrationSvg.empty()) out += inlineSvg(in.calibrationSvg);
        if (!in.calibrationTable.empty()) out += "<pre>" + html(in.calibrationTable) + "</pre>\n";
    }
    if (in.study) {
        const ReplicateStudy& study = *in.study;
        // Every command of the chain is counted once per replicate, so the first one's tally is
        // the number of replicates.
        const int count = study.commands.empty() ? 0 : study.commands.front().replicates;
        // The last seed is the first plus the count less one: seed 7 with 20 replicates reads "7
        // to 26". Raising the count to at least 1 keeps the last seed from falling below the first
        // in an empty study.
        out += "<h2>Replicates</h2>\n<p>" + std::to_string(count) + " replicate" + (count == 1 ? "" : "s") +
               ", seeds " + std::to_string(in.seed.value_or(0)) + " to " +
               std::to_string(in.seed.value_or(0) + static_cast<std::uint32_t>(std::max(count, 1)) - 1) +
               ": each is the run a separate command with its seed gives. Per command of the chain: the share of "
               "replicates left with a segment, the share whose longest segment holds the disease SNP, and the "
               "longest segment's mean precision and recall against the true region (over the replicates with a "
               "segment).</p>\n" +
               studyTable(study);
        out += inlineSvg(replicateOutcomesSvg(study));
    }
    // A summary that arrives as tab-separated text and not as a study; its first line becomes the
    // table's heading.
    if (!in.replicateSummary.empty()) out += "<h2>Replicates</h2>\n" + tsvTable(in.replicateSummary);
    out += "</body>\n</html>\n";
    return out;
}

}  // namespace varnock
