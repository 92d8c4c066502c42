// A genome: one family dropped through many chromosomes, the regions its
// affected relatives share on all of them, and the evidence for the longest:
// a null of gene-drops of the same pedigree with no disease allele anywhere,
// each null genome detected as the real one was, whose longest regions give
// every real region a genome-wide p-value.
//
// A genome directory holds one subdirectory per chromosome in the layout of
// a single chromosome's data directory (its chromosome.txt names it; the
// subdirectory's own name does not matter) and the family's files
// (pedigree.ped, children.ped) at the top.
//
// Every length here is in cM rounded to 1e-4, the resolution the tables are
// written in: a null read back from its table gives exactly the p-values of
// the null that wrote it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "engine/detect_real.h"
#include "engine/observer.h"
#include "state/analysis_state.h"

namespace varnock {

/// The genome directory's family files.
inline constexpr const char* kGenomePedigreeFile = "pedigree.ped";
/// The files a genome-wide run writes into its results directory.
inline constexpr const char* kRegionsFile = "regions.tsv";
inline constexpr const char* kRegionsBedFile = "regions.bed";
inline constexpr const char* kNullFile = "null.tsv";
inline constexpr const char* kThresholdsFile = "thresholds.tsv";
inline constexpr const char* kGenomePictureFile = "genome.svg";

/// One chromosome of a genome directory.
struct GenomeChromosome {
    std::string name;  ///< as its chromosome.txt spells it
    std::string dir;   ///< its subdirectory
};

/// The chromosomes of genome directory `dir` in their natural order (1, 2,
/// ..., 22, X, Y, then others by name), or those `pick` names ("A,B,...";
/// empty: all; "chr1" and "1" alike). Throws Error naming the directory for
/// one without chromosomes, a chromosome named twice, or a pick it lacks.
std::vector<GenomeChromosome> listGenome(const std::string& dir, const std::string& pick = {});

/// A length in cM at the tables' resolution (1e-4 cM).
double roundedCentimorgans(double cM);
/// A length in cM as the tables write it (four decimals), and a p-value or
/// a rate as they write it (six significant digits).
std::string centimorgansText(double cM);
std::string tableNumberText(double value);

/// One shared region: a final segment of one chromosome.
struct GenomeRegion {
    std::string chromosome;
    int chromosomeIndex = 0;  ///< in the genome's order
    Segment segment;          ///< SNP indices [start, end)
    long long startBp = 0;    ///< as its BED line: the first SNP's position - 1
    long long endBp = 0;      ///< the last SNP's position
    double startCm = 0, endCm = 0, lengthCm = 0;  ///< rounded
    int snps = 0;
    std::string stage;  ///< the stage it is a segment of ("shared" for the shared-region detector's)
    /// The shared-region detector's evidence for it (SharedRegion), when that
    /// detector found it: its LOD and parts, and the affected who share it.
    bool shared = false;
    double lod = 0, affectedLod = 0, unaffectedLod = 0, searchLod = 0;
    std::vector<std::string> sharers{};
};

/// The regions of `segments` on a chromosome with the markers of `markers`.
std::vector<GenomeRegion> regionsOf(const AnalysisState& markers, const std::string& chromosome, int chromosomeIndex,
                                    const std::vector<Segment>& segments, const std::string& stage);
/// Whether a region of the shared-region detector counts genome-wide: its
/// whole evidence (the affected's sharing, the unaffected relatives' and the
/// subset search's) is for it, lod > 0. A region the unaffected relatives
/// rule out is no candidate for the locus, whatever its length; the scan
/// and its null apply the same rule, so the null is of the statistic the
/// scan reports.
inline bool countsGenomeWide(const SharedRegion& region) { return region.lod > 0; }
/// The regions of the shared-region detector on a chromosome that count
/// genome-wide (countsGenomeWide), in the detector's order, stage "shared",
/// with their evidence; the sharers named from `relatives` (the detector's
/// records, in order) when given.
std::vector<GenomeRegion> sharedGenomeRegions(const AnalysisState& markers, const std::string& chromosome,
                                              int chromosomeIndex, const std::vector<SharedRegion>& regions,
                                              const std::vector<GenotypeRecord>* relatives);
/// regions.bed's lines of the shared-region detector on a chromosome: every
/// region it found, best first, named "shared" when it counts genome-wide
/// and "shared_ruled_out" when its lod is not above 0.
void appendSharedGenomeBed(std::string& out, const AnalysisState& markers, const std::vector<SharedRegion>& regions);
/// The regions a simulated chromosome (of a replicate or null genome) left
/// for the genome-wide scan: the window scan's final segments (named
/// `stage`), or the shared-region detector's counted regions.
std::vector<GenomeRegion> replicateRegions(const StoreReplicateSimulator& simulator, const std::string& chromosome,
                                           int chromosomeIndex, const CalibrationReplicate& replicate,
                                           const std::string& stage, bool withSharers);
/// Longest first (cM; a region's genome-wide p-value falls with its
/// length), then the higher lod (the shared-region detector's; 0 for the
/// window scan's), then in genome order. The first is the genome's top
/// region.
void sortRegions(std::vector<GenomeRegion>& regions);

/// What one null genome left: its regions' lengths (cM, rounded, longest
/// first) and the longest on each chromosome (0 where none).
/// Where one region of a null genome lies: kept only when the null is built
/// to be combined with other families' (their evidence is combined position
/// by position), never written to the null's table.
struct PlacedRegion {
    int chromosome = 0;  ///< index in the null's chromosomes
    long long startBp = 0, endBp = 0;  ///< as the region's BED line
    double startCm = 0, endCm = 0, lengthCm = 0;
};

struct NullGenome {
    long long genome = 0;  ///< its index: seeds follow from it
    std::vector<double> lengths;
    std::vector<double> perChromosome;
    double longest() const { return lengths.empty() ? 0.0 : lengths.front(); }
};

/// One chromosome's extent for the genome-wide picture.
struct ChromosomeExtent {
    std::string name;
    double firstCm = 0, lastCm = 0;
};

/// A null: the genomes of one or more slices, in genome order, and the
/// chromosomes they span.
struct NullSet {
    std::uint32_t seed = 0;
    long long first = 0, last = 0;  ///< the genomes it holds: first to last - 1
    /// How it was made, beyond the seed and the chromosomes: the detector,
    /// the window, the tolerance, the models and the fingerprints of the
    /// inputs, as (key, value) in the order written. Slices of one null agree
    /// on every one of them.
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<std::string> chromosomes;
    std::vector<ChromosomeExtent> extents;
    std::vector<NullGenome> genomes;
    /// Per genome (as `genomes`), where its regions lie: only when the null
    /// was built to keep them (NullBuilder's `place`), else empty.
    std::vector<std::vector<PlacedRegion>> placed;
};

/// A region's genome-wide evidence against a null of N genomes: k of them
/// have a longest region at least as long; p = (1 + k) / (N + 1), with a
/// 95 % Wilson interval; and the mean number of regions at least as long per
/// null genome.
struct Evidence {
    long long atLeast = 0;
    double p = 1, low = 0, high = 1;
    double chancePerGenome = 0;
};
Evidence evidenceFor(double lengthCm, const NullSet& null);
/// The empirical p-value (1 + k) / (N + 1) of `atLeast` = k of `genomes` = N
/// null draws at least as extreme, with its 95 % Wilson interval (the
/// chance per genome left 0).
Evidence empiricalEvidence(long long atLeast, long long genomes);

/// The length a region must exceed for p <= level (the longest region of
/// the null genome ranked floor(level (N + 1)) - 1 from the top), and the
/// mean number of null regions per genome longer than it; none when the
/// null is too small for the level.
struct Threshold {
    double level = 0;
    std::optional<double> lengthCm;
    double chancePerGenome = 0;
};
Threshold thresholdFor(double level, const NullSet& null);

/// What a genome-wide run found: its regions (final stage, longest first),
/// every chromosome's stage BED lines, the chromosomes' extents and the
/// null, when one was run whole; a slice's null is written as it is.
struct GenomeResults {
    std::vector<GenomeRegion> regions;
    std::string bed;  ///< the BED lines of every stage of every chromosome, after the header
    std::vector<ChromosomeExtent> extents;
    std::optional<NullSet> null;
    bool slice = false;  ///< the null is one slice of a larger one: no p-values
    Detector detector = Detector::Window;  ///< whose regions: the shared detector's carry its evidence
    std::optional<std::uint32_t> seed;     ///< the run's seed (none: nothing simulated), for the tracks' headers
};

/// The seeds of genome `genome` of a null (or of the real family's genome
/// in a simulation, genome -1) seeded `seed`: the founders, drawn once for
/// the genome, and the meioses of chromosome `chromosome`.
std::uint32_t genomeFounderSeed(std::uint32_t seed, long long genome);
std::uint32_t genomeMeiosisSeed(std::uint32_t seed, long long genome, int chromosome);

/// A genome's chromosomes as a simulator sees them: each chromosome's
/// markers, panel, family and relatives (StoreReplicateSimulator), with the
/// window rule of the real run.
struct GenomeSimulators {
    std::vector<std::string> names;
    std::vector<std::unique_ptr<StoreReplicateSimulator>> chromosomes;
};

/// Drops the family through every chromosome of a genome: the founders
/// drawn from genomeFounderSeed(seed, genome), the disease allele at SNP
/// `position` of chromosome `diseaseChromosome` (none when it is negative),
/// every other chromosome unlinked. Returns each chromosome's final segments
/// and, on the disease chromosome, its true region.
std::vector<CalibrationReplicate> simulateGenome(GenomeSimulators& genome, std::uint32_t seed, long long index,
                                                 int diseaseChromosome = -1, int position = -1);

/// A null built one chromosome at a time: null genome k's chromosome c
/// depends only on (seed, k, c), so the chromosomes may be run in any order
/// and each one's panel freed before the next is loaded; the null is the
/// same as if every genome were dropped through all chromosomes at once.
class NullBuilder {
public:
    /// Genomes first .. last - 1 of a null seeded `seed` over `chromosomes`;
    /// with `place`, each genome keeps where its regions lie.
    NullBuilder(std::uint32_t seed, std::vector<std::string> chromosomes, long long first, long long last,
                bool place = false);
    /// Runs every genome of the null on chromosome `index` (its simulator),
    /// `workers` genomes side by side (the answer does not depend on how
    /// many); progress as ("null genomes on chromosome X", done, count). The
    /// first genome that throws stops the run.
    void runChromosome(int index, StoreReplicateSimulator& chromosome, int workers, Observer& observer);
    /// The null, once every chromosome has run; its extents are the caller's.
    NullSet finish();

private:
    NullSet null_;
    bool place_ = false;
};

/// The whole null on chromosomes loaded together (runs NullBuilder over them).
NullSet runNull(GenomeSimulators& genome, std::uint32_t seed, long long first, long long last, int workers,
                Observer& observer);

/// The null as a table: a header of "# key<TAB>value" lines (the version,
/// the seed, the range of genomes, the row count, then null.settings, the
/// chromosomes and their extents), the column names, one row per genome (its
/// index, longest region, each chromosome's longest, every region's
/// length), and an end line repeating the row count, which proves the table
/// whole. Slices of one null joined by combineNull() read back as the whole.
std::string nullTable(const NullSet& null);
/// Reads tables nullTable() wrote (`names` for messages) and joins them:
/// each whole (its range, row count and end line agree), the same header in
/// each but for range and rows, and every genome 0 .. N - 1 once. Throws
/// InputError naming the file and line, and the setting that differs or the
/// header line that is missing, otherwise.
NullSet combineNull(const std::vector<std::string>& texts, const std::vector<std::string>& names);

/// Where the regions of a null's genomes lie, for combining several
/// families' nulls joined from slices (null_places.tsv beside each family's
/// null.tsv): a header of "# key<TAB>value" lines (the family, the seed of
/// the several-family run, the range of genomes, the chromosomes), the
/// column names, one row per region (genome chrom start_bp end_bp start_cM
/// end_cM length_cM), and an end line with the row count.
inline constexpr const char* kNullPlacesFile = "null_places.tsv";
std::string nullPlacesTable(const NullSet& null, const std::string& family, std::uint32_t runSeed);
/// One null_places.tsv read back: its family, run seed and genomes' places.
struct NullPlaces {
    std::string family;
    std::uint32_t runSeed = 0;
    std::vector<std::string> chromosomes;
    std::map<long long, std::vector<PlacedRegion>> genomes;
};
/// Reads a table nullPlacesTable() wrote (`name` for messages); throws
/// InputError naming the file and line for anything else or a table cut
/// short.
NullPlaces readNullPlaces(const std::string& text, const std::string& name);
/// Gives `null` (joined from slices) the places of its genomes from the
/// slices' tables: every genome's places once, on the null's chromosomes,
/// of the lengths the null lists. Throws Error naming `family` otherwise.
void attachPlaces(NullSet& null, const std::vector<NullPlaces>& places, const std::string& family);

/// The regions table, longest first: chrom start_bp end_bp start_cM end_cM
/// length_cM snps stage p_value p_low p_high chance_per_genome (NA without
/// a null); for the shared-region detector also lod affected_lod
/// unaffected_lod search_lod sharers sharer_ids; then p_fitted
/// p_fitted_low p_fitted_high (the null's fitted tail, NA unless
/// NullEvidence::fittedP gives one) and lod_equivalent (of the fitted p
/// where there is one, else the empirical; NA without a null).
std::string regionsTable(const std::vector<GenomeRegion>& regions, const NullSet* null,
                         Detector detector = Detector::Window);
/// Reads a regions table back (its p-value columns are recomputed; the
/// shared-region detector's evidence is kept) and says which detector's it
/// is, from its columns. Tables without the fitted columns read as well.
std::vector<GenomeRegion> readRegionsTable(const std::string& text, const std::string& name,
                                           Detector* detector = nullptr);
/// The detector a null's header names (its "detector" key; window when it
/// has none).
Detector nullDetector(const NullSet& null);
/// The 5 % and 1 % genome-wide thresholds: level threshold_cM
/// chance_regions_per_genome null_genomes; then the rows "significant" and
/// "suggestive" (NullEvidence's), their level column naming them.
std::string thresholdsTable(const NullSet& null);

}  // namespace varnock
