// The genome-wide drivers: a scan that walks the chromosomes of a genome one
// at a time (load, detect, collect the regions, run the chromosome's share
// of the null, free it) for both a simulated family (compute under --genome)
// and a real one (detect under --genome), and the simulated family's
// replicate genomes. The front ends parse, declare their result set, call
// these and write what they return; what happens on the way is reported to
// a GenomeObserver as data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/genome.h"

namespace varnock {

/// What a genome-wide run reports beyond progress, in the order it happens.
/// The default does nothing; a front end shows each as it likes.
class GenomeObserver : public Observer {
public:
    /// Chromosome `index` (of `count`) is about to be read.
    virtual void chromosomeLoading(const GenomeChromosome& /*chromosome*/, std::size_t /*index*/,
                                   std::size_t /*count*/) {}
    /// A warning of reading the inputs (a pedigree line, a panel line).
    virtual void warning(const std::string& /*text*/) {}
    /// The simulated family's disease allele: on scanned chromosome `index`
    /// at SNP `snp`, or (index -1) on the named chromosome `named`, which the
    /// scan leaves out, so every scanned chromosome is unlinked.
    virtual void diseasePlaced(int /*index*/, int /*snp*/, const std::string& /*named*/) {}
    /// The null genomes first .. last - 1 of `seed` are about to run, on
    /// `workers` threads, chromosome by chromosome.
    virtual void nullStarting(long long /*first*/, long long /*last*/, std::uint32_t /*seed*/, int /*workers*/) {}
    /// A piece of work that showed progress has ended (a progress bar can go).
    virtual void stepDone() {}
    /// The simulated family on chromosome `index` (members with their
    /// haplotypes, the markers, the calls genotyping changed), when the run
    /// was asked to hand it over (GenomeRunRequest::handFamilies): the
    /// receiver may keep it.
    virtual void familySimulated(std::size_t /*index*/, AnalysisState& /*family*/) {}
};

/// One chromosome, loaded and detected, as the genome-wide scan takes it: the
/// regions found on it, its regions.bed lines, its extent and, when a null is
/// wanted, the simulator its null genomes are dropped through (it reads data
/// its source keeps until the source's next scan).
struct ScannedChromosome {
    std::vector<GenomeRegion> regions;
    std::string bed;
    ChromosomeExtent extent;
    StoreReplicateSimulator* simulator = nullptr;
};

/// Where a scan's chromosomes come from: a simulated family or a real one.
class GenomeSource {
public:
    virtual ~GenomeSource() = default;
    /// Looks at chromosome `index` before any null genome runs (scanGenome's
    /// checkFirst): refuses, naming it, a chromosome the run cannot serve.
    virtual void check(std::size_t /*index*/) {}
    /// Loads chromosome `index`, detects on it and returns what it found.
    virtual ScannedChromosome scan(std::size_t index) = 0;
};

/// How a genome-wide scan runs: its chromosomes, its detector and its null
/// (genomes first .. last - 1 of `seed`; a slice when `slice`).
struct GenomeScan {
    std::vector<std::string> names;
    Detector detector = Detector::Window;
    std::optional<std::pair<long long, long long>> null;
    bool slice = false;
    std::uint32_t seed = 0;
    int workers = 1;
    /// Every chromosome is looked at (GenomeSource::check) before the null
    /// runs, so that one it cannot serve is refused before the null of the
    /// chromosomes before it has run.
    bool checkFirst = false;
    /// The null genomes keep where their regions lie (for combining several
    /// families' evidence position by position).
    bool placeNull = false;
};

/// The genome-wide scan: every chromosome of `source` in order, loaded,
/// detected and, with a null, its share of the null genomes run on it, then
/// freed; the regions longest first, every chromosome's BED lines and
/// extent, and the null (its settings are the caller's to fill).
GenomeResults scanGenome(GenomeSource& source, const GenomeScan& scan, GenomeObserver& observer);

/// The window scan's window on a chromosome: `window` as typed ("N" SNPs or
/// "XcM"), or the run's default, checked to fit its markers. Throws Error
/// naming the chromosome for one it does not fit (InputError as it is).
int genomeWindow(const AnalysisState& markers, const GenomeChromosome& chromosome,
                 const std::optional<std::string>& window);

// ---- detect under --genome: a real family ------------------------------------

/// How detect scans a real family's chromosomes.
struct RealScanSettings {
    Detector detector = Detector::Window;
    SharedModel sharedModel{};  ///< the shared-region detector's
    std::optional<std::string> window;  ///< the window scan's, as typed
    int threads = 0;  ///< detection threads (0: every core)
    std::string outDir;
    bool forNull = false;  ///< build each chromosome's null simulator
};

/// The part of a real family's genome scan after a chromosome is read:
/// detection on it, its regions and BED lines, and for a null the simulator
/// its null genomes are dropped through.
class RealChromosomeScan {
public:
    explicit RealChromosomeScan(RealScanSettings settings) : settings_(std::move(settings)) {}
    /// Detects on `state` (the markers and map, the panel less the dropped
    /// samples, the genotyped relatives with their statuses, runDelta), the
    /// chromosome `index` of the genome, then frees its panel. For a null,
    /// the simulator drops `family` with founders from `fullPanel` and masks
    /// the calls the relatives miss in the real data; it reads `state`, which
    /// the caller keeps until the next scan.
    ScannedChromosome scan(AnalysisState& state, const GenomeChromosome& chromosome, std::size_t index,
                           ReplicateFamily family, std::vector<Haplotype> fullPanel, Observer& observer);
    /// Frees the last scan's simulator (and the panel it holds), before the
    /// next chromosome is read.
    void release() { simulator_.reset(); }

private:
    RealScanSettings settings_;
    std::unique_ptr<StoreReplicateSimulator> simulator_;
};

// ---- compute under --genome: a simulated family ------------------------------

/// A family simulated over a genome directory, as the command line asks
/// for it.
struct GenomeRunRequest {
    std::string genomeDir;
    std::vector<GenomeChromosome> chromosomes;  ///< those scanned, in order
    std::string pedigree;  ///< the pedigree file
    std::string children;  ///< children.ped (plain or gzipped)
    std::string outDir;
    RunOptions run;  ///< the model, meiosis, carrier, founder pool and detection threads
    std::optional<int> position;
    std::optional<int> delta;
    std::optional<std::string> window;
    std::optional<std::string> diseaseChrom;
    Detector detector = Detector::Window;
    double detectErrorRate = kDefaultDetectErrorRate;
    std::optional<std::pair<long long, long long>> null;  ///< the null genomes first .. last - 1
    bool wholeNull = false;  ///< the null is whole (--null N), not a slice
    std::uint32_t seed = 0;
    bool handFamilies = false;   ///< hand each chromosome's simulated family to the observer
    bool founderSamples = false; ///< name the panel individuals the founders were drawn from
    bool placeNull = false;      ///< the null genomes keep where their regions lie (GenomeScan::placeNull)
};

/// What one simulated genome gave: the scan's results, where the disease
/// allele was (chromosome index -1: not on a scanned one), its true region
/// and the rank of the region holding it (0: none holds it), and per
/// chromosome the panel individuals the founders were drawn from (with
/// founderSamples).
struct GenomeComputeResult {
    GenomeResults results;
    int diseaseChromosome = -1;
    int diseaseSnp = -1;
    int trueStart = 0, trueEnd = -1;
    int locusRank = 0;
    std::vector<std::vector<std::string>> founderSamples;
};

/// One genome: the family dropped through every chromosome (the disease
/// allele as named, else drawn over the scanned markers), each detected, and
/// the null when asked. Throws Error for a request the genome cannot serve.
GenomeComputeResult computeGenome(const GenomeRunRequest& request, GenomeObserver& observer);

/// Replicate genomes seeded seed, seed + 1, ...: one table row each (where
/// the disease is, what was found, the rank of the region holding the locus
/// and, against a whole null, the longest region's genome-wide p-value),
/// and the null they were tested against.
struct GenomeReplicates {
    std::string table;
    std::optional<NullSet> null;  ///< the whole null, when one ran
};
GenomeReplicates computeGenomeReplicates(const GenomeRunRequest& request, int replicates,
                                         GenomeObserver& observer);

/// The rank (1 = longest) of the region that holds SNP `position` of
/// chromosome `diseaseChromosome`, 0 when none does.
int locusRank(const std::vector<GenomeRegion>& regions, int diseaseChromosome, int position);

}  // namespace varnock
