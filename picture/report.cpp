#include "picture/report.h"

#include <algorithm>
#include <cstdio>

#include "engine/last_run.h"
#include "picture/genome_view.h"
#include "picture/histogram.h"
#include "picture/palette.h"
#include "picture/pedigree.h"
#include "picture/svg_text.h"
#include "picture/tracks.h"
#include "state/quoting.h"
#include "state/version.h"

namespace varnock {

namespace {

std::string html(std::string_view text) { return xmlEscaped(text); }

/// An SVG document as inline markup: its own XML needs nothing but the
/// <svg> element in HTML.
std::string inlineSvg(const std::string& svg) { return "<div class=\"picture\">\n" + svg + "</div>\n"; }

std::string cmText(const AnalysisState& state, int snp) {
    if (snp < 0 || static_cast<std::size_t>(snp) >= state.geneticPositions.size()) return "NA";
    return fixedText(state.geneticPositions[static_cast<std::size_t>(snp)], 4);
}

/// The table of the segments the last command left, each with what tells
/// for or against it: its size in three units, whether it holds the
/// disease SNP, and how much of it lies in the true region.
std::string regionTable(const AnalysisState& state, const std::vector<CommandRecord>& records) {
    const std::size_t from = afterLastRun(records);
    if (from == 0) return "<p>No compute run among the commands: no regions.</p>\n";
    const CommandRecord& run = records[from - 1];
    const bool simulated = run.name == "compute";
    const std::string stage = from == records.size() ? std::string("the run's last stage")
                                                     : followUpNames(records, from).back();
    std::vector<Segment> segments = records.back().name == "gap-match" ? state.segments : records.back().segments;
    std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) {
        return a.length() != b.length() ? a.length() > b.length() : a.start < b.start;
    });
    std::string out = "<p>" + std::to_string(segments.size()) + " segment" + (segments.size() == 1 ? "" : "s") +
                      " after " + html(stage) + ", longest first.";
    if (simulated) {
        const CommandRecord& last = records.back();
        out += " Longest segment against the true region: precision " + fixedText(last.score.precision, 3) +
               ", recall " + fixedText(last.score.recall, 3) + ".";
    }
    out += "</p>\n<table>\n<tr><th>SNP indices</th><th>bp</th><th>cM</th><th>length cM</th><th>SNPs</th>";
    if (simulated) out += "<th>holds the disease SNP</th><th>share in the true region</th>";
    out += "</tr>\n";
    const int n = static_cast<int>(state.snpCount());
    for (const Segment& s : segments) {
        const int first = std::clamp(s.start, 0, std::max(0, n - 1)), last = std::clamp(s.end - 1, 0, std::max(0, n - 1));
        if (n == 0) break;
        double length = 0;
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
            const int overlap = std::max(0, std::min(s.end, run.diseasedEnd + 1) - std::max(s.start, run.diseasedStart));
            out += std::string("<td>") + (p >= s.start && p < s.end ? "yes" : "no") + "</td><td>" +
                   fixedText(s.length() > 0 ? static_cast<double>(overlap) / s.length() : 0, 3) + "</td>";
        }
        out += "</tr>\n";
    }
    return out + "</table>\n";
}

std::string genomeRegionTable(const std::vector<GenomeRegion>& regions, const std::optional<NullSet>& null) {
    const bool evidence = null && !null->genomes.empty();
    std::string out = "<table>\n<tr><th>chromosome</th><th>bp</th><th>cM</th><th>length cM</th><th>SNPs</th>";
    if (evidence) out += "<th>p-value</th><th>95 % interval</th><th>chance regions per genome</th>";
    out += "</tr>\n";
    for (const GenomeRegion& r : regions) {
        out += "<tr><td>" + html(r.chromosome) + "</td><td>" + std::to_string(r.startBp) + "\u2013" +
               std::to_string(r.endBp) + "</td><td>" + fixedText(r.startCm, 4) + "\u2013" + fixedText(r.endCm, 4) +
               "</td><td>" + fixedText(r.lengthCm, 4) + "</td><td>" + std::to_string(r.snps) + "</td>";
        if (evidence) {
            const Evidence e = evidenceFor(r.lengthCm, *null);
            out += "<td>" + generalText(e.p) + "</td><td>" + generalText(e.low) + "\u2013" + generalText(e.high) +
                   "</td><td>" + generalText(e.chancePerGenome) + "</td>";
        }
        out += "</tr>\n";
    }
    return out + "</table>\n";
}

