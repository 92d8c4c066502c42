// Detection on a real family's genotypes: the compute run's detection stages
// (first pass, merge, the two extension stages) without its simulation and
// without a true region to score against. The caller fills the store (the
// markers, the reference panel without the family's own founders, the
// genotyped relatives with their statuses, runDelta); afterwards the
// follow-up commands (merge, extend, gap-match) run on it as after compute.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "detection/shared_regions.h"
#include "detection/window_kernel.h"
#include "engine/engine.h"

namespace varnock {

/// The stage BED of a detect run, named like the compute run's.
inline constexpr const char* kDetectBedFile = kResultBedFile;

/// Runs the stages on the store with the compute run's window rule
/// (runWindows(window): first pass `window` SNPs, merge 3 x window,
/// extension steps window/2 and window/5) and writes the stage BED
/// (kDetectBedFile). Refuses a window outside 10..SNP count as compute
/// does. Returns a record named "detect" whose run holds the four stages;
/// the store is left as after a compute run (segments, mergedSegments,
/// sharedAlleleCodes, runWindow), with diseasedRegionKnown false.
CommandRecord detectStages(AnalysisState& state, const RunOptions& options, Observer& observer,
                           int window = kRunWindow);
/// The same without the stage BED: for a caller that writes one file for
/// several chromosomes.
CommandRecord detectStagesOnly(AnalysisState& state, const RunOptions& options, Observer& observer,
                               int window = kRunWindow);

}  // namespace varnock

namespace varnock {

// ---- Calibration: how much a real result is worth -------------------------

/// What one simulated replicate of the family gave: its final segments (after
/// both extension stages) and its true region (inclusive SNP indices).
struct CalibrationReplicate {
    std::vector<Segment> segments;
    int trueStart = 0, trueEnd = 0;
    RunRecord stages{};  ///< every stage's segments
    /// With the shared-region detector (StoreReplicateSimulator::useSharedDetector):
    /// its regions, best first, in place of the window scan's stages, which
    /// do not run (segments and stages stay empty).
    Detector detector = Detector::Window;
    std::vector<SharedRegion> shared{};
};

/// Simulates one replicate of the same pedigree, markers and panel with the
/// disease allele planted at SNP `position`, the generator seeded with `seed`.
/// calibrate() with several workers calls simulate from that many threads at
/// once.
class ReplicateSimulator {
public:
    virtual ~ReplicateSimulator() = default;
    virtual CalibrationReplicate simulate(std::uint32_t seed, int position) = 0;
};

/// The family a replicate simulates, as start-up loads it (loadPedigree):
/// the members parents first with their founders and the carrier, and the
/// number of panel individuals the founders are drawn from.
struct ReplicateFamily {
    std::vector<PedigreeMember> members;
    std::vector<std::size_t> founderMembers;
    std::size_t carrierMember = 0;
    int founderPool = 0;
    /// Carriers drawn given the statuses (some status unknown), from this
    /// sampler, as the compute run of the same family draws them.
    bool carriersDrawn = false;
    std::shared_ptr<const CarrierSampler> carrierSampler;
};

/// The family of a store start-up (or loadPedigree) filled, drawing its
/// founders from the first `founderPool` panel individuals.
ReplicateFamily familyOf(const AnalysisState& loaded, int founderPool = 0);

/// The simulator over the compute run's own functions: the family, the
/// full panel on the markers of `markers` (its individuals are the founders'
/// pool: individual r owns haplotypes 2r, 2r + 1), the genotyped relatives'
/// ids and statuses, and the detection stages with the window rule of
/// `window`, each on options.threads threads. A replicate with a compute
/// run's seed and disease position is that run. Replicates may be simulated
/// from several threads at once; they read the panel in place, and the first
/// pass's windows of the whole panel are prepared once for all of them.
class StoreReplicateSimulator : public ReplicateSimulator {
public:
    StoreReplicateSimulator(const AnalysisState& markers, ReplicateFamily family, std::vector<Haplotype> fullPanel,
                            std::vector<GenotypeRecord> relatives, double delta, int window,
                            DetectionOptions options);
    CalibrationReplicate simulate(std::uint32_t seed, int position) override;

