// The upper tail of a sample, fitted: a generalized Pareto distribution
// (GPD) fitted by maximum likelihood to the exceedances over a high
// threshold, which gives tail probabilities beyond the few largest values
// of the sample, where counting gives only "fewer than k in N".
//
// The GPD of shape xi and scale sigma has the survival function
//   S(y) = (1 + xi y / sigma)^(-1/xi)   (xi != 0),   exp(-y / sigma)   (xi = 0)
// for an exceedance y >= 0 (and S = 0 beyond the endpoint -sigma/xi when
// xi < 0). Exceedances of almost any continuous distribution over a high
// enough threshold follow it (Pickands-Balkema-de Haan); the maximum of many
// near-independent lengths, such as a genome's longest shared region, has an
// exponential-like tail, xi near 0.
//
// Plain numbers in, plain numbers out: no files, no threads.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace varnock {

/// A GPD: shape xi and scale sigma (> 0).
struct Gpd {
    double shape = 0;
    double scale = 1;
};

/// S(y) of `gpd`: the probability that an exceedance is at least y (1 for
/// y <= 0; 0 beyond a negative shape's endpoint).
double gpdSurvival(const Gpd& gpd, double y);

/// The maximum-likelihood GPD of `exceedances` (each >= 0, at least two of
/// them above 0), the shape kept in [-1, 1e3] (below -1 the likelihood has
/// no maximum). Maximised over theta = xi / sigma, along which the
/// likelihood's maximum over xi has a closed form (Grimshaw 1993): a grid,
/// then golden-section search around its best point. Returns nothing for
/// too few or all-zero exceedances.
bool fitGpd(std::span<const double> exceedances, Gpd& fitted);

/// The fitted upper tail of a sample of `sampleSize` values: the
/// `exceedances.size()` values above `threshold` (as value - threshold),
/// their GPD, and a parametric bootstrap of the fit (for confidence
/// intervals).
struct TailFit {
    long long sampleSize = 0;
    double threshold = 0;
    long long exceedances = 0;
    Gpd gpd;
    /// Each bootstrap replicate: the number of exceedances drawn and the
    /// GPD refitted to them.
    struct Replicate {
        long long exceedances = 0;
        Gpd gpd;
    };
    std::vector<Replicate> bootstrap;
};

/// Fits the upper tail of `values` (any order): the threshold is midway
/// between the `tailSize`-th and the next largest value, the exceedances
/// the values above it. The bootstrap draws each replicate's number of
/// exceedances from their binomial (normal approximation) and that many
/// exceedances from the fitted GPD, with a generator seeded `seed`, so the
/// fit and its intervals are the same on every run. Returns nothing when
/// the sample has no more than `tailSize` values, when its largest value
/// repeats (an atom at the top, such as a whole chromosome shared in
/// several null genomes, is no continuous tail), or with too few distinct
/// values above the threshold to fit.
bool fitTail(std::span<const double> values, long long tailSize, int bootstrapReplicates, std::uint64_t seed,
             TailFit& fit);

/// A tail probability and its 95 % interval.
struct TailProbability {
    double p = 0, low = 0, high = 0;
};
/// P(value >= x) under `fit` for x above its threshold: (exceedances /
/// sampleSize) S(x - threshold), with the 2.5 % and 97.5 % points of the
/// same over the bootstrap replicates.
TailProbability tailProbability(const TailFit& fit, double x);

/// The standard normal quantile z with P(Z > z) = p, for 0 < p < 1
/// (accurate to about 1e-15 relative even for p far below 1e-10).
double upperNormalQuantile(double p);

}  // namespace varnock
