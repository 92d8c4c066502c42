// Genome-wide evidence at the field's scale: the fitted tail of the null's
// longest regions against samples of known tails, its agreement with the
// count where the count is good, the significant and suggestive lengths,
// the LOD-equivalent, and the bedGraph tracks' intervals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <sstream>

#include "engine/evidence.h"
#include "engine/shared_detector.h"
#include "pipeline/tail_fit.h"

namespace varnock {
namespace {

/// `n` draws of a GPD by inversion, from the test's own generator.
std::vector<double> gpdSample(const Gpd& gpd, std::size_t n, std::uint64_t seed) {
    std::mt19937_64 generator(seed);
    std::vector<double> out(n);
    for (double& y : out) {
        const double u = (static_cast<double>(generator() >> 11) + 0.5) * 0x1.0p-53;
        y = gpd.shape == 0 ? -gpd.scale * std::log(u) : gpd.scale / gpd.shape * (std::pow(u, -gpd.shape) - 1);
    }
    return out;
}

/// The standard deviation of log p-hat for a tail fitted to `m` exceedances
/// of an exponential tail of scale 1, read at z scales beyond the threshold:
/// the delta method over the maximum-likelihood covariance of (shape,
/// scale) at shape 0, n Cov = [[1, -s], [-s, 2 s^2]], with d log S / d shape
/// = z^2 / 2 and d log S / d scale = z / s; plus the binomial error of the
/// share of exceedances, 1 / m.
double logPSd(double z, double m) { return std::sqrt((std::pow(z, 4) / 4 - std::pow(z, 3) + 2 * z * z + 1) / m); }

TEST(TailFit, NormalQuantileAndLodEquivalentAreExact) {
    struct Case {
        double p, z;
    };
    for (const Case& c : {Case{0.5, 0.0}, Case{0.9, -1.2815515655446004}, Case{0.05, 1.6448536269514722},
                          Case{0.025, 1.959963984540054}, Case{1e-6, 4.753424308822899},
                          Case{1e-10, 6.361340902404056}, Case{1e-300, 37.0470962993612}}) {
        EXPECT_NEAR(upperNormalQuantile(c.p), c.z, 1e-10 * std::max(1.0, c.z)) << c.p;
    }
    // z^2 / (2 ln 10): p = 0.05 is a LOD of 0.5875, p = 1e-4 one of 3.0034.
    EXPECT_NEAR(lodEquivalent(0.05), 1.6448536269514722 * 1.6448536269514722 / (2 * std::log(10.0)), 1e-12);
    EXPECT_NEAR(lodEquivalent(1e-4), 3.0033816472568646, 1e-9);
    EXPECT_EQ(lodEquivalent(0.5), 0.0);
    EXPECT_EQ(lodEquivalent(0.9), 0.0);
}

TEST(TailFit, MaximumLikelihoodRecoversTheShapeAndScale) {
    // n = 4000 exceedances: the asymptotic standard deviations are
    // (1 + xi) / sqrt(n) for the shape and sigma sqrt(2 (1 + xi) / n) for
    // the scale; each estimate within four of them.
    const double n = 4000;
    std::uint64_t seed = 1;
    for (const Gpd truth : {Gpd{0, 1.5}, Gpd{0.2, 2}, Gpd{-0.2, 1}, Gpd{0.5, 0.3}}) {
        const std::vector<double> y = gpdSample(truth, static_cast<std::size_t>(n), seed++);
        Gpd fitted;
        ASSERT_TRUE(fitGpd(y, fitted)) << truth.shape;
        EXPECT_NEAR(fitted.shape, truth.shape, 4 * (1 + truth.shape) / std::sqrt(n)) << truth.shape;
        EXPECT_NEAR(fitted.scale, truth.scale, 4 * truth.scale * std::sqrt(2 * (1 + truth.shape) / n)) << truth.shape;
    }
    Gpd unused;
    EXPECT_FALSE(fitGpd(std::vector<double>{0, 0, 0}, unused));
    EXPECT_FALSE(fitGpd(std::vector<double>{1.0}, unused));
}

TEST(TailFit, TailProbabilityOfAnExponentialSampleIsWithinItsSamplingError) {
    // 2*10^4 values of an exponential of scale 1, P(X >= x) = exp(-x); the
    // top 250 fitted. At p = 1e-3 the fit interpolates near its threshold
    // (about the 1/80 point), at 1e-4 and 1e-6 it extrapolates.
    const std::size_t n = 20000;
    const std::vector<double> sample = gpdSample(Gpd{0, 1}, n, 42);
    TailFit fit;
    ASSERT_TRUE(fitTail(sample, 250, 200, 7, fit));
    EXPECT_EQ(fit.exceedances, 250);
    EXPECT_NEAR(fit.threshold, std::log(n / 250.0), 4 / std::sqrt(250.0));  // the 1/80 quantile, sd ~ 1/sqrt(m)
    EXPECT_GE(fit.bootstrap.size(), 195u);
    for (double truth : {1e-3, 1e-4, 1e-6}) {
        const double x = -std::log(truth);
        const TailProbability p = tailProbability(fit, x);
        const double sd = logPSd(x - fit.threshold, 250);
        EXPECT_NEAR(std::log(p.p), std::log(truth), 4 * sd) << truth;
        EXPECT_LE(p.low, p.p);
        EXPECT_GE(p.high, p.p);
        // Near the threshold, where log p is close to linear in the shape
        // and scale, the bootstrap's 95 % interval is as wide as the delta
        // method says (2 x 1.96 sd on the log scale), within a factor of 1.5
        // either way. Far beyond it the delta method no longer holds (the
        // interval is skewed, bounded where a negative shape ends the tail).
        const double width = std::log(p.high / p.low);
        if (truth >= 1e-4) {
            EXPECT_GT(width, 2 * 1.96 * sd / 1.5) << truth;
            EXPECT_LT(width, 2 * 1.96 * sd * 1.5) << truth;
        }
    }
    // The same seed, the same fit and interval.
    TailFit again;
    ASSERT_TRUE(fitTail(sample, 250, 200, 7, again));
    EXPECT_EQ(tailProbability(again, 9).low, tailProbability(fit, 9).low);
    // An atom at the top (the largest value twice, as when two null genomes
    // share a whole chromosome) is no tail; nor is a sample of 250.
    std::vector<double> atom = sample;
    const double largest = *std::max_element(atom.begin(), atom.end());
    atom.push_back(largest);
    EXPECT_FALSE(fitTail(atom, 250, 200, 7, again));
    EXPECT_FALSE(fitTail(std::vector<double>(sample.begin(), sample.begin() + 250), 250, 200, 7, again));
}

/// A null of `n` genomes whose longest regions are exponential (scale 10
/// cM, rounded as the tables are), each with a second region of a tenth.
NullSet exponentialNull(long long n, std::uint64_t seed) {
    NullSet null;
    null.seed = 5;
    null.last = n;
    null.chromosomes = {"1"};
    for (long long g = 0; g < n; ++g) null.genomes.push_back({g, {}, {0}});
    const std::vector<double> draws = gpdSample(Gpd{0, 10}, static_cast<std::size_t>(n), seed);
    for (long long g = 0; g < n; ++g) {
        const double longest = roundedCentimorgans(draws[static_cast<std::size_t>(g)]);
        null.genomes[static_cast<std::size_t>(g)].lengths = {longest, roundedCentimorgans(longest / 10)};
    }
    return null;
}

TEST(NullEvidence, FittedPValueAgreesWithTheCountAndFillsOnlyWhereTheCountIsThin) {
    const NullSet null = exponentialNull(20000, 3);
    const NullEvidence evidence(null);
    // At moderate levels both estimate the same probability: the count with
    // a relative sd of 1/sqrt(k) and the fit with logPSd; four combined sds
    // (they share the data, so this is generous).
    const TailFit* fit = evidence.tail();
    ASSERT_NE(fit, nullptr);
    for (double level : {5e-3, 2e-3, 1e-3}) {
        const double length = -10 * std::log(level);
        const double k = static_cast<double>(evidence.atLeast(length));
        const double fitted = tailProbability(*fit, length).p;
        const double empirical = k / static_cast<double>(evidence.genomes());
        const double sd = std::hypot(1 / std::sqrt(k), logPSd((length - fit->threshold) / 10, 250));
        EXPECT_NEAR(std::log(fitted), std::log(empirical), 4 * sd) << level;
        EXPECT_FALSE(evidence.fittedP(length).has_value()) << "k = " << k << " is no thin count";
    }
    // Beyond the 10 longest the fitted value is filled and drives the
    // evidence; against the true exp(-L / 10) within its sampling error.
    const double beyond = -10 * std::log(1e-5);
    ASSERT_LT(evidence.atLeast(beyond), kFittedBelow);
    const auto fitted = evidence.fittedP(beyond);
    ASSERT_TRUE(fitted.has_value());
    EXPECT_NEAR(std::log(fitted->p), std::log(1e-5), 4 * logPSd((beyond - fit->threshold) / 10, 250));
    EXPECT_EQ(evidence.evidenceP(beyond), fitted->p);
    EXPECT_EQ(evidence.empiricalP(beyond), (1.0 + static_cast<double>(evidence.atLeast(beyond))) / 20001.0);

    // One genome short of 10^4: the count alone.
    NullSet small = null;
    small.genomes.resize(kMinFittedNull - 1);
    const NullEvidence smaller(small);
    EXPECT_EQ(smaller.tail(), nullptr);
    EXPECT_FALSE(smaller.fittedP(beyond).has_value());
    EXPECT_EQ(smaller.evidenceP(beyond), smaller.empiricalP(beyond));
}

TEST(NullEvidence, RegionsTableAddsTheFittedColumnsAtTheEnd) {
    const NullSet null = exponentialNull(10000, 9);
    const NullEvidence evidence(null);
    GenomeRegion thin, common;
    for (GenomeRegion* r : {&thin, &common}) {
        r->chromosome = "1";
        r->startBp = 100;
        r->endBp = 900;
        r->snps = 12;
        r->stage = "extended_100";
    }
    thin.lengthCm = thin.endCm = 140;   // exp(-14) ~ 8e-7: beyond every null genome
    common.lengthCm = common.endCm = 30;  // exp(-3) ~ 5 %
    const std::string table = regionsTable({thin, common}, &null);
    std::istringstream lines(table);
    std::string header, first, second;
    std::getline(lines, header);
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(header,
              "chrom\tstart_bp\tend_bp\tstart_cM\tend_cM\tlength_cM\tsnps\tstage\tp_value\tp_low\tp_high\t"
              "chance_per_genome\tp_fitted\tp_fitted_low\tp_fitted_high\tlod_equivalent");
    // The old columns as evidenceFor gives them; then the fit (filled for
    // the thin count only) and the LOD-equivalent of the p it rests on.
    auto cell = [](const std::string& row, int column) {
        std::istringstream in(row);
        std::string value;
        for (int c = 0; c <= column; ++c) std::getline(in, value, '\t');
        return value;
    };
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", evidenceFor(30, null).p);
    EXPECT_EQ(cell(second, 8), text);
    EXPECT_EQ(cell(second, 12), "NA");
    EXPECT_EQ(cell(second, 15), lodText(lodEquivalent(evidenceFor(30, null).p)));
    const auto fitted = evidence.fittedP(140);
    ASSERT_TRUE(fitted.has_value());
    std::snprintf(text, sizeof text, "%.6g", fitted->p);
    EXPECT_EQ(cell(first, 12), text);
    EXPECT_EQ(cell(first, 15), lodText(lodEquivalent(evidence.evidenceP(140))));
    EXPECT_GT(std::stod(cell(first, 15)), std::stod(cell(second, 15)));
    // Read back (the new columns recomputed), also from a table written
    // before they were added; without a null all NA.
    EXPECT_EQ(regionsTable(readRegionsTable(table, "regions.tsv"), &null), table);
    std::string older;
    for (const std::string& row : {header, first, second}) {
        std::size_t cut = row.size();
        for (int k = 0; k < 4; ++k) cut = row.rfind('\t', cut - 1);
        older += row.substr(0, cut) + "\n";
    }
    EXPECT_EQ(regionsTable(readRegionsTable(older, "regions.tsv"), &null), table);
    EXPECT_NE(regionsTable({common}, nullptr).find("\tNA\tNA\tNA\tNA\tNA\tNA\tNA\tNA\n"), std::string::npos);
}

TEST(NullEvidence, SignificantAndSuggestiveLengths) {
    // Twenty genomes: genome i (1..20) holds regions of i and i/10 cM.
    //  significant: at most floor(20/20) = 1 genome's longest above it, the
    //  2nd longest of the longest, 19 cM (1 region, 20 cM, longer: 0.05 per
    //  genome);
    //  suggestive: at most 20 of the 40 regions above it, the 21st longest:
    //  20..3 (18), 2 and 2.0 (19th, 20th), then 1.9 cM (20 longer: 1 per
    //  genome).
    NullSet null;
    null.chromosomes = {"1"};
    for (int i = 1; i <= 20; ++i) null.genomes.push_back({i - 1, {double(i), i / 10.0}, {double(i)}});
    const NullEvidence evidence(null);
    const Threshold significant = evidence.significant(), suggestive = evidence.suggestive();
    ASSERT_TRUE(significant.lengthCm && suggestive.lengthCm);
    EXPECT_EQ(*significant.lengthCm, 19);
    EXPECT_DOUBLE_EQ(significant.chancePerGenome, 0.05);
    EXPECT_DOUBLE_EQ(*suggestive.lengthCm, 1.9);
    EXPECT_DOUBLE_EQ(suggestive.chancePerGenome, 1.0);
    // Added after the levels' rows.
    const std::string table = thresholdsTable(null);
    EXPECT_NE(table.find("\nsignificant\t19.0000\t0.05\t20\nsuggestive\t1.9000\t1\t20\n"), std::string::npos) << table;
    EXPECT_EQ(table.rfind("level\tthreshold_cM\tchance_regions_per_genome\tnull_genomes\n0.05\t", 0), 0u);
    // 19 genomes are too few for 5 %; 20 with one region each hold no 21st.
    null.genomes.pop_back();
    EXPECT_FALSE(NullEvidence(null).significant().lengthCm);
    for (NullGenome& g : null.genomes) g.lengths.resize(1);
    EXPECT_FALSE(NullEvidence(null).suggestive().lengthCm);
    EXPECT_NE(thresholdsTable(null).find("\nsignificant\tNA\tNA\t19\nsuggestive\tNA\tNA\t19\n"), std::string::npos);
}

GenomeRegion at(const std::string& chromosome, long long start, long long end) {
    GenomeRegion r;
    r.chromosome = chromosome;
    r.startBp = start;
    r.endBp = end;
    return r;
}

TEST(EvidenceTrack, EachPositionTakesTheLargestValueOverIt) {
    //  chromosome 2:   [100 ......... 500)  value 1
    //                        [300 ....... 700)  value 3
    //                        [300 . 400)  value 2 (inside the 3: hidden)
    //                                     [700 .. 800) value 3 (touching, same value: joined)
    //                                                [900 .. 950) value 3 (a gap: apart)
    //  chromosome 10:  [0 .. 50) value 5, [50 .. 60) value 4 (touching, other value: apart)
    //  chromosome X (not in the order): after the ordered ones.
    const std::vector<GenomeRegion> regions{at("2", 100, 500), at("2", 300, 700), at("2", 300, 400),
                                            at("2", 700, 800), at("2", 900, 950), at("10", 50, 60),
                                            at("10", 0, 50),   at("X", 5, 6),     at("2", 10, 10)};
    const std::vector<double> values{1, 3, 2, 3, 3, 4, 5, 0.5, 9};
    const std::vector<TrackInterval> track = maxTrack(regions, values, {"2", "10"});
    const std::vector<TrackInterval> expected{{"2", 100, 300, 1}, {"2", 300, 800, 3}, {"2", 900, 950, 3},
                                              {"10", 0, 50, 5},   {"10", 50, 60, 4},  {"X", 5, 6, 0.5}};
    ASSERT_EQ(track.size(), expected.size());
    for (std::size_t i = 0; i < track.size(); ++i) {
        EXPECT_EQ(track[i].chromosome, expected[i].chromosome) << i;
        EXPECT_EQ(track[i].start, expected[i].start) << i;
        EXPECT_EQ(track[i].end, expected[i].end) << i;
        EXPECT_EQ(track[i].value, expected[i].value) << i;
    }
    EXPECT_TRUE(maxTrack({}, {}, {"1"}).empty());

    // The files: a track line saying how they were made, then the pieces.
    GenomeRegion r = at("2", 100, 500);
    r.lengthCm = 12.5;
    const std::string lengths = lengthsBedGraph({r}, {"2"}, "varnock test, seed 3, detector shared");
    EXPECT_EQ(lengths, "track type=bedGraph name=\"varnock lengths\" description=\"length in cM of the longest shared "
                       "region over each position; varnock test, seed 3, detector shared\"\n2\t100\t500\t12.5000\n");
    NullSet null;
    for (int g = 0; g < 9; ++g) null.genomes.push_back({g, {g < 3 ? 20.0 : 1.0}, {0}});  // 3 of 9 beat 12.5 cM
    const std::string evidence = evidenceBedGraph({r}, null, {"2"}, "p");
    // p = (1 + 3) / (9 + 1): -log10 0.4 = 0.39794.
    EXPECT_EQ(evidence.substr(evidence.find('\n') + 1), "2\t100\t500\t0.39794\n");
}

}  // namespace
}  // namespace varnock
