#include "cli/summary.h"

#include <algorithm>
#include <cstdio>

#include "engine/stage_chain.h"
#include "state/text_io.h"
#include "state/version.h"

namespace varnock {

namespace {

std::string real_(double value) {
    std::string out;
    appendShortestReal(out, value);
    return out;
}

std::string segmentsJson(const std::vector<Segment>& segments) {
    std::string out = "[";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i) out += ", ";
        out += "[" + std::to_string(segments[i].start) + ", " + std::to_string(segments[i].end) + "]";
    }
    return out + "]";
}

}  // namespace

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // JSON is UTF-8: a byte that is not part of a well-formed character
        // (a path in another encoding) is written as U+FFFD, not as itself.
        const std::size_t length = utf8CharLength(std::string_view(text).substr(i));
        if (length == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out.append(text, i, length);
        }
        i += length;
    }
    return out + "\"";
}

namespace {

/// {"snps": [a, b], "bp": [..], "cM": [..]}: `snps` as varnock gives them
/// (a segment's end one past its last SNP, a region's inclusive), then the
/// base pairs and genetic positions of the first and the last SNP inside
/// the panel (null when none is).
std::string locatedJson(const AnalysisState& state, int a, int b, int first, int last) {
    std::string out = "{\"snps\": [" + std::to_string(a) + ", " + std::to_string(b) + "]";
    first = std::max(first, 0);
    last = std::min(last, static_cast<int>(state.snpCount()) - 1);
    if (first > last) return out + ", \"bp\": null, \"cM\": null}";
    out += ", \"bp\": [" + std::to_string(state.snpPositions[first]) + ", " + std::to_string(state.snpPositions[last]) +
           "], \"cM\": ";
    const auto& cM = state.geneticPositions;
    if (static_cast<std::size_t>(last) < cM.size()) {
        out += "[" + real_(cM[first]) + ", " + real_(cM[last]) + "]";
    } else {
        out += "null";
    }
    return out + "}";
}

std::string segmentJson(const AnalysisState& state, const Segment& s) {
    return locatedJson(state, s.start, s.end, s.start, s.end - 1);
}

std::string regionJson(const AnalysisState& state, int start, int end) {
    return locatedJson(state, start, end, start, end);
}

std::string locatedSegmentsJson(const AnalysisState& state, const std::vector<Segment>& segments) {
    std::string out = "[";
    for (std::size_t i = 0; i < segments.size(); ++i) out += (i ? ", " : "") + segmentJson(state, segments[i]);
    return out + "]";
}

template <class T, class Show>
std::string orNull(const std::optional<T>& value, Show show) {
    return value ? show(*value) : "null";
}

/// {"snps": {"precision": .., "recall": ..}, "bp": {..}, "cM": {..}}: the
/// segments against the region in each unit (null where undefined).
std::string unitScoresJson(const AnalysisState& state, const std::vector<Segment>& segments, const CommandRecord& c) {
    // Nothing found has no score, not a recall of 0, as in the other metrics.
    const UnitScores scores = segments.empty() ? UnitScores{}
                                               : unitScores(segments, c.diseasedStart, c.diseasedEnd,
                                                            state.snpPositions, state.geneticPositions);
    auto number = [](double v) { return real_(v); };
    auto unit = [&](const char* name, const UnitScore& score) {
        return jsonString(name) + ": {\"precision\": " + orNull(score.precision, number) +
               ", \"recall\": " + orNull(score.recall, number) + "}";
    };
    return "{" + unit("snps", scores.snps) + ", " + unit("bp", scores.bp) + ", " + unit("cM", scores.cM) + "}";
}

std::string metricsJson(const AnalysisState& state, const CommandRecord& c) {
    const RegionMetrics& m = c.metrics;
    auto number = [](double v) { return real_(v); };
    auto integer = [](long long v) { return std::to_string(v); };
    // The longest segment is the one precision and recall rate; all the
    // segments are what a BED of the command's segments gives `varnock score`.
    std::vector<Segment> longest;
    forEachLongest(c.segments, [&](const Segment& s) { longest.assign(1, s); });
    return "{\"overlap_precision\": " + orNull(m.overlapPrecision, number) +
           ", \"overlap_recall\": " + orNull(m.overlapRecall, number) +
           ", \"position\": " + std::to_string(c.diseasePosition) + ", \"position_in_segment\": " +
           orNull(m.positionInSegment, [](bool v) { return std::string(v ? "true" : "false"); }) +
           ", \"distance_snps\": " + orNull(m.distanceSnps, integer) +
           ", \"distance_bp\": " + orNull(m.distanceBp, integer) +
           ", \"longest_by_unit\": " + unitScoresJson(state, longest, c) +
           ", \"segments_by_unit\": " + unitScoresJson(state, c.segments, c) + "}";
}

}  // namespace

