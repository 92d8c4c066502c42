// Where a meiosis puts its chiasmata: the draws of the two crossover models
// (AnalysisState::meiosisSettings), apart from the building of chromatids.
//
// A chiasma between SNP k and SNP k + 1 exchanges the rest of two non-sister
// chromatids of the four-strand bundle: a haplotype1 lane (0 or 1) and a
// haplotype2 lane (2 or 3).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "simulation/simulation.h"
#include "state/analysis_state.h"

namespace varnock {

struct Chiasma {
    std::size_t interval = 0;  ///< between SNP interval and interval + 1
    int first = 0;             ///< the haplotype1 lane, 0 or 1
    int second = 2;            ///< the haplotype2 lane, 2 or 3
    double cM = 0;             ///< where on the map; NaN for the interval model, which draws no position
};

/// The interval model's crossover probability of the interval between two
/// SNPs at these genetic positions (cM): λe^{-λ} with λ = 0.1 × the
/// interval's cM, the probability of exactly one point event of a Poisson
/// process at 0.1 per cM.
double recombinationProbability(double fromCm, double toCm);
/// recombinationProbability of every interval between neighbouring SNPs
/// (the store's recombinationProbabilities, from its geneticPositions).
std::vector<double> recombinationProbabilities(const std::vector<double>& geneticPositions);

/// The two lanes a chiasma drawn as `u` (0..1) exchanges:
/// u <= 0.25 lanes 1 and 3, <= 0.5 1 and 4, <= 0.75 2 and 3, else 2 and 4
/// (counted from 1).
std::pair<int, int> crossoverLanes(double u);

/// The interval model: one draw per element of `probabilities` (a point event
/// where u <= the element), one draw for the offset s = trunc(5u), then every
/// fifth point event from position s becomes a chiasma, each with one draw
/// for its lanes. The literal version, one uniform() at a time.
std::vector<Chiasma> intervalChiasmataPlain(Random& random, const std::vector<double>& probabilities);
/// The same draws and chiasmata, the interval draws compared as whole
/// numbers eight at a time (`limits`: Random::drawLimits(probabilities)).
std::vector<Chiasma> intervalChiasmata(Random& random, std::span<const std::int16_t> limits);

/// The map model on `cM` (cM per SNP, never decreasing): point events of a
/// Poisson process at 0.02 (interference + 1) per cM from cM.front() on,
/// drawn as exponential gaps; of them, from a uniform start 0..interference,
/// every (interference + 1)-th becomes a chiasma. An event at x falls into
/// interval k with cM[k] < x <= cM[k + 1]; events past cM.back() are dropped.
/// Draws three values of `random` to seed a FineRandom that draws the start
/// and the gaps, then one value of `random` per chiasma for its lanes. Costs
/// the number of events, each placed by binary search.
std::vector<Chiasma> mapChiasmata(Random& random, std::span<const double> cM, int interference);
/// The same draws and chiasmata, each event placed by walking the intervals
/// one by one: the reference the binary search is tested against.
std::vector<Chiasma> mapChiasmataPlain(Random& random, std::span<const double> cM, int interference);

/// The map a meiosis in `role` draws on: the male or the female map for a
/// father or a mother when the store has sex-specific maps, else
/// geneticPositions.
const std::vector<double>& mapOfParent(const AnalysisState& state, ParentRole role);

/// Where a family's true region ends before meiosis narrows it (from SNP
/// 0). The interval model keeps the earlier runs' kInitialDiseasedEnd (or
/// the SNP count for a locus at or past it, so that the region holds the
/// locus). The map model starts from the whole panel: a fixed SNP index
/// would cut the region at a different place of the chromosome at every
/// marker density.
int initialDiseasedEnd(const AnalysisState& state);

/// Warns (state.warnings) when the store has sex-specific maps that its
/// crossover model does not use: the interval model draws on
/// recombinationProbabilities, from the sex-averaged map, as earlier runs did.
void noteMapsUnused(AnalysisState& state);

}  // namespace varnock
