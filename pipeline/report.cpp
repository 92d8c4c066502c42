/*
 * Scores found segments against the diseased region held in the state and appends the results as
 * tab-separated text. The region includes both its ends while a segment's end is one past its last
 * SNP, and evaluateSegment reconciles the two for each row. One path writes the longest segments
 * to an output file and narrows the region in the state as it goes; the other lists the segments
 * in a string and leaves the state as it was.
 */
#include <algorithm>

#include "pipeline/pipeline.h"
#include "state/text_io.h"

namespace varnock {

Score evaluateSegment(int diseasedStart, int diseasedEnd, const Segment& segment, int length) {
    const long long dS = diseasedStart, dE = diseasedEnd;
    // Region 10 to 19 and segment [15, 35) share 19 - 15 + 1 = 5 SNPs: 5 / 20 = 0.25 of the
    // segment's length and 5 / 10 = 0.5 of the region's.
    const long long s0 = segment.start, last = static_cast<long long>(segment.end) - 1;
    if (dS > last || dE < s0) return {};
    const long long overlap = std::min(dE, last) - std::max(dS, s0) + 1;
    const long long diseasedLength = dE - dS + 1;
    return Score{static_cast<double>(overlap) / length, static_cast<double>(overlap) / diseasedLength};
}

void appendSegmentLine(std::string& out, const Segment& segment) {
    out += "SNPs: ";
    appendInt(out, segment.start);
    out += "-->";
    appendInt(out, segment.end);
    out += '\n';
}

void appendEvaluationRow(std::string& out, int diseasedStart, int diseasedEnd, const Segment& segment, int length,
                         bool bracketed) {
    const Score score = evaluateSegment(diseasedStart, diseasedEnd, segment, length);
    out += bracketed ? '[' : '(';
    appendInt(out, diseasedStart);
    out += ", ";
    appendInt(out, diseasedEnd);
    out += bracketed ? "]\t" : ")\t";
    appendInt(out, static_cast<long long>(diseasedEnd) - diseasedStart + 1);
    out += "\t[";
    appendInt(out, segment.start);
    out += ", ";
    appendInt(out, segment.end);
    out += ")\t";
    appendInt(out, length);
    out += '\t';
    appendReal(out, score.precision);
    out += '\t';
    appendReal(out, score.recall);
    out += '\n';
}

int longestLength(const std::vector<Segment>& segments) {
    int longest = 0;
    for (const auto& segment : segments) longest = std::max(longest, segment.length());
    return longest;
}

Score evaluateLongestSegments(AnalysisState& state, OutputFile& out) {
    // The narrowed bounds stay in the state, so each call takes one more SNP off either end: 10 to
    // 19 becomes 11 to 18, and the rows below are scored on that.
    state.diseasedStart += 1;
    state.diseasedEnd -= 1;
    // Stays a default Score when no segment is visited; with several, the last one visited wins.
    Score last;
    forEachLongest(state.segments, [&](const Segment& segment) {
        out.write(kEvaluationHeader);
        appendEvaluationRow(out.buffer(), state.diseasedStart, state.diseasedEnd, segment, segment.length(), false);
        last = evaluateSegment(state.diseasedStart, state.diseasedEnd, segment, segment.length());
    });
    return last;
}

void appendEvaluatedSegments(std::string& out, const AnalysisState& state, const std::string& title) {
    out += title;
    out += '\n';
    for (const auto& segment : state.segments) appendSegmentLine(out, segment);
    // Without a known region there is nothing to score against, so the text ends after the plain
    // list.
    if (!state.diseasedRegionKnown) return;
    forEachLongest(state.segments, [&](const Segment& segment) {
        out += kEvaluationHeader;
        appendEvaluationRow(out, state.diseasedStart, state.diseasedEnd, segment, segment.length(), true);
    });
    out += '\n';
    for (const auto& segment : state.segments) {
        appendEvaluationRow(out, state.diseasedStart, state.diseasedEnd, segment, segment.length(), true);
    }
}

}  // namespace varnock