namespace {

/// The model the simulation drew meioses by, and the maps it drew them on
/// with their lengths (first to last SNP, cM).
std::string meiosisJson(const AnalysisState& state) {
    const MeiosisSettings& m = state.meiosisSettings;
    auto length = [](const std::vector<double>& cM) { return cM.empty() ? std::string("null") : real_(cM.back() - cM.front()); };
    const bool sexes = state.sexSpecificMapsInUse();
    std::string out = std::string("{\"model\": ") + jsonString(crossoverModelName(m.model)) +
                      ", \"interference\": " + std::to_string(m.interferenceInForce()) + ", \"maps\": " +
                      (sexes ? "\"sex-specific\"" : "\"sex-averaged\"") + ", \"map_length_cM\": {\"averaged\": " +
                      length(state.geneticPositions);
    if (sexes) out += ", \"male\": " + length(state.maleGeneticPositions) + ", \"female\": " + length(state.femaleGeneticPositions);
    out += "}, \"error_rate\": " + real_(m.errorRate) + ", \"missing_rate\": " + real_(m.missingRate) + "}";
    return out;
}

/// A detected region, located (segmentJson), or null.
std::string optionalSegmentJson(const AnalysisState& state, const std::optional<Segment>& segment) {
    return segment ? segmentJson(state, *segment) : "null";
}

/// The command's first region, whether it holds the locus, and the
/// detectable truth of the last compute run with the segments' scores
/// against it (all but the first region null for a real family). JSON
/// members, each starting with ", ".
std::string truthMembersJson(const AnalysisState& state, const CommandRecord& c,
                             const std::optional<Segment>& detectable, bool real) {
    std::string out = ", \"top\": " + optionalSegmentJson(state, c.top) + ", \"locus_in_top\": ";
    if (real) return out + "null, \"detectable_region\": null, \"detectable_metrics\": null";
    out += orNull(locusIn(c.top, c.diseasePosition), [](bool v) { return std::string(v ? "true" : "false"); });
    // Inclusive, as the diseased region is written.
    out += ", \"detectable_region\": " +
           (detectable ? regionJson(state, detectable->start, detectable->end - 1) : std::string("null"));
    if (!detectable) return out + ", \"detectable_metrics\": null";
    CommandRecord against = c;
    against.diseasedStart = detectable->start;
    against.diseasedEnd = detectable->end - 1;
    against.metrics =
        regionMetrics(c.segments, against.diseasedStart, against.diseasedEnd, c.diseasePosition, state.snpPositions);
    return out + ", \"detectable_metrics\": " + metricsJson(state, against);
}

}  // namespace

std::string diseaseModelJson(const DiseaseModel& m) {
    return "{\"penetrance\": " + real_(m.penetrance) + ", \"phenocopy\": " + real_(m.phenocopy) +
           ", \"max_missing_affected\": " + std::to_string(m.maxMissingAffected) + "}";
}

std::string runSettingsJson(Detector detector, double detectErrorRate, const std::string& window, double delta,
                            const MeiosisSettings& meiosis, const DiseaseModel& model) {
    const bool shared = detector == Detector::Shared;
    return ",\n  \"detector\": " + jsonString(detectorName(detector)) +
           (shared ? ",\n  \"detect_error_rate\": " + real_(detectErrorRate) : std::string()) +
           ",\n  \"window\": " + (shared ? std::string("null") : jsonString(window)) +
           ",\n  \"delta\": " + (shared ? std::string("null") : real_(delta)) + ",\n  \"meiosis\": {\"model\": " +
           jsonString(crossoverModelName(meiosis.model)) + ", \"interference\": " +
           std::to_string(meiosis.interferenceInForce()) + ", \"error_rate\": " + real_(meiosis.errorRate) +
           ", \"missing_rate\": " + real_(meiosis.missingRate) + "},\n  \"disease_model\": " + diseaseModelJson(model);
}

