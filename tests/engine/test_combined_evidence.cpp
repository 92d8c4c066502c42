// Several families' evidence combined: the sweep that finds the largest
// Fisher statistic against a brute force over unit positions, a case worked
// by hand, the refusals, and the calibration of the combined p-value over
// pairs of families with no disease on the scanned chromosomes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "engine/combined_evidence.h"
#include "engine/genome_run.h"
#include "state/errors.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

/// The largest combined statistic by brute force: every unit stretch
/// [x, x + 1) of every chromosome, each family's strongest region over it.
double bruteLargest(const std::vector<std::vector<PlacedP>>& families, int chromosomes, long long span) {
    double largest = 0;
    for (int c = 0; c < chromosomes; ++c) {
        for (long long x = 0; x < span; ++x) {
            double sum = 0;
            for (const auto& family : families) {
                double best = 0;
                bool any = false;
                for (const PlacedP& r : family) {
                    if (r.chromosome == c && r.startBp <= x && x + 1 <= r.endBp) {
                        best = std::max(best, -2 * std::log(r.p));
                        any = true;
                    }
                }
                sum += any ? best : 0;
            }
            largest = std::max(largest, sum);
        }
    }
    return largest;
}

TEST(CombinedEvidence, LargestStatisticMatchesBruteForce) {
    std::mt19937 random(20261218);
    for (int trial = 0; trial < 300; ++trial) {
        const int familyCount = 2 + static_cast<int>(random() % 3);
        std::vector<std::vector<PlacedP>> families(static_cast<std::size_t>(familyCount));
        for (auto& family : families) {
            const int regions = static_cast<int>(random() % 7);
            for (int r = 0; r < regions; ++r) {
                // Overlapping, touching and nested regions all come up on a
                // 30-position span; p-values repeat so equal weights meet.
                const long long a = random() % 30, b = random() % 30;
                if (a == b) continue;
                const double p = static_cast<double>(1 + random() % 8) / 8.0;
                family.push_back({static_cast<int>(random() % 2), std::min(a, b), std::max(a, b), p});
            }
        }
        SCOPED_TRACE("trial " + std::to_string(trial));
        EXPECT_NEAR(largestCombined(families), bruteLargest(families, 2, 30), 1e-12);
    }
}

GenomeRegion region(long long startBp, long long endBp, double lengthCm) {
    GenomeRegion r;
    r.chromosome = "1";
    r.startBp = startBp;
    r.endBp = endBp;
    r.startCm = static_cast<double>(startBp) / 100;
    r.endCm = static_cast<double>(endBp) / 100;
    r.lengthCm = lengthCm;
    return r;
}

/// A null of four genomes on chromosome "1"; each genome's regions as
/// (start, end, length).
NullSet nullOf(const std::vector<std::vector<std::array<double, 3>>>& genomes) {
    NullSet null;
    null.chromosomes = {"1"};
    null.last = static_cast<long long>(genomes.size());
    for (std::size_t k = 0; k < genomes.size(); ++k) {
        NullGenome g;
        g.genome = static_cast<long long>(k);
        auto& placed = null.placed.emplace_back();
        for (const auto& [start, end, length] : genomes[k]) {
            g.lengths.push_back(length);
            placed.push_back({0, static_cast<long long>(start), static_cast<long long>(end), 0, 0, length});
        }
        std::sort(g.lengths.begin(), g.lengths.end(), std::greater<>());
        null.genomes.push_back(g);
    }
    return null;
}

// Family A: real region [100, 200) of 10 cM; its null's longest 5, 12, none,
// 8. Among its five genomes (longest 0 5 8 10 12) a length L has p =
// #{longest >= L} / 5: the real 10 cM 2/5, the null's 5 4/5, 12 1/5, 8 3/5.
// Family B: real [150, 300) of 6 cM; null 7, none, 9, 2 (longest 0 2 6 7 9):
// the real 3/5, the null's 7 2/5, 9 1/5, 2 4/5.
// Real stretches: [100,150) A alone, -2 ln 0.4; [150,200) both,
// -2 ln 0.4 - 2 ln 0.6; [200,300) B alone, -2 ln 0.6. Null genome maxima:
// g0 A [100,150) 0.8 and B [120,160) 0.4 overlap on [120,150):
// -2 ln 0.32; g1 A alone at 0.2; g2 B alone at 0.2; g3 A [150,250) 0.6 and
// B [100,200) 0.8 overlap on [150,200): -2 ln 0.48.
TEST(CombinedEvidence, TwoFamiliesWorkedByHand) {
    const std::vector<GenomeRegion> realA{region(100, 200, 10)}, realB{region(150, 300, 6)};
    const NullSet nullA = nullOf({{{100, 150, 5}}, {{300, 400, 12}}, {}, {{150, 250, 8}}});
    const NullSet nullB = nullOf({{{120, 160, 7}}, {}, {{500, 600, 9}}, {{100, 200, 2}}});
    const CombinedEvidence c = combineFamilies({{"A", &realA, &nullA}, {"B", &realB, &nullB}});

    const double l = -2 * std::log(0.2);
    const std::vector<double> maxima{-2 * std::log(0.48), -2 * std::log(0.32), l, l};
    ASSERT_EQ(c.nullMaxima.size(), 4U);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(c.nullMaxima[k], maxima[k], 1e-12) << k;

    struct Expected {
        long long start, end;
        double statistic;
        int families;
        std::vector<double> familyP;
        long long atLeast;  // combined null genomes reaching it
    };
    const std::vector<Expected> expected{
        {150, 200, -2 * std::log(0.24), 2, {0.4, 0.6}, 2},
        {100, 150, -2 * std::log(0.4), 1, {0.4, 1.0}, 3},
        {200, 300, -2 * std::log(0.6), 1, {1.0, 0.6}, 4},
    };
    ASSERT_EQ(c.intervals.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const CombinedInterval& s = c.intervals[i];
        SCOPED_TRACE("stretch " + std::to_string(i));
        EXPECT_EQ(s.startBp, expected[i].start);
        EXPECT_EQ(s.endBp, expected[i].end);
        EXPECT_NEAR(s.statistic, expected[i].statistic, 1e-12);
        EXPECT_EQ(s.families, expected[i].families);
        ASSERT_EQ(s.familyP.size(), 2U);
        for (std::size_t f = 0; f < 2; ++f) EXPECT_NEAR(s.familyP[f], expected[i].familyP[f], 1e-15);
        EXPECT_EQ(s.evidence.atLeast, expected[i].atLeast);
        EXPECT_NEAR(s.evidence.p, (1.0 + static_cast<double>(expected[i].atLeast)) / 5, 1e-15);
    }
    EXPECT_FALSE(c.significant.lengthCm) << "four null genomes are too few for 5 %";

    const std::string table = combinedRegionsTable(c, {{"seed", "7"}});
    EXPECT_NE(table.find("# seed\t7\n# null_genomes\t4\n# significant_fisher\tNA\n"
                         "chrom\tstart_bp\tend_bp\tstart_cM\tend_cM\tfisher\tfamilies\tp_value\tp_low\tp_high\t"
                         "lod_equivalent\tp_A\tp_B\n1\t150\t200\t1.5000\t2.0000\t2.8542\t2\t0.6\t"),
              std::string::npos)
        << table;
    const std::string track = combinedBedGraph(c, "made so");
    EXPECT_NE(track.find("made so\"\n1\t100\t150\t0.09691\n1\t150\t200\t0.221849\n1\t200\t300\t0\n"), std::string::npos)
        << track;
}

