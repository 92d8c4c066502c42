// The shared-region detector: where do the genotyped affected relatives (all
// of them, or all but a few) carry one haplotype identical by descent?
//
// A hidden Markov model runs along the chromosome with two states, "the
// chosen affected share one haplotype by descent here" and "they do not".
// Its transitions come from the genetic map (a shared stretch ends at a rate
// per cM). It observes at each SNP whether the affected's calls can share an
// allele (no two opposite homozygotes), with the chance of either outcome
// from the panel's allele frequencies and a model of genotype calls that
// shows another genotype with probability E: a wrong call costs a few units
// of likelihood, far less than breaking a long stretch, so one error never
// cuts a region, and a missing call is no evidence either way. Regions are the runs of posterior "shared" of at
// least one half, scored by their log-likelihood ratio (LOD, base 10).
//
// Unaffected relatives are evidence through their own chance of carrying
// the region's haplotype by descent (a small two-state model per relative,
// on the region's inferred shared alleles): under the disease model a
// carrier stays unaffected with probability 1 - F, a non-carrier with 1 - R,
// so a relative who surely carries the whole region at F = 1 rules it out,
// while one who merely resembles it by state changes little.
//
// Subsets: with K > 0, every set of all but k <= K affected is searched too;
// each left-out affected costs the prior odds that an affected relative is
// a phenocopy, so a subset's region must earn its search.
//
// The kernel reads spans and returns regions: no store, files or threads.
// findSharedRegionsPlain() is the literal log-space version that
// findSharedRegions() is tested against.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "state/analysis_state.h"

namespace varnock {

/// Which detector a run uses: the window scan of the compute run's stages,
/// or the shared-region detector of this header.
enum class Detector : std::uint8_t { Window, Shared };
/// "window" or "shared".
const char* detectorName(Detector detector);
/// The detector of `name` ("window", "shared"); nullopt for any other text.
std::optional<Detector> parseDetector(std::string_view name);

/// The detector's own rate of wrong calls, apart from the simulated one.
inline constexpr double kDefaultDetectErrorRate = 1e-3;

/// The model the detector scores with.
struct SharedModel {
    /// P(a call shows one of the SNP's two other genotypes), over 0 and
    /// below 0.5; the two are equally likely.
    double errorRate = kDefaultDetectErrorRate;
    double penetrance = 1.0;  ///< F: P(affected | carrier)
    double phenocopy = 0.0;   ///< R: P(affected | non-carrier)
    /// Affected relatives a region may leave out (all-but-k subsets, k <= K).
    int maxExcluded = 0;
    /// The affected's shared stretch ends at this rate per cM, and covers
    /// this prior share of the chromosome.
    double leaveRatePerCm = 0.05;
    double sharedPrior = 1e-3;
    /// The same for one unaffected relative carrying the affected's
    /// haplotype: relatives share longer stretches, and more often.
    double relativeLeaveRatePerCm = 0.02;
    double relativePrior = 0.25;
    /// Map distances below this (cM) count as this, so that a boundary can
    /// be placed between two SNPs at one map position.
    double minimumDistanceCm = 1e-6;

    /// The prior chance that an affected relative is a phenocopy:
    /// R / (R + F), at least 0.01 so that a search asked for on a model
    /// without phenocopies is still possible.
    double phenocopyShare() const;
    /// The subsets K the model itself asks for: 1 when it has phenocopies, else 0.
    static int automaticExcluded(const DiseaseModel& model) { return model.phenocopy > 0 ? 1 : 0; }
};

/// The two alleles modelled at a SNP and the first one's frequency.
struct SnpAlleles {
    char first = 0;   ///< the more frequent letter of the panel (0: empty panel)
    char second = 0;  ///< the other letter (0: the panel shows one letter only)
    double firstFrequency = 0.5;
};

/// Per SNP of [0, snpCount): the two most frequent letters of the panel's
/// haplotypes `rows` of `storage` (ties: the smaller letter first) and the
/// first's frequency, with half a count added to either letter so that
/// neither is ever impossible. Missing letters are not counted.
std::vector<SnpAlleles> panelAlleles(std::span<const Haplotype> storage, std::span<const int> rows,
                                     std::size_t snpCount);

/// The letter counts of a whole panel, prepared once for the many runs whose
/// panels are this one less some haplotypes (the replicates of a power
/// study, each leaving out its founders' columns).
class PanelLetterCounts {
public:
    PanelLetterCounts() = default;
    PanelLetterCounts(std::span<const Haplotype> storage, std::size_t snpCount);
    /// Whether these counts were made from `storage` itself.
    bool preparedFrom(std::span<const Haplotype> storage) const {
        return storage.data() == source_ && storage.size() == haplotypes_;
    }
    /// panelAlleles(storage, rows, snpCount) of the storage prepared from:
    /// the left-out haplotypes' letters subtracted, SNPs with more than two
    /// letters counted afresh. `rows` ascending.
    std::vector<SnpAlleles> alleles(std::span<const int> rows) const;

private:
    /// Adds one to m1 (m2) where `letters` holds the first (second) letter.
    void countLetters(const char* letters, std::uint8_t* m1, std::uint8_t* m2) const;

