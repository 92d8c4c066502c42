#include <array>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <vector>

#include "simulation/simulation.h"

namespace varnock {

namespace {

MeiosisExitHook& exitHook() {
    static MeiosisExitHook hook;
    return hook;
}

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

}  // namespace

void setMeiosisExitHook(MeiosisExitHook hook) { exitHook() = std::move(hook); }

void meiosisErrorExit(AnalysisState& state, const std::string& text) {
    *state.console << text << std::endl;
    if (exitHook()) exitHook()(text);
    *state.console << "Please press any key to exit..." << std::endl;
    std::cout.flush();
    std::getchar();
    std::exit(1);
}

Haplotype meiosis(AnalysisState& state, const PedigreeMember& parent, int kind) {
    const Haplotype& h1 = parent.haplotype1;
    const Haplotype& h2 = parent.haplotype2;
    const long long n = static_cast<long long>(h1.alleles.size());

    std::array<Haplotype, 4> chromatids{h1, h1, h2, h2};
    std::array<Lane, 4> lanes{{{&h1, 0, 0, 0}, {&h1, 0, 1, 0}, {&h2, 1, 2, 0}, {&h2, 1, 3, 0}}};

    // Crossover candidates: one draw per interval, in order.
    const auto& probabilities = state.recombinationProbabilities;
    std::vector<std::size_t> candidates;
    for (std::size_t k = 0; k < probabilities.size(); ++k) {
        double u = state.random.uniform();
        if (probabilities[k] >= u) candidates.push_back(k);
    }

    // Thinning: every fifth candidate from a random offset 0..5.
    const std::size_t offset = static_cast<std::size_t>(state.random.uniform() * 5.0);
    for (std::size_t at = offset; at < candidates.size(); at += 5) {
        const std::size_t b = candidates[at];
        const double u = state.random.uniform();
        int first, second;  // a haplotype1 lane and a haplotype2 lane
        if (u <= 0.25) {
            first = 0, second = 2;
        } else if (u <= 0.5) {
            first = 0, second = 3;
        } else if (u <= 0.75) {
            first = 1, second = 2;
        } else {
            first = 1, second = 3;
        }
        fillLane(state, lanes[first], chromatids, static_cast<long long>(b));
        fillLane(state, lanes[second], chromatids, static_cast<long long>(b));
        std::swap(lanes[first].target, lanes[second].target);
        lanes[first].next = lanes[second].next = b + 1;
    }
    for (Lane& lane : lanes) fillLane(state, lane, chromatids, n - 1);

    const double f = state.random.uniform();
    if (state.diseasedEnd > n - 1) state.diseasedEnd = static_cast<int>(n - 1);

    const int d = parent.diseaseHaplotype;
    const int p = state.runDiseasePosition;

    auto anyChromatid = [&]() -> const Haplotype& {
        if (f <= 0.25) return chromatids[0];
        if (f <= 0.5) return chromatids[1];
        if (f <= 0.75) return chromatids[2];
        return chromatids[3];
    };

    // Picks one of the two chromatids with origin x at p and narrows the
    // diseased region to the stretch around p it took unbroken from one
    // parental haplotype.
    auto withOriginAt = [&](std::uint8_t x) -> const Haplotype& {
        const std::size_t at = static_cast<std::size_t>(p);
        int chosen = 3;  // the fourth is taken untested once 1..3 are examined
        if (f <= 0.5) {
            for (int c = 0; c < 4; ++c) {
                if (c == 3 || chromatids[c].origins.at(at) == x) {
                    chosen = c;
                    break;
                }
            }
        } else {
            int seen = 0;
            for (int c = 0; c < 3; ++c) {
                if (chromatids[c].origins.at(at) == x && ++seen == 2) {
                    chosen = c;
                    break;
                }
            }
        }
        const auto& origins = chromatids[chosen].origins;
        for (long long i = p;;) {
            if (origins.at(static_cast<std::size_t>(i)) != x) {
                if (i > state.diseasedStart) state.diseasedStart = static_cast<int>(i);
                break;
            }
            if (i <= state.diseasedStart) break;
            --i;
        }
        for (long long i = p;;) {
            if (origins.at(static_cast<std::size_t>(i)) != x) {
                if (i < state.diseasedEnd) state.diseasedEnd = static_cast<int>(i);
                break;
            }
            if (i >= state.diseasedEnd) break;
            ++i;
        }
        return chromatids[chosen];
    };

    const char* inconsistent =
        "ERROR:\tSome informations of the diseased haplotype are wrong \n or the function meiosis() is used "
        "improperly!";
    if (kind == kDiseased) {
        switch (d) {
            case 2: return anyChromatid();
            case 0: return withOriginAt(0);
            case 1: return withOriginAt(1);
            case -1: meiosisErrorExit(state, "ERROR:\t" + parent.id + " cannot generate a diseased haplotype!");
            default: meiosisErrorExit(state, inconsistent);
        }
    }
    if (kind == kHealthy) {
        switch (d) {
            case -1: return anyChromatid();
            case 1: return withOriginAt(0);
            case 0: return withOriginAt(1);
            case 2: meiosisErrorExit(state, "ERROR:\t" + parent.id + " cannot generate a healthy haplotype!");
            default: meiosisErrorExit(state, inconsistent);
        }
    }
    meiosisErrorExit(state, inconsistent);
}

}  // namespace varnock
