#include "cli/summary.h"

#include <cstdio>

namespace varnock {

namespace {

std::string real(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string segmentsJson(const std::vector<Segment>& segments) {
    std::string out = "[";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i) out += ", ";
        out += "[" + std::to_string(segments[i].start) + ", " + std::to_string(segments[i].end) + "]";
    }
    return out + "]";
}

std::string quote(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

std::string summaryJson(const AnalysisState& state, std::uint32_t seed, const std::vector<CommandRecord>& commands) {
    std::string out = "{\n  \"seed\": " + std::to_string(seed) + ",\n  \"snps\": " + std::to_string(state.snpCount()) +
                      ",\n  \"founders\": [";
    for (int j = 0; j < kFounderCount; ++j) out += (j ? ", " : "") + std::to_string(state.founderIndices[j]);
    out += "],\n  \"commands\": [";
    for (std::size_t k = 0; k < commands.size(); ++k) {
        const CommandRecord& c = commands[k];
        out += k ? ",\n    {" : "\n    {";
        out += "\"command\": " + quote(c.name);
        if (c.name == "compute") {
            const RunRecord& r = c.run;
            const auto& p = r.parameters;
            out += ", \"parameters\": {\"people\": " + std::to_string(p.peopleCount) +
                   ", \"inputs\": " + std::to_string(p.inputCount) + ", \"position\": " +
                   std::to_string(p.diseasePosition) + ", \"delta\": " + std::to_string(p.delta) +
                   ", \"step\": " + std::to_string(p.step) + "}";
            out += ", \"simulated_region\": [" + std::to_string(r.diseasedStart) + ", " + std::to_string(r.diseasedEnd) +
                   "]";
            out += ", \"stages\": {\"detected\": " + segmentsJson(r.detected) + ", \"merged\": " + segmentsJson(r.merged) +
                   ", \"extended_250\": " + segmentsJson(r.extended250) + ", \"extended_100\": " +
                   segmentsJson(r.extended100) + "}";
            out += ", \"stage_seconds\": {";
            for (std::size_t s = 0; s < r.stages.size(); ++s) {
                out += (s ? ", " : "") + quote(r.stages[s].name) + ": " + real(r.stages[s].seconds);
            }
            out += "}";
        }
        out += ", \"segments\": " + segmentsJson(c.segments);
        out += ", \"diseased_region\": [" + std::to_string(c.diseasedStart) + ", " + std::to_string(c.diseasedEnd) + "]";
        out += ", \"diseased_length\": " + std::to_string(static_cast<long long>(c.diseasedEnd) - c.diseasedStart + 1);
        out += ", \"longest_length\": " + std::to_string(c.longest);
        out += ", \"precision\": " + real(c.score.precision) + ", \"recall\": " + real(c.score.recall);
        out += ", \"seconds\": " + real(c.seconds) + "}";
    }
    out += commands.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

}  // namespace varnock