TEST(CombinedEvidence, RefusesNullsThatCannotBeJoined) {
    const std::vector<GenomeRegion> real{region(100, 200, 10)};
    const NullSet four = nullOf({{{100, 150, 5}}, {}, {}, {}});
    const NullSet three = nullOf({{{100, 150, 5}}, {}, {}});
    NullSet unplaced = four;
    unplaced.placed[0].clear();
    const struct {
        const NullSet* second;
        const char* message;
    } cases[] = {{&three, "family B: its null (genomes 0 to 2"}, {&unplaced, "do not say where their regions lie"}};
    for (const auto& c : cases) {
        try {
            combineFamilies({{"A", &real, &four}, {"B", &real, c.second}});
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(combineFamilies({{"A", &real, &four}}), Error);
}

/// A family of the null (its disease on chromosome 4, which is not scanned)
/// over chromosomes 1 and 2 of the small genome, with 200 null genomes that
/// keep their regions' places.
GenomeComputeResult nullFamily(const std::string& genome, std::uint32_t seed) {
    GenomeRunRequest request;
    request.genomeDir = genome;
    request.chromosomes = listGenome(genome, "1,2");
    request.pedigree = genome + "/pedigree.ped";
    request.children = genome + "/children.ped";
    request.outDir = genome;
    request.run.detection.threads = 1;
    request.diseaseChrom = "4";
    request.detector = Detector::Shared;
    request.null = std::pair{0LL, 200LL};
    request.wholeNull = true;
    request.seed = seed;
    request.placeNull = true;
    GenomeObserver quiet;
    return computeGenome(request, quiet);
}

// The combined p-value of two families that share nothing by descent at a
// disease locus is uniform on {1, ..., 201} / 201: p <= 0.05 with chance
// 10/201 and p <= 0.2 with 40/201. Over 100 pairs the counts lie within
// 3.3 binomial standard deviations (2.2 and 4.0), the mean p within 3.3
// standard errors of 101/201 (0.029).
TEST(CombinedEvidenceCalibration, PairsOfNullFamiliesGiveUniformP) {
    if (std::getenv("VARNOCK_SKIP_CALIBRATION")) GTEST_SKIP() << "calibration skipped";
    test::TempDir dir;
    const std::string genome = dir.path() + "/g";
    ASSERT_EQ(std::system(("sh " VARNOCK_SOURCE_DIR "/tests/genome/small_genome.sh '" + genome + "'").c_str()), 0);
    int below05 = 0, below20 = 0;
    double sum = 0;
    const int pairs = 100;
    for (int pair = 0; pair < pairs; ++pair) {
        const GenomeComputeResult a = nullFamily(genome, 5000 + 2 * pair), b = nullFamily(genome, 5001 + 2 * pair);
        const CombinedEvidence c = combineFamilies({{"a", &a.results.regions, &*a.results.null},
                                                    {"b", &b.results.regions, &*b.results.null}});
        const double p = c.intervals.empty() ? 1.0 : c.intervals.front().evidence.p;
        below05 += p <= 0.05 ? 1 : 0;
        below20 += p <= 0.2 ? 1 : 0;
        sum += p;
    }
    RecordProperty("p_below_0.05", below05);
    RecordProperty("p_below_0.2", below20);
    EXPECT_LE(below05, 12);
    EXPECT_GE(below20, 7);
    EXPECT_LE(below20, 33);
    EXPECT_NEAR(sum / pairs, 101.0 / 201, 0.096);
}

}  // namespace
}  // namespace varnock