namespace {

/// The summary's head: the seed, the markers, the founders (none for a
/// real family) and how the run was made.
std::string summaryHead(const AnalysisState& state, const std::string& seed, bool real) {
    std::string out = "{\n  \"seed\": " + seed + ",\n  \"snps\": " + std::to_string(state.snpCount()) +
                      ",\n  \"founders\": ";
    if (real) {
        out += "null,\n  \"founder_samples\": null";
    } else {
        out += "[";
        for (std::size_t j = 0; j < state.founderIndices.size(); ++j) {
            out += (j ? ", " : "") + std::to_string(state.founderIndices[j]);
        }
        out += "],\n  \"founder_samples\": [";
        for (std::size_t j = 0; j < state.founderSamples.size(); ++j) {
            const std::string& name = state.founderSamples[j];
            out += (j ? ", " : "") + (name.empty() ? std::string("null") : jsonString(name));
        }
        out += "]";
    }
    out += ",\n  \"chromosome\": " + jsonString(state.chromosomeName());
    out += ",\n  \"version\": " + jsonString(versionString());
    out += ",\n  \"meiosis\": " + meiosisJson(state);
    out += ",\n  \"disease_model\": " + diseaseModelJson(state.diseaseModel);
    return out;
}

/// A staged run's parameters, as compute's dialog holds them or as detect
/// reads a real family (no position, no step).
std::string parametersJson(const CommandRecord& c) {
    const auto& p = c.run.parameters;
    if (c.name == "compute") {
        return ", \"parameters\": {\"people\": " + std::to_string(p.peopleCount) +
               ", \"inputs\": " + std::to_string(p.inputCount) + ", \"position\": " +
               std::to_string(p.diseasePosition) + ", \"delta\": " + std::to_string(p.delta) +
               ", \"window\": " + std::to_string(p.window) + ", \"window_as_typed\": " +
               jsonString(p.windowAsTyped.empty() ? std::to_string(p.window) : p.windowAsTyped) +
               ", \"step\": " + std::to_string(p.step) + ", \"step_used\": false}";
    }
    return ", \"parameters\": {\"people\": " + std::to_string(p.peopleCount) +
           ", \"inputs\": " + std::to_string(p.inputCount) + ", \"position\": null, \"delta\": " +
           std::to_string(p.delta) + ", \"step\": null, \"window\": " + std::to_string(p.window) + "}";
}

/// The shared-region detector's regions of a run, best first.
std::string sharedRegionsJson(const AnalysisState& state, const RunRecord& r) {
    std::string out = ", \"detector\": \"shared\", \"detect_error_rate\": " + real_(r.detectErrorRate) +
                      ", \"shared_regions\": [";
    for (std::size_t i = 0; i < r.shared.size(); ++i) {
        const SharedRegion& region = r.shared[i];
        out += (i ? ", " : "") + std::string("{\"snps\": [") + std::to_string(region.start) + ", " +
               std::to_string(region.end) + "], \"bp\": [" + std::to_string(state.snpPositions.at(region.start)) +
               ", " + std::to_string(state.snpPositions.at(region.end - 1)) + "], \"cM\": [" +
               real_(state.geneticPositions.at(region.start)) + ", " +
               real_(state.geneticPositions.at(region.end - 1)) + "], \"lod\": " + real_(region.lod) +
               ", \"sharers\": [";
        for (std::size_t k = 0; k < region.sharers.size(); ++k) {
            out += (k ? ", " : "") +
                   jsonString(state.genotypedIndividuals.at(static_cast<std::size_t>(region.sharers[k])).id);
        }
        out += "]}";
    }
    return out + "]";
}

/// What a staged run (compute, or detect on a real family) adds to its
/// command's entry before the segments: its parameters, carriers, truth,
/// stages, the second detector's regions and the stages' times.
std::string stagedRunJson(const AnalysisState& state, const CommandRecord& c, bool real) {
    auto truth = [real](const std::string& value) { return real ? std::string("null") : value; };
    const RunRecord& r = c.run;
    std::string out = parametersJson(c);
    if (state.carriersDrawn) {
        std::string ids = "[";
        for (std::size_t i = 0; i < r.carriers.size(); ++i) {
            ids += (i ? ", " : "") + jsonString(state.members.at(r.carriers[i]).id);
        }
        out += ", \"carriers\": " + truth(ids + "]");
    }
    out += ", \"simulated_region\": " +
           truth("[" + std::to_string(r.diseasedStart) + ", " + std::to_string(r.diseasedEnd) + "]");
    // Keys named as the BED file names the stages, from the run's window.
    out += ", \"stages\": {";
    for (const NamedStage& stage : stageTable(r)) {
        out += (stage.name == "detected" ? "" : ", ") + jsonString(stage.name) + ": " + segmentsJson(*stage.segments);
    }
    out += "}";
    // The second detector's regions, best first, only where it ran.
    if (r.detector == Detector::Shared) out += sharedRegionsJson(state, r);
    out += ", \"stage_seconds\": {";
    for (std::size_t s = 0; s < r.stages.size(); ++s) {
        out += (s ? ", " : "") + jsonString(r.stages[s].name) + ": " + real_(r.stages[s].seconds);
    }
    return out + "}";
}

/// One command's entry of the summary; `detectable` is the last compute
/// run's.
std::string commandJson(const AnalysisState& state, const CommandRecord& c, const std::optional<Segment>& detectable,
                        bool real) {
    auto truth = [real](const std::string& value) { return real ? std::string("null") : value; };
    // The stages of a compute run, or of a detect run on a real family.
    const bool staged = c.name == "compute" || c.name == "detect";
    std::string out = "\"command\": " + jsonString(c.name) + ", \"detector\": " + jsonString(c.detector);
    if (staged) out += stagedRunJson(state, c, real);
    out += ", \"segments\": " + segmentsJson(c.segments);
    out += ", \"diseased_region\": " +
           truth("[" + std::to_string(c.diseasedStart) + ", " + std::to_string(c.diseasedEnd) + "]");
    out += ", \"diseased_length\": " +
           truth(std::to_string(static_cast<long long>(c.diseasedEnd) - c.diseasedStart + 1));
    out += ", \"longest_length\": " + std::to_string(c.longest);
    out += ", \"precision\": " + truth(real_(c.score.precision)) + ", \"recall\": " + truth(real_(c.score.recall));
    out += ", \"seconds\": " + real_(c.seconds);
    // The same regions and segments located on the chromosome.
    if (staged) {
        const RunRecord& r = c.run;
        out += ", \"simulated_region_located\": " + truth(regionJson(state, r.diseasedStart, r.diseasedEnd));
        out += ", \"stages_located\": {";
        for (const NamedStage& stage : stageTable(r)) {
            out += (stage.name == "detected" ? "" : ", ") + jsonString(stage.name) + ": " +
                   locatedSegmentsJson(state, *stage.segments);
        }
        out += "}";
    }
    out += ", \"segments_located\": " + locatedSegmentsJson(state, c.segments);
    out += ", \"diseased_region_located\": " + truth(regionJson(state, c.diseasedStart, c.diseasedEnd));
    out += truthMembersJson(state, c, detectable, real);
    return out + ", \"metrics\": " + truth(metricsJson(state, c)) + "}";
}

/// The summary of either kind. A real family's (`real`) has no simulation:
/// its truth fields are null and `extra` (JSON members, each starting with
/// ",\n  ") stands after the command line; `tail` after the commands.
std::string summaryOf(const AnalysisState& state, const std::string& seed, const std::vector<CommandRecord>& commands,
                      const std::vector<std::string>& commandLine, bool real, const std::string& extra,
                      const std::string& tail) {
    std::string out = summaryHead(state, seed, real);
    out += ",\n  \"command_line\": [\"varnock\"";
    for (const auto& arg : commandLine) out += ", " + jsonString(arg);
    out += "]" + extra + ",\n  \"commands\": [";
    std::optional<Segment> detectable;  // of the last compute run
    for (std::size_t k = 0; k < commands.size(); ++k) {
        const CommandRecord& c = commands[k];
        if (c.name == "compute") detectable = c.run.detectable;
        out += (k ? ",\n    {" : "\n    {") + commandJson(state, c, detectable, real);
    }
    out += commands.empty() ? "]" : "\n  ]";
    return out + tail + "\n}\n";
}

}  // namespace

std::string summaryJson(const AnalysisState& state, std::uint32_t seed, const std::vector<CommandRecord>& commands,
                        const std::vector<std::string>& commandLine) {
    return summaryOf(state, std::to_string(seed), commands, commandLine, false, "", "");
}

std::string realFamilySummaryJson(const AnalysisState& state, std::optional<std::uint32_t> seed,
                                  const std::vector<CommandRecord>& commands,
                                  const std::vector<std::string>& commandLine, const std::string& extra,
                                  const std::string& tail) {
    return summaryOf(state, seed ? std::to_string(*seed) : "null", commands, commandLine, true, extra, tail);
}

}  // namespace varnock
