#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "simulation/simulation.h"

namespace varnock {

namespace {

/// A lane copies one parental haplotype into whichever chromatid it currently
/// targets; a crossover swaps the targets of a haplotype1 lane and a
/// haplotype2 lane.
struct Lane {
    const Haplotype* source;
    std::uint8_t origin;
    int target;        // chromatid 0..3
    std::size_t next;  // next position to fill
};

void fillLane(AnalysisState& state, Lane& lane, std::array<Haplotype, 4>& chromatids, long long upTo) {
    Haplotype& target = chromatids[lane.target];
    for (long long i = static_cast<long long>(lane.next); i <= upTo; ++i) {
        const auto index = static_cast<std::size_t>(i);
        if (index >= target.alleles.size()) {
            // Only parents whose two haplotypes differ in length get here.
            *state.console << "the haplotype is not so long" << std::endl;
            continue;
        }
        target.alleles[index] = lane.source->alleles.at(index);
        target.origins[index] = lane.origin;
    }
}

/// Crossover candidates: one draw per interval, in order.
std::vector<std::size_t> drawCandidates(AnalysisState& state) {
    const auto& probabilities = state.recombinationProbabilities;
    std::vector<std::size_t> candidates;
    for (std::size_t k = 0; k < probabilities.size(); ++k) {
        double u = state.random.uniform();
        if (probabilities[k] >= u) candidates.push_back(k);
    }
    return candidates;
}

/// The two lanes a crossover drawn as `u` swaps: a haplotype1 lane (0, 1) and
/// a haplotype2 lane (2, 3).
std::pair<int, int> crossoverLanes(double u) {
    if (u <= 0.25) return {0, 2};
    if (u <= 0.5) return {0, 3};
    if (u <= 0.75) return {1, 2};
    return {1, 3};
}

/// Which chromatid the meiosis transmits, from the draw `f`, the parent's
/// diseaseHaplotype and `kind`; `origin(c, i)` is chromatid c's origin flag
/// at SNP i. Narrows the diseased region when the choice is by origin.
template <class Origin>
int chooseChromatid(AnalysisState& state, const PedigreeMember& parent, int kind, double f, Origin origin) {
    const int d = parent.diseaseHaplotype;
    const int p = state.runDiseasePosition;

    auto anyChromatid = [&]() -> int {
        if (f <= 0.25) return 0;
        if (f <= 0.5) return 1;
        if (f <= 0.75) return 2;
        return 3;
    };

    // Picks one of the two chromatids with origin x at p and narrows the
    // diseased region to the stretch around p it took unbroken from one
    // parental haplotype.
    auto withOriginAt = [&](std::uint8_t x) -> int {
        const std::size_t at = static_cast<std::size_t>(p);
        int chosen = 3;  // the fourth is taken untested once 1..3 are examined
        if (f <= 0.5) {
            for (int c = 0; c < 4; ++c) {
                if (c == 3 || origin(c, at) == x) {
                    chosen = c;
                    break;
                }
            }
        } else {
            int seen = 0;
            for (int c = 0; c < 3; ++c) {
                if (origin(c, at) == x && ++seen == 2) {
                    chosen = c;
                    break;
                }
            }
        }
        for (long long i = p;;) {
            if (origin(chosen, static_cast<std::size_t>(i)) != x) {
                if (i > state.diseasedStart) state.diseasedStart = static_cast<int>(i);
                break;
            }
            if (i <= state.diseasedStart) break;
            --i;
        }
        for (long long i = p;;) {
            if (origin(chosen, static_cast<std::size_t>(i)) != x) {
                if (i < state.diseasedEnd) state.diseasedEnd = static_cast<int>(i);
                break;
            }
            if (i >= state.diseasedEnd) break;
            ++i;
        }
        return chosen;
    };

    const char* inconsistent =
        "ERROR:\tSome informations of the diseased haplotype are wrong \n or the function meiosis() is used "
        "improperly!";
    if (kind == kDiseased) {
        switch (d) {
            case 2: return anyChromatid();
            case 0: return withOriginAt(0);
            case 1: return withOriginAt(1);
            case -1: throw MeiosisStop("ERROR:\t" + parent.id + " cannot generate a diseased haplotype!");
            default: throw MeiosisStop(inconsistent);
        }
    }
    if (kind == kHealthy) {
        switch (d) {
            case -1: return anyChromatid();
            case 1: return withOriginAt(0);
            case 0: return withOriginAt(1);
            case 2: throw MeiosisStop("ERROR:\t" + parent.id + " cannot generate a healthy haplotype!");
            default: throw MeiosisStop(inconsistent);
        }
    }
    throw MeiosisStop(inconsistent);
}

}  // namespace

Haplotype meiosisPlain(AnalysisState& state, const PedigreeMember& parent, int kind) {
    const Haplotype& h1 = parent.haplotype1;
    const Haplotype& h2 = parent.haplotype2;
    const long long n = static_cast<long long>(h1.alleles.size());

    std::array<Haplotype, 4> chromatids{h1, h1, h2, h2};
    std::array<Lane, 4> lanes{{{&h1, 0, 0, 0}, {&h1, 0, 1, 0}, {&h2, 1, 2, 0}, {&h2, 1, 3, 0}}};

    const std::vector<std::size_t> candidates = drawCandidates(state);

    // Thinning: every fifth candidate from a random offset 0..5.
    const std::size_t offset = static_cast<std::size_t>(state.random.uniform() * 5.0);
    for (std::size_t at = offset; at < candidates.size(); at += 5) {
        const std::size_t b = candidates[at];
        const auto [first, second] = crossoverLanes(state.random.uniform());
        fillLane(state, lanes[first], chromatids, static_cast<long long>(b));
        fillLane(state, lanes[second], chromatids, static_cast<long long>(b));
        std::swap(lanes[first].target, lanes[second].target);
        lanes[first].next = lanes[second].next = b + 1;
    }
    for (Lane& lane : lanes) fillLane(state, lane, chromatids, n - 1);

    const double f = state.random.uniform();
    if (state.diseasedEnd > n - 1) state.diseasedEnd = static_cast<int>(n - 1);
    const int chosen = chooseChromatid(state, parent, kind, f, [&](int c, std::size_t i) {
        return chromatids[static_cast<std::size_t>(c)].origins.at(i);
    });
    return std::move(chromatids[static_cast<std::size_t>(chosen)]);
}

Haplotype meiosis(AnalysisState& state, const PedigreeMember& parent, int kind) {
    const Haplotype& h1 = parent.haplotype1;
    const Haplotype& h2 = parent.haplotype2;
    const std::size_t n = h1.alleles.size();
    const auto& probabilities = state.recombinationProbabilities;
    // Parents of unequal lengths, or shorter than the map, take the literal
    // path with its "not so long" lines.
    if (h2.alleles.size() != n || h1.origins.size() != n || h2.origins.size() != n || probabilities.size() > n) {
        return meiosisPlain(state, parent, kind);
    }

    // The same draws, in the same order, as the literal version, compared
    // as whole numbers.
    std::vector<std::size_t> candidates;
    if (state.crossoverDrawLimits.size() == probabilities.size()) {
        state.random.drawAtMost(state.crossoverDrawLimits, candidates);
    } else {
        state.random.drawAtMost(Random::drawLimits(probabilities), candidates);
    }

    // Lanes 0, 1 copy haplotype1 (origin 0), lanes 2, 3 haplotype2 (origin 1).
    // Each chromatid becomes a list of pieces: [previous end, end) taken from
    // haplotype1 or haplotype2.
    struct Piece {
        std::size_t end;
        std::uint8_t origin;
    };
    std::array<std::vector<Piece>, 4> pieces;
    std::array<int, 4> target{0, 1, 2, 3};
    std::array<std::size_t, 4> next{0, 0, 0, 0};
    auto closeLane = [&](int lane, std::size_t end) {
        const auto l = static_cast<std::size_t>(lane);
        if (next[l] < end) pieces[static_cast<std::size_t>(target[l])].push_back({end, static_cast<std::uint8_t>(lane / 2)});
        next[l] = end;
    };
    const std::size_t offset = static_cast<std::size_t>(state.random.uniform() * 5.0);
    for (std::size_t at = offset; at < candidates.size(); at += 5) {
        const std::size_t b = candidates[at];
        const auto [first, second] = crossoverLanes(state.random.uniform());
        closeLane(first, b + 1);
        closeLane(second, b + 1);
        std::swap(target[static_cast<std::size_t>(first)], target[static_cast<std::size_t>(second)]);
    }
    for (int lane = 0; lane < 4; ++lane) closeLane(lane, n);

    const double f = state.random.uniform();
    if (state.diseasedEnd > static_cast<long long>(n) - 1) state.diseasedEnd = static_cast<int>(n - 1);
    const int chosen = chooseChromatid(state, parent, kind, f, [&](int c, std::size_t i) -> std::uint8_t {
        if (i >= n) throw std::out_of_range("meiosis: SNP index " + std::to_string(i) + " beyond the haplotype");
        const auto& list = pieces[static_cast<std::size_t>(c)];
        return std::upper_bound(list.begin(), list.end(), i, [](std::size_t at, const Piece& piece) {
                   return at < piece.end;
               })->origin;
    });

    Haplotype result;
    result.name = chosen < 2 ? h1.name : h2.name;
    result.alleles.resize(n);
    result.origins.resize(n);
    std::size_t from = 0;
    for (const Piece& piece : pieces[static_cast<std::size_t>(chosen)]) {
        const Haplotype& source = piece.origin == 0 ? h1 : h2;
        std::copy(source.alleles.begin() + static_cast<std::ptrdiff_t>(from),
                  source.alleles.begin() + static_cast<std::ptrdiff_t>(piece.end),
                  result.alleles.begin() + static_cast<std::ptrdiff_t>(from));
        std::fill(result.origins.begin() + static_cast<std::ptrdiff_t>(from),
                  result.origins.begin() + static_cast<std::ptrdiff_t>(piece.end), piece.origin);
        from = piece.end;
    }
    return result;
}

}  // namespace varnock
