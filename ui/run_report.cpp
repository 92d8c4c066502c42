/*
 * Turns the session's command records into the panel's text, TSV and BED, and builds the shell
 * command lines that repeat a run or a session. The reports start from the latest compute or
 * detect record and list its stages' segments, then those of the records after it. Segments travel
 * as half-open SNP indices; the text and TSV get base pairs and cM by clipping them to the panel,
 * while BED hands them on unclipped. Command lines are built apart from the records, as an options
 * part and a words part, so that several commands can follow one set of options. No state is kept
 * between calls.
 */
#include "ui/run_report.h"

#include <algorithm>
#include <cstdio>

#include "engine/last_run.h"
#include "engine/shared_detector.h"
#include "engine/stage_chain.h"
#include "pipeline/bed.h"
#include "state/text_io.h"

namespace varnock {

namespace {

/// The last run: a compute run, or a real family's detection; nullptr
/// without either.
const CommandRecord* lastCompute(const std::vector<CommandRecord>& records, std::size_t& at) {
    // The index is unsigned, so it is tested before it is decremented: the loop ends after index 0
    // without wrapping, and an empty list is never read. The index is handed back through the
    // second parameter only on a match; callers test the pointer first.
    for (std::size_t i = records.size(); i-- > 0;) {
        if (records[i].name == "compute" || records[i].name == "detect") {
            at = i;
            return &records[i];
        }
    }
    return nullptr;
}

/// The true region as the evaluation used it, half-open.
Segment trueRegion(const CommandRecord& compute) { return {compute.diseasedStart, compute.diseasedEnd + 1}; }

// The indices are half-open, but the bp and cM ends belong to the last SNP inside, not to the one
// past it. A span outside the panel keeps bp 0 and cM "NA".
struct Span {
    bool inPanel = false;
    int firstSnp = 0, endSnp = 0, startBp = 0, endBp = 0;
    std::string startCm = "NA", endCm = "NA";
};

/// The segment clipped to the panel, in the three units.
Span spanOf(const AnalysisState& state, const Segment& segment) {
    Span span;
    const int snps = static_cast<int>(state.snpPositions.size());
    span.firstSnp = std::max(segment.start, 0);
    span.endSnp = std::min(segment.end, snps);
    // Nothing is left after clipping: the segment is empty or lies outside the panel. The original
    // indices are put back so that a report shows what was recorded. With 10 SNPs, {12, 15} clips
    // to 12 and 10, fails here and returns 12 and 15; {-3, 5} passes as 0 and 5.
    if (span.firstSnp >= span.endSnp) {
        span.firstSnp = segment.start;
        span.endSnp = segment.end;
        return span;
    }
    span.inPanel = true;
    // The end is one past the last SNP and may equal the panel's size, so positions are read one
    // before it: {2, 5} takes its bp from SNPs 2 and 4.
    const int last = span.endSnp - 1;
    span.startBp = state.snpPositions[span.firstSnp];
    span.endBp = state.snpPositions[last];
    auto cm = [&](int i) {
        std::string text;
        // The genetic positions may be fewer than the SNPs, so their own size is checked for each
        // index and one end can be "NA" while the other has a value.
        if (static_cast<std::size_t>(i) < state.geneticPositions.size()) {
            appendShortestReal(text, state.geneticPositions[i]);
        } else {
            text = "NA";
        }
        return text;
    };
    span.startCm = cm(span.firstSnp);
    span.endCm = cm(last);
    return span;
}

std::string realText(double value) {
    std::string text;
    appendShortestReal(text, value);
    return text;
}

// Declared ahead because realFamilyText, defined before it, ends with this table.
std::string stageTableText(const AnalysisState& state, const std::vector<CommandRecord>& records);

/// A real family's detection: nothing was simulated, so no seed, true region
/// or score; the shared-region detector's regions when it ran.
std::string realFamilyText(const AnalysisState& state, const std::vector<CommandRecord>& records,
                           const CommandRecord& detect, const std::string& repeat) {
    const RunRecord& run = detect.run;
    std::string out = "real family: no seed, nothing was simulated (varnock detect without --calibrate draws no "
                      "random numbers)\n";
    if (!repeat.empty()) out += "repeat with: " + repeat + "\n";
    char line[512];
    std::snprintf(line, sizeof line, "parameters: people %d, genotyped relatives %d, delta %d, window %d SNPs\n",
                  run.parameters.peopleCount, run.parameters.inputCount, run.parameters.delta,
                  run.parameters.window);
    out += line;
    if (run.detector == Detector::Shared) {
        out += "shared-region detector: " + std::to_string(run.shared.size()) + " region(s)\n";
        for (std::size_t k = 0; k < run.shared.size(); ++k) {
            // The regions are half-open like the stage segments, but the line below prints the
            // last SNP inclusively: {10, 20} reads "SNPs 10-19" here, where the stage table would
            // show 10, 20 and a count of 10.
            const Span s = spanOf(state, {run.shared[k].start, run.shared[k].end});
            std::snprintf(line, sizeof line, "  shared_%zu: SNPs %d-%d, bp %d-%d, cM %s-%s, LOD %s\n", k + 1,
                          s.firstSnp, s.endSnp - 1, s.startBp, s.endBp, s.startCm.c_str(), s.endCm.c_str(),
                          lodText(run.shared[k].lod).c_str());
            out += line;
        }
    }
    out += "no true region: precision and recall need a simulated family\n";
    return out + stageTableText(state, records);
}

/// The stages' rows under their header, as the panel shows them.
std::string stageTableText(const AnalysisState& state, const std::vector<CommandRecord>& records) {
    std::string out = "\n";
    char line[512];
    std::snprintf(line, sizeof line, "%-14s %9s %9s %7s %12s %12s %10s %10s\n", "stage", "first SNP", "end SNP",
                  "SNPs", "start bp", "end bp", "start cM", "end cM");
    out += line;
    const auto rows = reportRows(records);
    // A row outside the panel is still listed, with its recorded indices, bp 0 and cM "NA"; the
    // TSV leaves such a row out.
    for (const ReportRow& row : rows) {
        const Span s = spanOf(state, row.segment);
        std::snprintf(line, sizeof line, "%-14s %9d %9d %7d %12d %12d %10s %10s\n", row.stage.c_str(), s.firstSnp,
                      s.endSnp, s.endSnp - s.firstSnp, s.startBp, s.endBp, s.startCm.c_str(), s.endCm.c_str());
        out += line;
    }
    if (rows.empty()) out += "(no segment in any stage)\n";
    out += "\nend SNP is one past the segment's last SNP; bp and cM are those of its first and last SNP.\n";
    return out;
}

}  // namespace

std::vector<ReportRow> reportRows(const std::vector<CommandRecord>& records) {
    std::vector<ReportRow> rows;
    std::size_t at = 0;
    // The record found is the last of its kind, so whatever follows it is a follow-up command on
    // that run, and rows of earlier runs never mix in.
    const CommandRecord* compute = lastCompute(records, at);
    if (!compute) return rows;
    const RunRecord& run = compute->run;
    // Named as in the run's BED file, from the run's own window.
    for (const NamedStage& stage : stageTable(run)) {
        for (const Segment& s : *stage.segments) rows.push_back({stage.name, s});
    }
    // The names start at the first record after the run, hence the shifted index below: with the
    // run at 2, record 3 takes names[0]. A record without segments adds no row but still uses up
    // its name, which keeps names and records in step.
    const std::vector<std::string> names = followUpNames(records, at + 1);
    for (std::size_t i = at + 1; i < records.size(); ++i) {
        for (const Segment& s : records[i].segments) rows.push_back({names[i - at - 1], s});
    }
    return rows;
}

std::string runReportText(const AnalysisState& state, const std::vector<CommandRecord>& records,
                          const std::string& repeat) {
    std::size_t at = 0;
    const CommandRecord* compute = lastCompute(records, at);
    if (!compute) return "No compute run yet: run \"start to compute\" from the operation menu.\n";
    const RunRecord& run = compute->run;
    const ComputeParameters& p = run.parameters;
    std::string out;
    char line[512];
    // Branches off before the seed line, since a detection has no seed, true region or score to
    // print.
    if (compute->name == "detect") return realFamilyText(state, records, *compute, repeat);
    std::snprintf(line, sizeof line, "seed %u (a window session repeats it with VARNOCK_SEED=%u)\n", run.seed,
                  run.seed);
    out += line;
    if (!repeat.empty()) out += "repeat with: " + repeat + "\n";
    // The typed text is kept beside the SNP count because a window may be typed in another unit,
    // such as cM. Typed "250" with a window of 250 gives "250 SNPs"; a text that differs from the
    // number is followed by the count in brackets. With no typed text, the number stands for both.
    const std::string typed = p.windowAsTyped.empty() ? std::to_string(p.window) : p.windowAsTyped;
    const std::string window = typed == std::to_string(p.window) ? typed + " SNPs" : typed + " (" + std::to_string(p.window) + " SNPs)";
    std::snprintf(line, sizeof line,
                  "parameters: people %d, input individuals %d, diseased position %d, delta %d, window %s; "
                  "step %d unused\n",
                  p.peopleCount, p.inputCount, p.diseasePosition, p.delta, window.c_str(), p.step);
    out += line;
    // The stored end is inclusive, trueRegion makes it half-open for the clipping, and the line
    // below turns it back: 100 to 119 becomes {100, 120} and prints as 100-119.
    const Span region = spanOf(state, trueRegion(*compute));
    std::snprintf(line, sizeof line, "true region: SNPs %d-%d (inclusive), bp %d-%d, cM %s-%s\n", region.firstSnp,
                  region.endSnp - 1, region.startBp, region.endBp, region.startCm.c_str(), region.endCm.c_str());
    out += line;
    // The list cannot be empty here, as a run was found in it. That run is a pointer into the same
    // list, so comparing addresses tells whether anything followed it; if so, the list of
    // follow-up names has at least one entry and back() is valid.
    const CommandRecord& last = records.back();
    const std::string lastName = &last == compute ? std::string("compute") : followUpNames(records, at + 1).back();
    out += "longest segment after " + lastName + ": precision " + realText(last.score.precision) + ", recall " +
           realText(last.score.recall) + "\n";
    // After a follow-up the first score is that command's, so the run's own is added for
    // comparison. Without one, both lines would show the same numbers.
    if (&last != compute) {
        out += "longest segment of the run: precision " + realText(compute->score.precision) + ", recall " +
               realText(compute->score.recall) + "\n";
    }
    return out + stageTableText(state, records);
}

std::string runReportTsv(const AnalysisState& state, const std::vector<CommandRecord>& records) {
    // The header is written even when no run is found, so the result is then a table with no rows.
    std::string out = "stage\tfirst_snp\tend_snp\tsnps\tstart_bp\tend_bp\tstart_cM\tend_cM\n";
    std::size_t at = 0;
    const CommandRecord* compute = lastCompute(records, at);
    if (!compute) return out;
    auto add = [&](const std::string& stage, const Segment& segment) {
        const Span s = spanOf(state, segment);
        if (!s.inPanel) return;
        out += stage + '\t' + std::to_string(s.firstSnp) + '\t' + std::to_string(s.endSnp) + '\t' +
               std::to_string(s.endSnp - s.firstSnp) + '\t' + std::to_string(s.startBp) + '\t' +
               std::to_string(s.endBp) + '\t' + s.startCm + '\t' + s.endCm + '\n';
    };
    // A real family has no true region.
    if (compute->name == "compute") add("true_region", trueRegion(*compute));
    for (const ReportRow& row : reportRows(records)) add(row.stage, row.segment);
    return out;
}

std::string runReportBed(const AnalysisState& state, const std::vector<CommandRecord>& records) {
    std::string out;
    appendBedHeader(out);
    std::size_t at = 0;
    const CommandRecord* compute = lastCompute(records, at);
    if (!compute) return out;
    // A real family's: the stage BED detect writes, line for line.
    if (compute->name == "compute") appendBedLine(out, state, trueRegion(*compute), "true_region");
    for (const ReportRow& row : reportRows(records)) appendBedLine(out, state, row.segment, row.stage);
    return out;
}

namespace {

/// A word as a POSIX shell reads it back: bare when it holds only characters
/// the shell takes literally, else in single quotes.
std::string shellWord(const std::string& word) {
    // The emptiness test is needed because the search finds no bad character in an empty word
    // either; left bare, it would vanish from the command line and the option before it would take
    // the next word as its value. It becomes a pair of single quotes instead.
    const bool bare = !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                              "0123456789_./:=+,@%-") == std::string::npos;
    if (bare) return word;
    std::string quoted = "'";
    // A single quote cannot be escaped inside single quotes, so each one closes the quoting, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::string shellLine(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) line += (line.empty() ? "" : " ") + shellWord(word);
    return line;
}

std::string repeatOptions(const RunRecord& run, const RunOptions& options, const MeiosisSettings& meiosis,
                          const DiseaseModel& model) {
    std::string command = "varnock";
    auto add = [&](const std::string& option, const std::string& value) {
        command += " " + option + " " + shellWord(value);
    };
    // Seed, data directory and crossover model are written whatever their values; the options
    // tested below appear only when set or when they differ from the value they are compared with.
    add("--seed", std::to_string(run.seed));
    add("--dir", options.dataDir);
    if (!options.pedigreeFile.empty()) add("--pedigree", options.pedigreeFile);
    if (!options.carrier.empty()) add("--carrier", options.carrier);
    if (options.founderPool > 0) add("--founder-pool", std::to_string(options.founderPool));
    add("--meiosis", meiosis.model == CrossoverModel::Interval ? "interval" : "map");
    // Left out for the interval model, with which the parameter dialog accepts no interference but
    // 4.
    if (meiosis.model == CrossoverModel::Map) add("--interference", std::to_string(meiosis.interference));
    // A default-constructed model supplies the values to compare with, so a changed default in
    // DiseaseModel carries over here without an edit.
    const DiseaseModel classic;
    if (meiosis.errorRate != 0) add("--error-rate", realText(meiosis.errorRate));
    if (meiosis.missingRate != 0) add("--missing-rate", realText(meiosis.missingRate));
    if (model.penetrance != classic.penetrance) add("--penetrance", realText(model.penetrance));
    if (model.phenocopy != classic.phenocopy) add("--phenocopy", realText(model.phenocopy));
    if (model.maxMissingAffected != classic.maxMissingAffected) {
        add("--max-missing-affected", std::to_string(model.maxMissingAffected));
    }
    return command;
}

std::string computeWords(const ComputeParameters& p) {
    // The window is repeated as typed, so a window in cM is converted again for the panel loaded
    // then. It is free text and therefore quoted, unlike the numbers before it.
    return "compute --position " + std::to_string(p.diseasePosition) + " --delta " + std::to_string(p.delta) +
           " --window " + shellWord(p.windowAsTyped.empty() ? std::to_string(p.window) : p.windowAsTyped);
}

std::string gapMatchWords(const ZoomParameters& zoom) {
    // The caller must pass the settings as they were before the search, which moves the stretch's
    // start; the view takes a copy for this.
    return "gap-match --from " + std::to_string(zoom.segmentStart) + " --to " + std::to_string(zoom.segmentEnd) +
           " --step " + std::to_string(zoom.step) + " --d " + realText(zoom.d) + " --shift " +
           std::to_string(zoom.shiftUnit) + " --times " + std::to_string(zoom.times);
}

std::string repeatCommand(const RunRecord& run, const RunOptions& options, const MeiosisSettings& meiosis,
                          const DiseaseModel& model) {
    return repeatOptions(run, options, meiosis, model) + " " + computeWords(run.parameters);
}

std::string sessionCommand(const std::vector<SessionStep>& steps) {
    // The size serves as "no run found", since no valid index can equal it. Steps with empty
    // options are follow-ups and are passed over.
    std::size_t last = steps.size();
    for (std::size_t k = steps.size(); k-- > 0;) {
        if (!steps[k].options.empty()) {
            last = k;
            break;
        }
    }
    if (last == steps.size()) return {};
    // Back over the earlier runs while one command line can hold them: the
    // same seed, data and models (the line's options) as the last run.
    std::size_t from = 0;
    for (std::size_t k = last; k-- > 0;) {
        if (!steps[k].options.empty() && steps[k].options != steps[last].options) {
            // For the steps run A, merge, run B, merge, run B, the scan back from index 4 stops at
            // 0, so this starts at 1, and the loop below moves on to 2, past the merge that
            // belonged to A. That loop always ends, at the last run at the latest, because its
            // options are not empty.
            from = k + 1;
            while (steps[from].options.empty()) ++from;  // start at a run, not at what followed the other
            break;
        }
    }
    // The options go in once and hold for all the commands after them. The words are already
    // quoted where needed, so they are joined as they are; the steps after the last run are
    // included too.
    std::string command = steps[last].options;
    for (std::size_t k = from; k < steps.size(); ++k) command += " " + steps[k].words;
    return command;
}

}  // namespace varnock
