// How a run's segments meet the truth: one overlap measured in SNPs, base
// pairs and cM alike, and the overlap and distance of all segments.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "pipeline/metrics.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

using test::locatedPanel;

TEST(UnitScores, OneOverlapInThreeUnits) {
    // Five SNPs at uneven base pairs and map positions.
    const std::vector<int> bp = {100, 110, 200, 400, 800};
    const std::vector<double> cM = {0.0, 0.5, 1.0, 1.5, 4.0};
    struct Case {
        const char* what;
        std::vector<Segment> found;
        int regionStart, regionEnd;
        // precision and recall in SNPs, bp, cM; NaN for "no value".
        double expected[6];
    };
    const double na = std::nan("");
    const Case cases[] = {
        // Found SNPs 1-3 against region 2-4: SNPs 2/3 and 2/3; bp [109, 400)
        // vs [199, 800): 201/291, 201/601; cM [0.5, 1.5] vs [1, 4]: 0.5/1, 0.5/3.
        {"partial overlap", {{1, 4}}, 2, 4, {2.0 / 3, 2.0 / 3, 201.0 / 291, 201.0 / 601, 0.5, 0.5 / 3}},
        {"found inside", {{2, 3}}, 0, 4, {1, 0.2, 1, 1.0 / 701, na, 0}},
        {"disjoint", {{0, 1}}, 3, 4, {0, 0, 0, 0, na, 0}},
        // Overlapping segments count once; the part past the panel is cut.
        {"overlaps and clipping", {{0, 2}, {1, 9}}, 0, 4, {1, 1, 1, 1, 1, 1}},
        {"nothing found", {}, 0, 4, {na, 0, na, 0, na, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UnitScores s = unitScores(c.found, c.regionStart, c.regionEnd, bp, cM);
        const std::optional<double> got[] = {s.snps.precision, s.snps.recall, s.bp.precision,
                                             s.bp.recall,      s.cM.precision,  s.cM.recall};
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE(k);
            if (std::isnan(c.expected[k])) {
                EXPECT_FALSE(got[k].has_value());
            } else {
                ASSERT_TRUE(got[k].has_value());
                EXPECT_NEAR(*got[k], c.expected[k], 1e-12);
            }
        }
    }
    // Without a map the cM scores stay empty.
    EXPECT_FALSE(unitScores({{1, 4}}, 2, 4, bp, {}).cM.recall.has_value());
}

TEST(Metrics, OverlapAndDistanceOfAllSegments) {
    const AnalysisState state = locatedPanel(100);  // SNP i at 1000 + 100 i
    using Opt = std::optional<double>;
    using Dist = std::optional<long long>;
    struct Case {
        std::vector<Segment> segments;
        int regionStart, regionEnd, position;
        Opt precision, recall;
        std::optional<bool> inside;
        Dist snps, bp;
    } cases[] = {
        // Nothing detected: no value anywhere, never a 0.
        {{}, 10, 19, 15, {}, {}, {}, {}, {}},
        {{{200, 300}}, 10, 19, 15, {}, {}, {}, {}, {}},  // outside the panel is nothing too
        // One segment over half the region, the position inside it.
        {{{10, 15}}, 10, 19, 12, 1.0, 0.5, true, 0, 0},
        // Two segments, one outside the region; the union counts, overlaps once.
        {{{15, 25}, {12, 18}}, 10, 19, 11, 8.0 / 13, 0.8, false, 1, 100},
        // The position after every segment: distance to the last SNP of the nearest.
        {{{0, 5}, {30, 40}}, 10, 19, 27, 0.0, 0.0, false, 3, 300},
        {{{0, 5}, {30, 40}}, 10, 19, 45, 0.0, 0.0, false, 6, 600},
        // A region past the panel is clipped to it; a position outside it has no distance.
        {{{90, 100}}, 95, 110000, 150, 0.5, 1.0, {}, {}, {}},
        // An empty region (the evaluation can cross the bounds): no recall.
        {{{5, 8}}, 7, 6, 5, 0.0, {}, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("region " + std::to_string(c.regionStart) + "-" + std::to_string(c.regionEnd) + ", position " +
                     std::to_string(c.position) + ", segments " + std::to_string(c.segments.size()));
        const RegionMetrics m = regionMetrics(c.segments, c.regionStart, c.regionEnd, c.position, state.snpPositions);
        EXPECT_EQ(m.overlapPrecision.has_value(), c.precision.has_value());
        if (m.overlapPrecision && c.precision) {
            EXPECT_DOUBLE_EQ(*m.overlapPrecision, *c.precision);
        }
        EXPECT_EQ(m.overlapRecall.has_value(), c.recall.has_value());
        if (m.overlapRecall && c.recall) {
            EXPECT_DOUBLE_EQ(*m.overlapRecall, *c.recall);
        }
        EXPECT_EQ(m.positionInSegment, c.inside);
        EXPECT_EQ(m.distanceSnps, c.snps);
        EXPECT_EQ(m.distanceBp, c.bp);
    }
}

}  // namespace
}  // namespace varnock