    /// One chromosome of a simulated genome: the founders drawn from
    /// `founderSeed` (the same individuals on every chromosome of the
    /// genome), the meioses and call errors from `meiosisSeed`, and the
    /// disease allele at SNP `position`, or nowhere when it is negative:
    /// then every transmission is a fair draw of the parent's chromatids (a
    /// chromosome unlinked to the disease, or a null gene-drop).
    /// With `kept`, the simulated store is moved there (members with their
    /// haplotypes, the markers, the calls genotyping changed), for export.
    CalibrationReplicate simulateChromosome(std::uint32_t founderSeed, std::uint32_t meiosisSeed, int position,
                                            AnalysisState* kept = nullptr);

    /// Calls the relatives miss in the real data (per relative, in the
    /// order given, per SNP): every replicate masks the same calls, so the
    /// null sees the data's gaps.
    void maskCalls(std::vector<std::vector<char>> missing);

    /// Detects every replicate with the shared-region detector under
    /// `model` instead of the window scan's stages. The panel's letter
    /// counts are made once: each replicate's panel is the whole one less its
    /// founders' columns, so it subtracts those instead of counting again.
    void useSharedDetector(const SharedModel& model);

    /// The genotyped relatives (ids and statuses) in record order: the
    /// indices of a shared region's sharers.
    const std::vector<GenotypeRecord>& relatives() const { return relatives_; }

    /// The markers (positions, map, meiosis settings) replicates are drawn on.
    const AnalysisState& markers() const { return markers_; }

private:
    CalibrationReplicate run(std::uint32_t founderSeed, std::optional<std::uint32_t> meiosisSeed, int position,
                             AnalysisState* kept = nullptr);

    const AnalysisState& markers_;
    ReplicateFamily family_;
    std::vector<Haplotype> panel_;
    std::vector<GenotypeRecord> relatives_;  ///< ids and statuses; genotypes empty
    double delta_;
    RunWindows windows_;
    DetectionOptions options_;
    std::vector<std::vector<char>> masked_;  ///< per relative, per SNP: call missing in the real data
    std::once_flag preparing_;
    std::unique_ptr<PreparedPanel> prepared_;
    std::optional<SharedModel> sharedModel_;
    std::once_flag counting_;
    std::unique_ptr<PanelLetterCounts> counts_;
    std::once_flag mapping_;
    std::vector<double> recombination_;  ///< the markers' crossover probabilities, computed once
    std::vector<std::int16_t> drawLimits_;  ///< and the generator's thresholds for them
};

struct Calibration {
    int replicates = 0;
    int realLongest = 0;
    /// Replicates whose longest final segment is at least realLongest.
    int atLeastAsLong = 0;
    /// Per replicate: whether it detected any segment. One that did not has
    /// no precision or recall (its entries below are 0 and count nowhere), as
    /// in the replicate table's NA, never a precision of 0.
    std::vector<char> detected;
    int detectedCount = 0;
    std::vector<double> precision, recall;  ///< per replicate, of its longest segment
    /// Per real segment: replicates whose disease SNP lies inside it (a
    /// whole true region inside one is rare by construction: the found
    /// segment is about as long as the region).
    std::vector<int> holdingLocus;
    std::vector<int> positions;  ///< the disease position of each replicate
};

/// Runs `replicates` replicates (seeds seed, seed + 1, ...), the disease at
/// `position`, or, when it is negative, uniformly over the markers (drawn
/// from `seed`), and compares them with the real final segments. `workers`
/// replicates run side by side; the answer does not depend on how many.
/// A replicate that throws stops the run, and the first one's exception in
/// replicate order is thrown.
Calibration calibrate(ReplicateSimulator& simulator, const std::vector<Segment>& real, int snpCount, int replicates,
                      int position, std::uint32_t seed, Observer& observer, int workers = 1);

/// The simulator of detect's calibration: the family as `family` drops it,
/// founders from `fullPanel`, on the markers, map and relatives (ids and
/// statuses) of `state`, detected with the window rule of `window`, one
/// thread per replicate (calibrate() runs replicates side by side). It reads
/// `state`, which must outlive it.
std::unique_ptr<StoreReplicateSimulator> calibrationSimulator(const AnalysisState& state, ReplicateFamily family,
                                                              std::vector<Haplotype> fullPanel, int window);

/// The calibration as a text table (also the summary's numbers), lengths in
/// SNPs, bp and cM of the panel in `state`.
std::string calibrationTable(const Calibration& c, const std::vector<Segment>& real, const AnalysisState& state);

}  // namespace varnock
