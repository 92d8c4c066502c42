/*
 * Scores detected segments against a known region and a disease position. Both overlap scorers
 * first clip and join the segments into a sorted, disjoint union, so no SNP counts twice, and turn
 * the inclusive region into a half-open one by adding 1 to its end. One then measures in SNPs and
 * adds the distance to the position; the other runs a single scoring routine over three axes.
 * Separately, one segment can be picked by genetic length and tested for holding the position. A
 * ratio whose denominator is 0 stays empty instead of becoming 0.
 */
#include "pipeline/metrics.h"

#include <algorithm>

namespace varnock {

namespace {

/// The segments clipped to [0, snps), sorted and with overlaps joined.
std::vector<Segment> unionInPanel(const std::vector<Segment>& segments, int snps) {
    std::vector<Segment> parts;
    for (Segment s : segments) {
        s.start = std::max(s.start, 0);
        s.end = std::min(s.end, snps);
        // Clipping leaves start >= end for a segment wholly outside the panel, which drops out
        // here, so the union holds no empty run.
        if (s.start < s.end) parts.push_back(s);
    }
    std::sort(parts.begin(), parts.end(), [](const Segment& a, const Segment& b) { return a.start < b.start; });
    std::vector<Segment> joined;
    for (const Segment& s : parts) {
        // Touching runs join as well: [10, 20) and [20, 30) become [10, 30).
        if (!joined.empty() && s.start <= joined.back().end) {
            // The maximum matters when a run lies inside the one before: after [0, 100), [10, 20)
            // must not shorten it to 20.
            joined.back().end = std::max(joined.back().end, s.end);
        } else {
            joined.push_back(s);
        }
    }
    return joined;
}

}  // namespace

RegionMetrics regionMetrics(const std::vector<Segment>& segments, int regionStart, int regionEnd, int position,
                            const std::vector<int>& snpPositions) {
    RegionMetrics metrics;
    const int snps = static_cast<int>(snpPositions.size());
    const std::vector<Segment> found = unionInPanel(segments, snps);
    // Past this point the union has at least one SNP, so the precision below never divides by 0.
    if (found.empty()) return metrics;

    const long long first = std::max(regionStart, 0);
    // Widened before adding 1, so that a regionEnd at the top of int does not overflow.
    const long long end = std::min(static_cast<long long>(regionEnd) + 1, static_cast<long long>(snps));
    long long foundSnps = 0, overlap = 0;
    for (const Segment& s : found) {
        foundSnps += s.length();
        // The difference is negative when the two do not meet, hence the floor of 0. For region
        // [100, 199] and segment [150, 230) it is 200 - 150 = 50, giving precision 50 / 80 = 0.625
        // and recall 50 / 100 = 0.5.
        overlap += std::max(0LL, std::min<long long>(s.end, end) - std::max<long long>(s.start, first));
    }
    metrics.overlapPrecision = static_cast<double>(overlap) / static_cast<double>(foundSnps);
    if (first < end) metrics.overlapRecall = static_cast<double>(overlap) / static_cast<double>(end - first);

    // Also guards the lookups of snpPositions[position] below; the overlap values already set are
    // kept.
    if (position < 0 || position >= snps) return metrics;
    long long bestSnps = -1, bestBp = 0;
    for (const Segment& s : found) {
        long long dSnps = 0, dBp = 0;
        if (position < s.start) {
            dSnps = s.start - position;
            dBp = static_cast<long long>(snpPositions[s.start]) - snpPositions[position];
        } else if (position >= s.end) {
            // Measured to the last SNP inside, not to the open end: for [10, 20) and position 25
            // that is 25 - 19 = 6.
            dSnps = position - (s.end - 1);
            dBp = static_cast<long long>(snpPositions[position]) - snpPositions[s.end - 1];
        }
        // Nearest is decided in SNPs, and a tie keeps the earlier segment. The base-pair distance
        // belongs to that segment, so another one may be closer in base pairs.
        if (bestSnps < 0 || dSnps < bestSnps) {
            bestSnps = dSnps;
            bestBp = dBp;
        }
    }
    metrics.positionInSegment = bestSnps == 0;
    metrics.distanceSnps = bestSnps;
    metrics.distanceBp = bestBp;
    return metrics;
}

namespace {

/// A stretch on some axis, half open.
struct Span {
    double from = 0, to = 0;
};

/// What `found` (sorted, disjoint SNP runs) and `region` cover on the axis
/// `at` maps runs to, and what they share; spans that come to overlap on
/// the axis (equal positions) are joined so nothing counts twice.
template <class At>
UnitScore scoreOnAxis(const std::vector<Segment>& found, const Segment& region, At at) {
    std::vector<Span> spans;
    for (const Segment& s : found) {
        const Span span = at(s);
        // Looking at the last span alone is enough because `found` is sorted, provided the
        // coordinates do not decrease along the panel.
        if (!spans.empty() && span.from <= spans.back().to) {
            spans.back().to = std::max(spans.back().to, span.to);
        } else {
            spans.push_back(span);
        }
    }
    const Span truth = at(region);
    double foundLength = 0, overlap = 0;
    for (const Span& s : spans) {
        foundLength += s.to - s.from;
        overlap += std::max(0.0, std::min(s.to, truth.to) - std::max(s.from, truth.from));
    }
    UnitScore score;
    // Runs can have no length on an axis, such as single SNPs in cM; precision then stays empty
    // although something was found.
    if (foundLength > 0) score.precision = overlap / foundLength;
    if (truth.to > truth.from) score.recall = overlap / (truth.to - truth.from);
    return score;
}

}  // namespace

UnitScores unitScores(const std::vector<Segment>& segments, int regionStart, int regionEnd,
                      const std::vector<int>& snpPositions, const std::vector<double>& cM) {
    UnitScores scores;
    const int snps = static_cast<int>(snpPositions.size());
    const std::vector<Segment> found = unionInPanel(segments, snps);
    Segment region;
    region.start = std::max(regionStart, 0);
    region.end = static_cast<int>(std::min(static_cast<long long>(regionEnd) + 1, static_cast<long long>(snps)));
    // An empty region still scores precision (0): on every axis it maps to
    // an empty span.
    auto on = [&](const Segment& s, auto coordinate, double before) {
        // Must come before the lookups: a region beyond the panel has a start that is no valid
        // index.
        if (s.start >= s.end) return Span{};
        return Span{static_cast<double>(coordinate(s.start)) - before, static_cast<double>(coordinate(s.end - 1))};
    };
    scores.snps = scoreOnAxis(found, region, [&](const Segment& s) {
        return s.start < s.end ? Span{static_cast<double>(s.start), static_cast<double>(s.end)} : Span{};
    });
    scores.bp = scoreOnAxis(found, region, [&](const Segment& s) {
        // Starting 1 before the first SNP gives a single SNP at 500 the span [499, 500), a length
        // of 1 instead of 0.
        return on(s, [&](int i) { return snpPositions[static_cast<std::size_t>(i)]; }, 1.0);
    });
    // A map is used only with exactly one value per SNP, since both are read by the same index.
    if (cM.size() == snpPositions.size() && !cM.empty()) {
        scores.cM = scoreOnAxis(found, region, [&](const Segment& s) {
            return on(s, [&](int i) { return cM[static_cast<std::size_t>(i)]; }, 0.0);
        });
    }
    return scores;
}

std::optional<Segment> topByCentimorgans(const std::vector<Segment>& segments, const std::vector<double>& cM) {
    std::optional<Segment> top;
    double topCm = 0;
    for (const Segment& s : segments) {
        // Skipping empty segments also keeps s.end - 1 from falling before s.start in the lookup.
        if (s.length() <= 0) continue;
        // A segment reaching beyond the map gets length 0, so it loses to one with a positive
        // genetic length. If no segment is mapped, all tie at 0 and the SNP count decides.
        const bool mapped = s.start >= 0 && static_cast<std::size_t>(s.end) <= cM.size();
        const double length = mapped ? cM[static_cast<std::size_t>(s.end) - 1] - cM[static_cast<std::size_t>(s.start)] : 0.0;
        // Both comparisons are strict, so a later segment equal in cM and in SNPs does not replace
        // the earlier one.
        if (!top || length > topCm || (length == topCm && s.length() > top->length())) {
            top = s;
            topCm = length;
        }
    }
    return top;
}

std::optional<bool> locusIn(const std::optional<Segment>& top, int position) {
    // Keeps "nothing detected" apart from "detected, but elsewhere", which is false.
    if (!top) return std::nullopt;
    return top->start <= position && position < top->end;
}

}  // namespace varnock
