// The crossover models against their exact expectations: the number of
// crossovers on a transmitted haplotype, its distribution, its independence
// from the marker density, interference, and sex-specific maps. Sampled
// figures are held to tolerances derived from their sampling error.
#include <gtest/gtest.h>

#include <cmath>

#include "simulation/crossovers.h"
#include "simulation/simulation.h"

namespace varnock {
namespace {

/// A parent whose every chromatid may be transmitted (kind diseased,
/// diseaseHaplotype 2): the one chosen is uniform among the four, so each
/// chiasma lies on it with probability 1/2, independently.
PedigreeMember anyChromatidParent(std::size_t snps) {
    PedigreeMember parent;
    parent.id = "p";
    parent.diseaseHaplotype = 2;
    parent.haplotype1 = Haplotype(std::string(snps, 'A'));
    parent.haplotype2 = Haplotype(std::string(snps, 'C'));
    return parent;
}

/// Crossovers on each of `meioses` transmitted haplotypes of `parent`, as
/// the crossover log counts them.
std::vector<int> crossoverCounts(AnalysisState& state, const PedigreeMember& parent, int meioses,
                                 ParentRole role = ParentRole::Father) {
    state.meiosisSettings.recordCrossovers = true;
    std::vector<int> counts;
    for (int m = 0; m < meioses; ++m) {
        state.crossovers.clear();
        state.runDiseasePosition = 0;
        meiosis(state, parent, kDiseased, {role, 1, 0});
        counts.push_back(static_cast<int>(state.crossovers.size()));
    }
    return counts;
}

struct Moments {
    double mean = 0, variance = 0;
};
Moments moments(const std::vector<int>& counts) {
    Moments m;
    for (int c : counts) m.mean += c;
    m.mean /= static_cast<double>(counts.size());
    for (int c : counts) m.variance += (c - m.mean) * (c - m.mean);
    m.variance /= static_cast<double>(counts.size() - 1);
    return m;
}

/// The exact distribution of the crossovers on a transmitted haplotype when
/// `events` point events come (events[e]: probability of e of them) and
/// every `period`-th becomes a chiasma from a start s drawn with start[s].
std::vector<double> crossoverDistribution(const std::vector<double>& events, const std::vector<double>& start,
                                          int period) {
    std::vector<double> chiasmata(events.size(), 0.0);
    for (std::size_t e = 0; e < events.size(); ++e) {
        for (std::size_t s = 0; s < start.size(); ++s) {
            const std::size_t c = e > s ? (e - s + static_cast<std::size_t>(period) - 1) / static_cast<std::size_t>(period) : 0;
            chiasmata[c] += events[e] * start[s];
        }
    }
    // Each chiasma lies on the transmitted chromatid with probability 1/2.
    std::vector<double> crossovers(events.size(), 0.0);
    for (std::size_t c = 0; c < chiasmata.size(); ++c) {
        for (std::size_t x = 0; x <= c; ++x) {
            crossovers[x] += chiasmata[c] * std::exp(std::lgamma(c + 1.0) - std::lgamma(x + 1.0) -
                                                     std::lgamma(c - x + 1.0) - static_cast<double>(c) * std::log(2.0));
        }
    }
    return crossovers;
}

/// The map model over `cM` centimorgans with interference M: Poisson events
/// at 0.02 (M + 1) per cM, a uniform start.
std::vector<double> mapModelDistribution(double cM, int interference, std::size_t largest = 60) {
    const double mean = 0.02 * (interference + 1) * cM;
    std::vector<double> events(largest);
    for (std::size_t e = 0; e < largest; ++e) events[e] = std::exp(static_cast<double>(e) * std::log(mean) - mean - std::lgamma(e + 1.0));
    return crossoverDistribution(events, std::vector<double>(interference + 1, 1.0 / (interference + 1)), interference + 1);
}

/// The interval model's rule on `probabilities`: one 15-bit draw per
/// interval (a point event where r <= Random::drawLimit), the offset
/// trunc(5 r / 32767), every fifth event a chiasma.
std::vector<double> intervalModelDistribution(const std::vector<double>& probabilities, std::size_t largest = 60) {
    std::vector<double> events{1.0};
    for (double p : probabilities) {
        const double hit = (Random::drawLimit(p) + 1) / 32768.0;
        std::vector<double> next(std::min(events.size() + 1, largest), 0.0);
        for (std::size_t e = 0; e < events.size(); ++e) {
            next[e] += events[e] * (1 - hit);
            if (e + 1 < next.size()) next[e + 1] += events[e] * hit;
        }
        events = std::move(next);
    }
    std::vector<double> start(6, 0.0);
    for (int r = 0; r <= Random::kMax; ++r) start[static_cast<std::size_t>(r / 32767.0 * 5.0)] += 1.0 / 32768.0;
    return crossoverDistribution(events, start, 5);
}

/// Pearson's statistic of `counts` against `expected`, the bins from the
/// last with an expected count below 5 pooled into one; `bins` gets their
/// number.
double chiSquare(const std::vector<int>& counts, const std::vector<double>& expected, int& bins) {
    const double n = static_cast<double>(counts.size());
    std::size_t pooledFrom = 0;
    while (pooledFrom < expected.size() && expected[pooledFrom] * n >= 5) ++pooledFrom;
    std::vector<double> observed(pooledFrom + 1, 0.0), wanted(pooledFrom + 1, 0.0);
    for (int c : counts) observed[std::min(static_cast<std::size_t>(c), pooledFrom)] += 1;
    for (std::size_t k = 0; k < expected.size(); ++k) wanted[std::min(k, pooledFrom)] += expected[k] * n;
    double statistic = 0;
    for (std::size_t k = 0; k < wanted.size(); ++k) {
        if (wanted[k] > 0) statistic += (observed[k] - wanted[k]) * (observed[k] - wanted[k]) / wanted[k];
    }
    bins = static_cast<int>(wanted.size());
    return statistic;
}

/// Upper 0.01 % points of the chi-square distribution by degrees of freedom
/// (1 .. 8): a sound sampler fails one seed in ten thousand.
double chiSquareLimit(int degrees) {
    static const double limits[] = {15.14, 18.42, 21.11, 23.51, 25.74, 27.86, 29.88, 31.83};
    return limits[std::clamp(degrees, 1, 8) - 1];
}

/// `snps` SNPs over `cM` centimorgans, every interval the same length.
std::vector<double> evenMap(std::size_t snps, double cM) {
    std::vector<double> map(snps);
    for (std::size_t i = 0; i < snps; ++i) map[i] = cM * static_cast<double>(i) / static_cast<double>(snps - 1);
    return map;
}

TEST(CrossoverModels, IntervalProbabilityIsOneEventOfAPoissonProcess) {
    // 1 cM: λ = 0.1, λe^{-λ}; an interval of 0 cM (SNPs past the map's end
    // share its last value) never recombines.
    const std::vector<double> p = recombinationProbabilities({0.0, 1.0, 2.0, 2.0});
    ASSERT_EQ(p.size(), 3u);
    EXPECT_NEAR(p[0], 0.0904837, 1e-7);
    EXPECT_EQ(p[0], 0.1 * std::exp(-0.1));
    EXPECT_EQ(p[1], p[0]);
    EXPECT_EQ(p[2], 0.0);
    EXPECT_TRUE(recombinationProbabilities({5.0}).empty());
}

TEST(CrossoverModels, DistributionsMatchTheExactModelAndAgreeAtArrayDensity) {
    // 40 cM over 2001 SNPs: 0.02 cM per interval, as an array panel has.
    const double length = 40;
    const std::vector<double> map = evenMap(2001, length);
    AnalysisState base;
    base.geneticPositions = map;
    base.recombinationProbabilities = recombinationProbabilities(map);
    const std::vector<double> mapModel = mapModelDistribution(length, 4);
    const std::vector<double> intervalModel = intervalModelDistribution(base.recombinationProbabilities);
    // The two rules themselves: at this density an interval rarely holds two
    // events and its probability is far above the draw's step of 1/32768.
    double distance = 0;
    for (std::size_t k = 0; k < mapModel.size(); ++k) distance += std::abs(mapModel[k] - intervalModel[k]) / 2;
    EXPECT_LT(distance, 0.005);

    const PedigreeMember parent = anyChromatidParent(map.size());
    for (const auto& [model, expected] : {std::pair{CrossoverModel::Map, mapModel},
                                          std::pair{CrossoverModel::Interval, intervalModel}}) {
        AnalysisState state = base;
        state.meiosisSettings.model = model;
        state.random.seed(17);
        int bins = 0;
        const double statistic = chiSquare(crossoverCounts(state, parent, 20000), expected, bins);
        EXPECT_LT(statistic, chiSquareLimit(bins - 1)) << "model " << static_cast<int>(model) << ", " << bins << " bins";
    }
}

/// A map of `snps` SNPs over about 33 cM with hotspots: most intervals
/// short, one in twenty forty times as long, as real maps are.
std::vector<double> hotspotMap(std::size_t snps) {
    Random draw;
    draw.seed(5);
    std::vector<double> map{0.0};
    for (std::size_t i = 1; i < snps; ++i) map.push_back(map.back() + (draw.uniform() < 0.05 ? 0.06 : 0.0015));
    const double scale = 33.0 / map.back();
    for (double& cM : map) cM *= scale;
    return map;
}

TEST(CrossoverModels, MeanCountIsTheMapLengthAtEveryDensity) {
    const std::vector<double> full = hotspotMap(8000);
    const int meioses = 40000;
    for (std::size_t every : {1u, 8u, 32u}) {
        AnalysisState state;
        for (std::size_t i = 0; i < full.size(); i += every) state.geneticPositions.push_back(full[i]);
        state.meiosisSettings.model = CrossoverModel::Map;
        state.random.seed(static_cast<std::uint32_t>(every));
        const Moments m = moments(crossoverCounts(state, anyChromatidParent(state.geneticPositions.size()), meioses));
        const double morgans = (state.geneticPositions.back() - state.geneticPositions.front()) / 100;
        EXPECT_NEAR(m.mean, morgans, 4 * std::sqrt(m.variance / meioses)) << "every " << every << "th SNP";
    }
}

TEST(CrossoverModels, InterferenceSetsTheVariance) {
    const double length = 150;  // long enough for several crossovers
    const int meioses = 40000;
    for (int interference : {0, 4}) {
        AnalysisState state;
        state.geneticPositions = evenMap(3000, length);
        state.meiosisSettings.model = CrossoverModel::Map;
        state.meiosisSettings.interference = interference;
        state.random.seed(3);
        const std::vector<int> counts = crossoverCounts(state, anyChromatidParent(3000), meioses);
        const Moments m = moments(counts);
        double exactMean = 0, exactVariance = 0;
        const std::vector<double> exact = mapModelDistribution(length, interference);
        for (std::size_t k = 0; k < exact.size(); ++k) exactMean += k * exact[k];
        for (std::size_t k = 0; k < exact.size(); ++k) exactVariance += (k - exactMean) * (k - exactMean) * exact[k];
        // The sampling error of the variance: sqrt((mu4 - sigma^4) / n).
        double mu4 = 0;
        for (std::size_t k = 0; k < exact.size(); ++k) mu4 += std::pow(k - exactMean, 4) * exact[k];
        SCOPED_TRACE("interference " + std::to_string(interference));
        EXPECT_NEAR(m.mean, length / 100, 4 * std::sqrt(exactVariance / meioses));
        EXPECT_NEAR(m.variance, exactVariance, 4 * std::sqrt((mu4 - exactVariance * exactVariance) / meioses));
        if (interference == 0) {
            EXPECT_NEAR(exactVariance, exactMean, 1e-9);  // Poisson crossovers
        } else {
            EXPECT_LT(exactVariance, 0.8 * exactMean);
        }
    }
}

TEST(CrossoverModels, FathersAndMothersFollowTheirOwnMaps) {
    // Two founders and a child, simulated again and again; the father's
    // meioses draw on the male map (20 cM), the mother's on the female (45 cM).
    AnalysisState state;
    const std::size_t snps = 1500;
    state.geneticPositions = evenMap(snps, 32.5);
    state.maleGeneticPositions = evenMap(snps, 20);
    state.femaleGeneticPositions = evenMap(snps, 45);
    state.meiosisSettings.model = CrossoverModel::Map;
    state.meiosisSettings.recordCrossovers = true;
    for (const char* id : {"dad", "mum"}) {
        PedigreeMember parent = anyChromatidParent(snps);
        parent.id = id;
        parent.diseaseHaplotype = -1;
        parent.affection = 1;
        state.members.push_back(parent);
    }
    PedigreeMember child;
    child.id = "kid";
    child.fatherId = "dad";
    child.motherId = "mum";
    child.affection = 1;
    state.members.push_back(child);
    SimulationNotes notes;
    state.random.seed(11);
    const int families = 30000;
    std::vector<int> paternal, maternal;
    for (int f = 0; f < families; ++f) {
        state.crossovers.clear();
        generateOffspring(state, state.members[2], notes);
        int fromFather = 0, fromMother = 0;
        for (const CrossoverRecord& c : state.crossovers) {
            EXPECT_EQ(c.child, 2u);
            EXPECT_EQ(c.parent, c.maternal ? 1u : 0u);
            ++(c.maternal ? fromMother : fromFather);
        }
        paternal.push_back(fromFather);
        maternal.push_back(fromMother);
    }
    for (const auto& [counts, morgans] : {std::pair{paternal, 0.20}, std::pair{maternal, 0.45}}) {
        const Moments m = moments(counts);
        EXPECT_NEAR(m.mean, morgans, 4 * std::sqrt(m.variance / families));
    }
}

TEST(CrossoverModels, MapEventsFallIntoTheIntervalHoldingThem) {
    // Point events at cM[k] < x <= cM[k + 1], none in intervals of no length,
    // the binary search and the walk alike.
    const std::vector<double> map{0, 0, 1, 1, 1, 3, 3, 4};
    Random a, b;
    a.seed(9);
    b.seed(9);
    for (int m = 0; m < 3000; ++m) {
        const auto fast = mapChiasmata(a, map, 0);
        const auto plain = mapChiasmataPlain(b, map, 0);
        ASSERT_EQ(fast.size(), plain.size());
        for (std::size_t c = 0; c < fast.size(); ++c) {
            const std::size_t k = fast[c].interval;
            EXPECT_EQ(k, plain[c].interval);
            EXPECT_EQ(fast[c].first, plain[c].first);
            ASSERT_LT(k + 1, map.size());
            EXPECT_LT(map[k], fast[c].cM);
            EXPECT_LE(fast[c].cM, map[k + 1]);
        }
    }
    EXPECT_EQ(a.next(), b.next());
}

}  // namespace
}  // namespace varnock