    const Haplotype* source_ = nullptr;
    std::size_t haplotypes_ = 0;
    // Per SNP, one array each (so that the subtraction of a left-out
    // haplotype runs over plain arrays): the first two letters met and their
    // counts, whether the second was met, whether some third letter was
    // (such SNPs are counted afresh).
    std::vector<char> first_, second_;
    std::vector<int> firstCount_, secondCount_;
    std::vector<std::uint8_t> hasSecond_, general_;
};

/// What the detector makes of a genotyped record.
enum class SharedRole : std::uint8_t { Affected, Unaffected, Ignored };

/// The detector's data: every span has one element per record or per SNP.
struct SharedInput {
    std::span<const std::span<const Genotype>> genotypes;  ///< per record, one per SNP
    std::span<const SharedRole> roles;                     ///< per record
    std::span<const SnpAlleles> alleles;                   ///< per SNP
    std::span<const double> cM;                            ///< per SNP, ascending
};

/// One region the affected (all, or all but a few) share.
struct SharedRegion {
    int start = 0, end = 0;    ///< SNP indices [start, end)
    double lod = 0;            ///< the evidence regions are ranked by: the three below added
    double affectedLod = 0;    ///< log10 LR of the sharers sharing the region vs not
    double unaffectedLod = 0;  ///< log10 of the unaffected relatives' statuses given their sharing (<= 0 at F >= R)
    double searchLod = 0;      ///< log10 prior odds of the affected left out being phenocopies (0 or less)
    std::vector<int> sharers;  ///< record indices of the affected who share it, ascending
};

/// The regions as segments in position order (they come best first), for
/// scoring them as the window scan's segments are scored.
std::vector<Segment> regionSegments(const std::vector<SharedRegion>& regions);

/// The regions of `input` under `model`, best first (lod, then start), none
/// overlapping another: where the subsets find overlapping regions the best
/// one stands. Only regions whose affectedLod is positive are returned.
/// Subsets leave at least two affected in; with fewer than two affected
/// there is nothing to share and the answer is empty.
std::vector<SharedRegion> findSharedRegions(const SharedInput& input, const SharedModel& model);

/// The same answer, computed literally in log space one record at a time.
std::vector<SharedRegion> findSharedRegionsPlain(const SharedInput& input, const SharedModel& model);

/// Per SNP, the posterior chance that all affected of `input` share one
/// haplotype by descent there (the fast version's chain, for tests).
std::vector<double> sharedPosterior(const SharedInput& input, const SharedModel& model);

/// The chance that `calls` (of affected relatives at one SNP) show the
/// consistency they show, no two of them opposite homozygotes or some two
/// so, given that each carries one of the SNP's alleles (`carried` 0 the
/// first, 1 the second) on one haplotype, or, for -1, none in common. The
/// chain's emissions: whether the affected's calls can share an allele,
/// which relatives' other haplotypes (shared among siblings) do not sway,
/// unlike the full genotype pattern. Calls without evidence are left out;
/// fewer than two calls are always consistent (1).
double consistencyLikelihood(std::span<const Genotype> calls, const SnpAlleles& alleles, int carried,
                             double errorRate);

/// The log-likelihood (natural log) of one observed genotype at a SNP given
/// that the record carries one of the SNP's alleles (`carried` 0 the first,
/// 1 the second) on one haplotype, or, for `carried` -1, given two
/// haplotypes drawn from the panel's frequencies. Calls outside the two alleles and missing calls are
/// no evidence (0). For tests and the plain version.
double genotypeLogLikelihood(const Genotype& g, const SnpAlleles& alleles, int carried, double errorRate);

}  // namespace varnock
