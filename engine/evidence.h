// Genome-wide evidence at the field's scale, from a null of whole genomes:
// small p-values from the fitted upper tail of the null's longest regions,
// the significant and suggestive lengths, a LOD-equivalent of a p-value,
// and the evidence along the genome as bedGraph tracks (for each position,
// the longest region over it and its p-value).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/genome.h"
#include "pipeline/tail_fit.h"

namespace varnock {

/// The fitted tail needs a null of at least this many genomes, and fills
/// in a region's fitted p-value only when fewer than kFittedBelow null
/// genomes have a longest region as long (where the count says little).
inline constexpr long long kMinFittedNull = 10000;
inline constexpr long long kFittedBelow = 10;
/// The tail is fitted to the null genomes' kTailExceedances longest
/// regions (the top 2.5 % of a 10^4-genome null), its interval from
/// kTailBootstrap parametric bootstrap replicates drawn from a generator
/// seeded kTailSeed, so the same null always gives the same intervals.
inline constexpr long long kTailExceedances = 250;
inline constexpr int kTailBootstrap = 200;
inline constexpr std::uint64_t kTailSeed = 0x7a11f17ULL;

/// The files of the evidence along the genome, in a genome run's --out.
inline constexpr const char* kEvidenceTrackFile = "evidence.bedGraph";
inline constexpr const char* kLengthsTrackFile = "lengths.bedGraph";
inline constexpr const char* kEvidencePictureFile = "evidence.svg";

/// A null's evidence for region lengths, with what every lookup needs made
/// once: the null genomes' longest regions, sorted, and (on first need) the
/// fitted tail. It reads the null it was made from, which must outlive it.
class NullEvidence {
public:
    explicit NullEvidence(const NullSet& null);

    long long genomes() const { return genomes_; }
    /// The number of null genomes with a region at least `lengthCm` long
    /// (k of the empirical p-value, as evidenceFor() counts it).
    long long atLeast(double lengthCm) const;
    /// The empirical p-value (1 + k) / (N + 1).
    double empiricalP(double lengthCm) const;
    /// The fitted tail's p-value and its 95 % interval, when the null has at
    /// least kMinFittedNull genomes, k < kFittedBelow and the fit exists.
    std::optional<TailProbability> fittedP(double lengthCm) const;
    /// The p-value the region's derived evidence (LOD-equivalent, -log10 p)
    /// rests on: the fitted one when there is one (its upper bound when the
    /// region lies beyond the fitted tail's end, p = 0), else the empirical.
    double evidenceP(double lengthCm) const;
    /// The fitted tail (nothing below kMinFittedNull genomes or when the
    /// null's longest regions cannot be fitted).
    const TailFit* tail() const;

    /// Genome-wide significant: the length that the longest region of at
    /// most 5 % of the null genomes exceeds (the (floor(N/20) + 1)-th
    /// longest of them); none below 20 genomes.
    Threshold significant() const;
    /// Suggestive: the length that null regions exceed at most once per
    /// genome on average (the (N + 1)-th longest of all the null's regions);
    /// none when the null holds no more than N regions.
    Threshold suggestive() const;

private:
    /// The mean number of null regions longer than `lengthCm` per genome.
    double longerPerGenome(double lengthCm) const;

    const NullSet& null_;              ///< read in place: a large null's regions are not copied
    long long genomes_ = 0;
    std::vector<double> longest_;      ///< each non-empty genome's longest, ascending
    std::vector<double> allLongest_;   ///< each genome's longest (0 when empty), for the fit
    mutable bool fitted_ = false;
    mutable std::optional<TailFit> tail_;
};

/// The LOD-equivalent of a p-value: z^2 / (2 ln 10) with z the standard
/// normal quantile of 1 - p, 0 for p >= 0.5 (no evidence for linkage).
double lodEquivalent(double p);

/// One piece of a bedGraph track: [start, end) in bp on `chromosome`.
struct TrackInterval {
    std::string chromosome;
    long long start = 0, end = 0;
    double value = 0;
};
/// For every position covered by a region, the largest of the values of
/// the regions over it (values[i] is regions[i]'s), as sorted,
/// non-overlapping intervals: chromosomes in the order of `order` (those it
/// lacks after them, by name), positions ascending; touching pieces of one
/// value joined.
std::vector<TrackInterval> maxTrack(const std::vector<GenomeRegion>& regions, const std::vector<double>& values,
                                    const std::vector<std::string>& order);

/// How a genome run's tracks and evidence picture were made, for their
/// headers: the version, the seed, the detector (and the window scan's
/// window, from the null), and the null's size.
std::string evidenceProvenance(Detector detector, std::optional<std::uint32_t> seed, const NullSet* null,
                               bool slice = false);

/// A bedGraph track: `trackLine`, then one line per interval, its value
/// written by `format`.
std::string bedGraphText(const std::string& trackLine, const std::vector<TrackInterval>& intervals,
                         std::string (*format)(double));

/// evidence.bedGraph: -log10 of each position's longest region's p-value
/// (evidenceP), with its track line.
std::string evidenceBedGraph(const std::vector<GenomeRegion>& regions, const NullSet& null,
                             const std::vector<std::string>& order, const std::string& provenance);
/// lengths.bedGraph: the length in cM of each position's longest region.
std::string lengthsBedGraph(const std::vector<GenomeRegion>& regions, const std::vector<std::string>& order,
                            const std::string& provenance);

}  // namespace varnock