std::string tsvTable(const std::string& tsv) {
    std::string out = "<table>\n";
    std::size_t at = 0;
    bool header = true;
    while (at < tsv.size()) {
        std::size_t end = tsv.find('\n', at);
        if (end == std::string::npos) end = tsv.size();
        const std::string line = tsv.substr(at, end - at);
        at = end + 1;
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

}  // namespace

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
    const std::size_t from = afterLastRun(records);
    if (from > 0 && records[from - 1].name == "compute") {
        const ComputeParameters& p = records[from - 1].run.parameters;
        s.emplace_back("people, input individuals", std::to_string(p.peopleCount) + ", " + std::to_string(p.inputCount));
        s.emplace_back("disease SNP (index)", std::to_string(p.diseasePosition));
        s.emplace_back("detector", "window scan, window " +
                                       (p.windowAsTyped.empty() ? std::to_string(p.window) : p.windowAsTyped) +
                                       " (" + std::to_string(p.window) + " SNPs), delta " + std::to_string(p.delta) +
                                       " %");
    }
    for (auto& setting : modelSettings(state.meiosisSettings, state.diseaseModel)) s.push_back(std::move(setting));
    std::string commands;
    for (const CommandRecord& r : records) commands += (commands.empty() ? "" : ", ") + r.name;
    s.emplace_back("commands", commands.empty() ? "none" : commands);
    return s;
}

std::string reportHtml(const ReportInputs& in) {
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
    out += "<p>Made by " + html(in.program) + " " + html(versionString()) + " with seed " + std::to_string(in.seed) +
           " (the same seed repeats every result below).</p>\n";
    if (!in.command.empty()) out += "<p>Command: <code>" + html(in.command) + "</code></p>\n";

    out += "<h2>Settings</h2>\n<table>\n";
    for (const auto& [name, value] : in.settings) out += "<tr><th>" + html(name) + "</th><td>" + html(value) + "</td></tr>\n";
    out += "</table>\n";

    if (in.state) {
        const AnalysisState& state = *in.state;
        const std::vector<CommandRecord> none;
        const std::vector<CommandRecord>& records = in.records ? *in.records : none;
        out += "<h2>Pedigree</h2>\n" + inlineSvg(drawPedigree(state, records).svg);
        out += "<h2>Chromosome " + html(state.chromosomeName()) + "</h2>\n";
        out += "<p>Every row shares the axis. Green: the simulation's true region (dashed: the disease SNP); red: "
               "the segments each stage found; yellow: gap-match finds; each genotyped member's two copies coloured "
               "by the founder haplotype they descend from, purple the disease haplotype.</p>\n";
        const TrackSet tracks = buildTracks(state, records);
        TrackViewport whole;
        whole.fromBp = tracks.firstBp();
        whole.toBp = tracks.lastBp();
        whole.width = 1200;
        out += inlineSvg(tracksSvg(tracks, whole));
        out += "<h2>Regions and their evidence</h2>\n" + regionTable(state, records);
    }
    if (!in.extents.empty()) {
        GenomeResultSet genome;
        genome.extents = in.extents;
        genome.regions = in.regions;
        genome.null = in.null;
        genome.extentsKnown = true;
        GenomeViewport whole;
        whole.width = 1200;
        out += "<h2>Genome</h2>\n" + inlineSvg(genomeViewSvg(genome, whole));
        out += "<h2>Regions and their evidence</h2>\n";
        out += in.regions.empty() ? std::string("<p>No shared region.</p>\n") : genomeRegionTable(in.regions, in.null);
    }
    if (in.null && !in.null->genomes.empty()) {
        std::vector<double> longest;
        for (const NullGenome& g : in.null->genomes) longest.push_back(g.longest());
        std::vector<std::pair<std::string, double>> thresholds;
        for (double level : {0.05, 0.01}) {
            const Threshold t = thresholdFor(level, *in.null);
            if (t.lengthCm) thresholds.emplace_back(level == 0.05 ? "5 %" : "1 %", *t.lengthCm);
        }
        std::optional<double> real;
        std::string label;
        if (!in.regions.empty()) {
            real = in.regions.front().lengthCm;
            label = "real longest region " + fixedText(*real, 2) + " cM, p = " +
                    generalText(evidenceFor(*real, *in.null).p);
        }
        out += "<h2>The null</h2>\n<p>" + std::to_string(in.null->genomes.size()) +
               " null genomes: the family's genomes simulated without a disease locus; each contributes its longest "
               "shared region.</p>\n";
        out += inlineSvg(histogramSvg(longest, real, label, thresholds, "Longest shared region per null genome"));
    }
    if (!in.replicateSummary.empty()) out += "<h2>Replicates</h2>\n" + tsvTable(in.replicateSummary);
    out += "</body>\n</html>\n";
    return out;
}

}  // namespace varnock
