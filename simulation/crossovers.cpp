#include "simulation/crossovers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace varnock {

double recombinationProbability(double fromCm, double toCm) {
    const double lambda = (toCm - fromCm) * 10 / 100;
    return lambda * std::exp(-lambda);
}

std::vector<double> recombinationProbabilities(const std::vector<double>& geneticPositions) {
    std::vector<double> probabilities;
    for (std::size_t a = 1; a < geneticPositions.size(); ++a) {
        probabilities.push_back(recombinationProbability(geneticPositions[a - 1], geneticPositions[a]));
    }
    return probabilities;
}

std::pair<int, int> crossoverLanes(double u) {
    if (u <= 0.25) return {0, 2};
    if (u <= 0.5) return {0, 3};
    if (u <= 0.75) return {1, 2};
    return {1, 3};
}

namespace {

constexpr double kNoPosition = std::numeric_limits<double>::quiet_NaN();

/// Every fifth point event from a drawn offset, each with its lane draw.
std::vector<Chiasma> thinEveryFifth(Random& random, const std::vector<std::size_t>& events) {
    std::vector<Chiasma> chiasmata;
    // trunc(5u) is 5 only for u = 1: then no event is taken.
    const std::size_t offset = static_cast<std::size_t>(random.uniform() * 5.0);
    for (std::size_t at = offset; at < events.size(); at += 5) {
        const auto [first, second] = crossoverLanes(random.uniform());
        chiasmata.push_back({events[at], first, second, kNoPosition});
    }
    return chiasmata;
}

/// The map model with `place(x)` giving the interval of an event at x; the
/// draws are the same whichever way the event is placed.
template <class Place>
std::vector<Chiasma> mapChiasmataWith(Random& random, std::span<const double> cM, int interference, Place place) {
    FineRandom fine = FineRandom::fromDraws(random);
    const auto period = static_cast<std::uint64_t>(interference) + 1;
    const std::uint64_t start = fine.below(period);
    std::vector<Chiasma> chiasmata;
    if (cM.size() >= 2) {
        // A chromatid takes part in half the chiasmata, so chiasmata at
        // 0.02 per cM give it 0.01 per cM: one crossover per Morgan.
        const double meanGap = 1.0 / (0.02 * static_cast<double>(period));
        const double end = cM.back();
        double x = cM.front();
        for (std::uint64_t event = 0;; ++event) {
            x += fine.exponential() * meanGap;
            if (!(x <= end)) break;
            if (event % period == start) chiasmata.push_back({place(x), 0, 2, x});
        }
    }
    for (Chiasma& chiasma : chiasmata) std::tie(chiasma.first, chiasma.second) = crossoverLanes(random.uniform());
    return chiasmata;
}

}  // namespace

std::vector<Chiasma> intervalChiasmataPlain(Random& random, const std::vector<double>& probabilities) {
    std::vector<std::size_t> events;
    for (std::size_t k = 0; k < probabilities.size(); ++k) {
        const double u = random.uniform();
        if (probabilities[k] >= u) events.push_back(k);
    }
    return thinEveryFifth(random, events);
}

std::vector<Chiasma> intervalChiasmata(Random& random, std::span<const std::int16_t> limits) {
    std::vector<std::size_t> events;
    random.drawAtMost(limits, events);
    return thinEveryFifth(random, events);
}

std::vector<Chiasma> mapChiasmata(Random& random, std::span<const double> cM, int interference) {
    return mapChiasmataWith(random, cM, interference, [&](double x) {
        // The first SNP at or past x closes the interval: cM[k] < x <= cM[k + 1].
        // (An event rounded onto the first SNP counts in the first interval.)
        const auto j = std::lower_bound(cM.begin() + 1, cM.end(), x) - cM.begin();
        return static_cast<std::size_t>(j - 1);
    });
}

std::vector<Chiasma> mapChiasmataPlain(Random& random, std::span<const double> cM, int interference) {
    std::size_t k = 0;
    return mapChiasmataWith(random, cM, interference, [&](double x) {
        // Events come in increasing order: walk on from the last one's
        // interval to the first whose end reaches x.
        while (k + 2 < cM.size() && !(x <= cM[k + 1])) ++k;
        return k;
    });
}

const std::vector<double>& mapOfParent(const AnalysisState& state, ParentRole role) {
    if (role == ParentRole::Father && !state.maleGeneticPositions.empty()) return state.maleGeneticPositions;
    if (role == ParentRole::Mother && !state.femaleGeneticPositions.empty()) return state.femaleGeneticPositions;
    return state.geneticPositions;
}

int initialDiseasedEnd(const AnalysisState& state) {
    const int snps = static_cast<int>(state.snpCount());
    if (state.meiosisSettings.model == CrossoverModel::Map) return snps;
    // Meiosis keeps the end within the last SNP.
    return state.runDiseasePosition < kInitialDiseasedEnd ? kInitialDiseasedEnd : snps;
}

void noteMapsUnused(AnalysisState& state) {
    if (state.meiosisSettings.model != CrossoverModel::Interval || state.maleGeneticPositions.empty()) return;
    state.warnings.push_back(
        "the data directory has sex-specific maps, but the interval model (--meiosis interval) draws every "
        "meiosis on the sex-averaged genetic_map.txt, as earlier runs did; --meiosis map uses them");
}

}  // namespace varnock
