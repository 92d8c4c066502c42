// Genotyping errors and missing calls: what the genotyped members show is
// not always what their haplotypes carry.
//
// Each call of a genotyped member is, independently, missing with
// probability missingRate, else replaced with probability errorRate by
// another genotype of the SNP's two alleles, uniformly between the two
// others (a heterozygote becomes either homozygote, a homozygote the
// heterozygote or the other homozygote). The SNP's two alleles are the
// call's letters and, for a homozygote, the first other letter the family
// carries there in allele order; where the whole family carries one letter
// there is no other genotype and an error leaves the call as it is.
//
// The draws come from their own generator, seeded from the run's seed, so
// the meioses draw exactly what they would without error rates, and rates of
// 0 draw nothing at all.
#pragma once

#include <cstdint>
#include <span>

#include "state/analysis_state.h"

namespace varnock {

/// The error generator's seed for a run whose generator was seeded with
/// `runSeed`.
std::uint64_t callErrorSeed(std::uint32_t runSeed);

/// Fills state.callChanges for the members `genotyped` (member indices)
/// with the rates of state.meiosisSettings; clears it when both are 0.
/// The members' haplotypes must span the panel (the family is simulated).
void drawCallErrors(AnalysisState& state, std::span<const std::size_t> genotyped, std::uint64_t seed);

}  // namespace varnock
