#include "simulation/call_errors.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace varnock {

namespace {

/// The letter after `letter` in allele order among those the family carries
/// at `snp`, or `letter` itself when the family carries no other.
char otherLetter(const AnalysisState& state, std::size_t snp, char letter) {
    char other = letter;
    for (const auto& member : state.members) {
        for (const Haplotype* haplotype : {&member.haplotype1, &member.haplotype2}) {
            const char x = haplotype->alleles[snp];
            if (x != letter && (other == letter || alleleRank(x) < alleleRank(other))) other = x;
        }
    }
    return other;
}

/// One of the two other genotypes of the call's two alleles, or the call
/// itself when the SNP has one allele.
Genotype erroneous(const AnalysisState& state, std::size_t snp, Genotype call, FineRandom& random) {
    if (call.first != call.second) {
        const char letter = random.below(2) == 0 ? call.first : call.second;
        return {letter, letter};
    }
    const char other = otherLetter(state, snp, call.first);
    if (other == call.first) return call;
    return random.below(2) == 0 ? orderedGenotype(call.first, other) : Genotype{other, other};
}

}  // namespace

std::uint64_t callErrorSeed(std::uint32_t runSeed) {
    // A stream of its own: the run's seed in the high half, a fixed tag in
    // the low one (FineRandom spreads it over its state).
    return (std::uint64_t{runSeed} << 32) ^ 0x6e6f6973ULL;
}

void drawCallErrors(AnalysisState& state, std::span<const std::size_t> genotyped, std::uint64_t seed) {
    state.callChanges.clear();
    const MeiosisSettings& settings = state.meiosisSettings;
    if (!settings.callErrors()) return;
    state.callChanges.resize(state.members.size());
    const double events = settings.errorRate + settings.missingRate;
    const double missingShare = settings.missingRate / events;
    // Calls between events: geometric gaps, so the cost is that of the
    // changes, not of the calls (log1p(-1) = -inf gives gaps of 0).
    const double logStay = std::log1p(-std::min(events, 1.0));
    FineRandom random(seed);
    auto gap = [&] {
        const double skipped = std::floor(std::log(random.uniform()) / logStay);
        return skipped < 1e18 ? static_cast<std::size_t>(skipped) : state.snpCount();
    };
    const std::size_t snps = state.snpCount();
    for (const std::size_t j : genotyped) {
        const PedigreeMember& member = state.members.at(j);
        std::vector<CallChange>& changes = state.callChanges[j];
        for (std::size_t i = gap(); i < snps; i += 1 + gap()) {
            if (random.uniform() < missingShare) {
                changes.push_back({i, kMissingGenotype});
                continue;
            }
            const Genotype call = orderedGenotype(member.haplotype1.alleles[i], member.haplotype2.alleles[i]);
            const Genotype shown = erroneous(state, i, call, random);
            if (shown != call) changes.push_back({i, shown});
        }
    }
}

}  // namespace varnock
