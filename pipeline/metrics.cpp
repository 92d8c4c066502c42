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
        if (s.start < s.end) parts.push_back(s);
    }
    std::sort(parts.begin(), parts.end(), [](const Segment& a, const Segment& b) { return a.start < b.start; });
    std::vector<Segment> joined;
    for (const Segment& s : parts) {
        if (!joined.empty() && s.start <= joined.back().end) {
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
    if (found.empty()) return metrics;

    const long long first = std::max(regionStart, 0);
    const long long end = std::min(static_cast<long long>(regionEnd) + 1, static_cast<long long>(snps));
    long long foundSnps = 0, overlap = 0;
    for (const Segment& s : found) {
        foundSnps += s.length();
        overlap += std::max(0LL, std::min<long long>(s.end, end) - std::max<long long>(s.start, first));
    }
    metrics.overlapPrecision = static_cast<double>(overlap) / static_cast<double>(foundSnps);
    if (first < end) metrics.overlapRecall = static_cast<double>(overlap) / static_cast<double>(end - first);

    if (position < 0 || position >= snps) return metrics;
    long long bestSnps = -1, bestBp = 0;
    for (const Segment& s : found) {
        long long dSnps = 0, dBp = 0;
        if (position < s.start) {
            dSnps = s.start - position;
            dBp = static_cast<long long>(snpPositions[s.start]) - snpPositions[position];
        } else if (position >= s.end) {
            dSnps = position - (s.end - 1);
            dBp = static_cast<long long>(snpPositions[position]) - snpPositions[s.end - 1];
        }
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

}  // namespace varnock
