// The analysis engine: the start-up loading, the compute run and the
// follow-up commands as plain functions over the store. Both front ends (the
// window's view and the command line) run the same functions; each function
// returns what it did and reports what a window shows, in order, to an
// Observer. Nothing here knows a window, a terminal or a command-line option.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "detection/detect.h"
#include "detection/shared_regions.h"
#include "engine/observer.h"
#include "pipeline/metrics.h"
#include "pipeline/pipeline.h"
#include "simulation/simulation.h"
#include "state/result_set.h"
#include "state/analysis_state.h"
#include "state/pedigree_file.h"
#include "state/text_io.h"

namespace varnock {

// ---- The run's fixed rules, beside the texts that quote them ----------------

// (The compute run's first detection window, kRunWindow, and the gap its
// merge stage joins, kRunMergeGap, live beside the functions that use them.)

/// The compute run's two extension stages grow segments in steps of these many SNPs.
inline constexpr int kFirstExtensionStep = 250;
inline constexpr int kSecondExtensionStep = 100;
/// The compute run's window rule: the first detection pass uses windows of N
/// SNPs, the merge stage joins segments at most 3N apart and the extension
/// stages step by N/2, then N/5 (integer division). N = 500 (kRunWindow)
/// gives 1500, 250 and 100.
struct RunWindows {
    int window = kRunWindow;
    int mergeGap = kRunMergeGap;
    int firstStep = kFirstExtensionStep;
    int secondStep = kSecondExtensionStep;
};
RunWindows runWindows(int window);
/// The smallest window the compute run takes (SNPs); the largest is the SNP count.
inline constexpr int kSmallestRunWindow = 10;
/// Refuses (Error) a window outside kSmallestRunWindow..snpCount; `typed`,
/// the window as the user gave it, names a window given in cM.
void checkRunWindow(int window, std::size_t snpCount, const std::string& typed = {});
/// A window given in centimorgans as SNPs, once, from the panel's mean
/// density: max(2, truncate(cM * SNP count / (cM of the last SNP - cM of the
/// first))). Throws Error for a panel whose map spans no distance or a cM
/// that is not positive; the 10..count check is the compute run's.
int windowFromCentimorgans(const AnalysisState& state, double cM);
/// A window as `compute --window` and the parameter dialog take it: "N"
/// SNPs, or "XcM" converted by windowFromCentimorgans. Throws Error for any
/// other text; the 10..count check is the compute run's.
int parseRunWindow(const AnalysisState& state, const std::string& text);

/// The window scan's name in the outputs (`detector` columns and keys).
inline constexpr const char* kWindowDetector = "window";

/// "merge close segments" joins segments at most this many SNPs apart.
inline constexpr int kMergeCommandGap = 3500;
/// "extend2000" searches this many SNPs on each side of every segment...
inline constexpr int kExtendFlank = 2000;
/// ...takes a flank find at most this far from the segment's end (one
/// rejected flank window can be stepped over, two cannot)...
inline constexpr int kExtendReach = kRunWindow;
/// ...and then joins segments at most this many SNPs apart.
inline constexpr int kExtendJoinGap = 500;
/// Gap-match finds closer than this many windows are joined.
inline constexpr int kGapMatchJoinWindows = 3;

/// The message box of a gap match stopped by the user (Observer::cancelRequested).
inline constexpr const char* kGapMatchCancelled = "gap match cancelled; nothing was changed";

/// Result files of the follow-up commands.
inline constexpr const char* kMergeResultFile = "linked_region_10f_3500.txt";
inline constexpr const char* kExtendResultFile = "linked_region_10f_extend2000.txt";
inline constexpr const char* kGapResultFile = "gap_result.txt";

/// BED files beside them (pipeline/bed.h), and the true region of the last
/// compute run.
inline constexpr const char* kResultBedFile = "linked_region_10f.bed";
inline constexpr const char* kMergeBedFile = "linked_region_10f_3500.bed";
inline constexpr const char* kExtendBedFile = "linked_region_10f_extend2000.bed";
inline constexpr const char* kGapBedFile = "gap_result.bed";
inline constexpr const char* kDiseasedRegionBedFile = "diseased_region.bed";

// ---- Options ---------------------------------------------------------------------

/// How the engine runs, passed with the store to every command.
struct RunOptions {
    DetectionOptions detection;  ///< threads and the literal detection switch
    /// Where the input files are read from (pedigree.ped, haplotype.phased,
    /// genetic_map.txt, children.ped, the reference panel; each may instead
    /// be there gzipped, NAME.gz).
    std::string dataDir = ".";
    /// Where the run's files are written (test_of_meiosis.txt, genotype.txt
    /// and the result files). The compute run reads genotype.txt back from
    /// here.
    std::string outDir = ".";
    /// The chromosome's name for the outputs' coordinates; when empty, start-up
    /// reads it from the data directory's chromosome.txt, if any.
    std::string chromosome;
    /// The pedigree file (either layout); empty: pedigree.ped of dataDir.
    std::string pedigreeFile;
    /// The list of genotyped individuals; empty: children.ped of dataDir.
    /// (A genome directory keeps it at the top, beside the pedigree.)
    std::string childrenFile;
    /// The id of the founder who carries the disease allele; empty: the one
    /// affected founder.
    std::string carrier;
    /// Penetrance, phenocopy rate and the affected detection may leave
    /// unexplained; the classic model unless given.
    DiseaseModel model;
    /// Panel individuals the founders are drawn from; 0: kPanelIndividuals,
    /// or the whole panel when it has fewer.
    int founderPool = 0;
    /// The model of meiosis and of the genotyping's errors, copied into the
    /// store at start-up. The interval model by default: the engine repeats
    /// earlier runs unless a front end chooses otherwise.
    MeiosisSettings meiosis;
    /// The compute run's second detector: with Detector::Shared it also runs
    /// the shared-region detector (with this error rate) and writes its
    /// files beside the window scan's; the window scan's outputs are the same
    /// either way.
    Detector detector = Detector::Window;
    double detectErrorRate = kDefaultDetectErrorRate;
    /// Whether the commands write their files. The replicate driver leaves
    /// them out unless asked to keep them: its replicates hand their results
    /// over in memory.
    bool writeFiles = true;
    /// Whether the compute run also writes the detectable truth,
    /// detectable_region.bed (a detector built to localise is scored against
    /// it); the run computes that truth either way (RunRecord::detectable).
    bool writeDetectableRegion = false;

    std::string input(const char* name) const { return plainOrGzipped(inDirectory(dataDir, name)); }
    std::string output(const char* name) const { return inDirectory(outDir, name); }
    std::string children() const { return childrenFile.empty() ? input(kChildrenFile) : childrenFile; }
};

/// Refuses (Error) a run in which nobody must share the haplotype: no
/// genotyped individual affected with a known phenotype among `children`,
/// or a disease model that lets every affected one miss it.
void checkSomeoneShares(const AnalysisState& state, const std::vector<ChildEntry>& children,
                        const std::string& childrenFile);

/// The files a run with `options` reads (the pedigree, children.ped, the
/// panels, the maps, chromosome.txt), for its result sets: none of its
/// results may land on one of them.
std::vector<NamedFile> runInputs(const RunOptions& options);

// ---- Records -----------------------------------------------------------------------

/// What one compute run did: stage results and timings.
struct RunRecord {
    std::uint32_t seed = 0;
    ComputeParameters parameters;
    int diseasedStart = 0;  ///< as the simulation left it (before the evaluation)
    int diseasedEnd = 0;
    /// Members who carry the disease allele at the disease SNP (pedigree
    /// order); empty for a real family.
    std::vector<std::size_t> carriers;
    /// The detectable truth (detectableRegionOf): half-open, std::nullopt
    /// when no genotyped affected member carries the allele at the disease
    /// SNP, and for a real family.
    std::optional<Segment> detectable;
    std::vector<Segment> detected, merged, firstExtension, secondExtension;
    Score score;
    /// The detector the run used besides the window scan, its error rate,
    /// and the shared-region detector's regions, best first (Shared only).
    Detector detector = Detector::Window;
    double detectErrorRate = 0;
    std::vector<SharedRegion> shared;
    struct Stage {
        std::string name;
        double seconds = 0;
    };
    std::vector<Stage> stages;
};

/// What one command left behind.
struct CommandRecord {
    std::string name;               ///< "compute", "merge", "extend" or "gap-match"
    /// The detector that found `segments`: "window", the sharing scan of
    /// fixed windows and its stages.
    std::string detector = kWindowDetector;
    RunRecord run;                  ///< compute only
    std::vector<Segment> segments;  ///< `segments` after the command (gap-match: the segments it found)
    bool changed = false;           ///< merge: segments joined; extend: grown; gap-match: found
    Score score;                    ///< last longest segment against the diseased region
    int longest = 0;
    int diseasedStart = 0, diseasedEnd = 0;  ///< the region the score used (inclusive)
    int diseasePosition = 0;                 ///< the last compute run's disease locus (SNP index)
    RegionMetrics metrics;                   ///< all of `segments` against the region and the locus
    /// The region the detector ranks first, the one a user would follow up:
    /// for the window scan, the longest of `segments` on the genetic map
    /// (topByCentimorgans); std::nullopt when nothing was found.
    std::optional<Segment> top;
    double seconds = 0;
};

// ---- Commands ------------------------------------------------------------------------

/// The start-up loading: the opening message box, the seeding of the
/// generator, the pedigree (options.pedigreeFile, checked against the
/// dominant model), the founders' draw, the panel and the map of
/// options.dataDir, in this order, then the chromosome's name
/// (options.chromosome, else chromosome.txt). Sets the compute parameters'
/// people No. to the pedigree's size and input individuals No. to the lines
/// of children.ped, when it can be read. Throws InputError on bad input.
void startUp(AnalysisState& state, const RunOptions& options, Observer& observer);

/// Puts another disease model in force for the loaded family (the window's
/// parameter dialog): F and R probabilities from 0 to 1, K from 0, else
/// Error naming the field. The pedigree (options.pedigreeFile, else the data
/// directory's) is read again and checked against the model, which refuses
/// as start-up does (InputError at the pedigree's line); nothing changes on
/// a refusal. The founders' haplotypes stay as they were.
void setDiseaseModel(AnalysisState& state, const RunOptions& options, const DiseaseModel& model);

/// Where a compute run takes what it detects on besides the family it
/// simulates: children.ped's records, their genotypes and the reference
/// panel. A run of its own reads them from the data directory each time
/// (DataDirectoryInputs); the replicate driver loads them once for every
/// replicate (engine/replicates.h). Either way the run gives the same
/// results: the inputs only say where the same values come from.
class RunInputs {
public:
    virtual ~RunInputs() = default;
    /// Refuses (InputError) inputs the run could not read, before it changes
    /// anything.
    virtual void checkReadable() const {}
    /// children.ped's lines (ids and statuses), with the warnings of reading
    /// them appended to `warnings`. Throws InputError on bad input.
    virtual std::vector<ChildEntry> children(std::vector<std::string>& warnings) const = 0;
    /// children.ped's path, as messages name it.
    virtual std::string childrenName() const = 0;
    /// Calls `writeFiles`, which writes the run's data files (genotype.txt's
    /// text ends up at `written`, a temporary until the run succeeds, while
    /// `name` is the file it becomes, for messages), then appends to every
    /// record its genotypes as that file gives them, and puts the reference
    /// panel less the founders' columns in the store, with the warnings of
    /// reading them in this order. What does not depend on the run may be
    /// read while the files are written. Throws InputError on bad input.
    virtual void writeThenTakeGenotypes(AnalysisState& state, const std::function<void()>& writeFiles,
                                        const std::string& written, const std::string& name) const = 0;
    /// The first detection pass's windows over the whole reference panel,
    /// when they are prepared once for many runs on the store's panel;
    /// nullptr: the pass prepares its own.
    virtual const PreparedPanel* preparedPanel(const AnalysisState& state, int window) const;
    /// The letter counts of the whole reference panel for the shared-region
    /// detector, when prepared once for many runs; nullptr: counted per run.
    virtual const PanelLetterCounts* panelCounts() const { return nullptr; }
};

/// The compute run's inputs from options.dataDir: children.ped
/// (options.children()) read for every run, genotype.txt read back from
/// what the run has just written, and the reference panel read beside the
/// writing when a second thread may be had (options.detection), after it
/// otherwise. Reading genotype.txt back needs options.writeFiles.
class DataDirectoryInputs : public RunInputs {
public:
    explicit DataDirectoryInputs(const RunOptions& options) : options_(options) {}
    void checkReadable() const override;
    std::vector<ChildEntry> children(std::vector<std::string>& warnings) const override;
    std::string childrenName() const override { return options_.children(); }
    void writeThenTakeGenotypes(AnalysisState& state, const std::function<void()>& writeFiles,
                                const std::string& written, const std::string& name) const override;

private:
    RunOptions options_;
};

/// "start to compute" with the values in state.computeParameters, which the
/// caller has confirmed (the window's dialog, the command line's options):
/// simulate, write the data files and take back what detection needs from
/// `inputs`, detect, merge, extend, evaluate, write linked_region_10f.txt
/// (with its BED of every stage) and diseased_region.bed (files only when
/// options.writeFiles). Reseeds the generator first.
/// Refused values throw Error before anything changes; a run that fails half
/// way leaves the store and the result files as they were. Inconsistent
/// pedigree data stops it with MeiosisStop.
CommandRecord compute(AnalysisState& state, const RunOptions& options, const RunInputs& inputs, Observer& observer);
/// The same with the inputs of options' data directory (DataDirectoryInputs).
CommandRecord compute(AnalysisState& state, const RunOptions& options, Observer& observer);

/// The compute run's simulation: plants the disease allele on the carrier's
/// first haplotype, starts the true region afresh and simulates every member
/// of the first runPeopleCount but the founders, in order. The founders'
/// haplotypes, the markers' crossover probabilities and the run's disease
/// position are the caller's to set.
void simulateFamily(AnalysisState& state, Observer& observer);

/// A chromosome that holds no disease allele: every member but the founders
/// (of the first runPeopleCount) gets one chromatid of each parent, each of
/// the four drawn fairly, whoever is affected. No true region is kept. The
/// chromosomes of a genome other than the disease's, and a null gene-drop.
void simulateUnlinked(AnalysisState& state);

/// simulateUnlinked on founder labels (founderMembers[j]'s haplotypes are
/// labels 2j and 2j + 1): the same draws in the same order, so materialising
/// a member's labels from the founders' haplotypes gives the alleles
/// simulateUnlinked gives it, at the cost of the crossovers rather than of
/// copying every member's alleles. Members' haplotypes are left as they are.
/// Nothing (and no draw) when the family is one the labels cannot follow
/// exactly: meiosis on its literal path, a parent missing or simulated later.
std::optional<std::vector<std::array<LabelHaplotype, 2>>> dropUnlinkedLabels(AnalysisState& state, std::size_t n);

/// "merge close segments": joins segments at most kMergeCommandGap SNPs apart
/// and writes linked_region_10f_3500.txt and .bed.
CommandRecord mergeCloseSegments(AnalysisState& state, const RunOptions& options, Observer& observer);

/// "extend2000": grows every segment into the kExtendFlank SNPs on each side
/// (affected individuals only) and writes linked_region_10f_extend2000.txt
/// and .bed.
CommandRecord extendSegments2000(AnalysisState& state, const RunOptions& options, Observer& observer);

/// The gap match over [segmentStart, segmentEnd) with the settings of
/// state.zoomParameters: adds what it finds to gapMatchSegments and
/// mergedSegments and writes gap_result.txt and .bed. Pass i starts at segmentStart
/// plus shiftUnit times 0 + 1 + ... + i; passes that would start outside
/// [0, segmentEnd) find nothing, and the search ends at the first of them
/// after which every later pass would too. segmentStart is left at the start
/// of the last pass searched. Throws Error for a stretch reaching past the
/// panel. The observer may cancel between passes: then nothing changes (the
/// store, gap_result.txt) and the message box says so.
CommandRecord gapMatch(AnalysisState& state, const RunOptions& options, Observer& observer);

/// Refuses (Error) a gap match's stretch that does not fit the panel, as
/// gapMatch() does when it starts; for checking a command line's values
/// before its first command runs.
void checkStretch(const AnalysisState& state, const ZoomParameters& zoom);

/// Scores the last longest of `segments` against [diseasedStart, diseasedEnd].
Score scoreLongest(const std::vector<Segment>& segments, int diseasedStart, int diseasedEnd);

/// The shared-region detector's find in a compute run (`compute`, whose
/// run.detector is Detector::Shared) as a record of its own, so that it is
/// scored as the window scan's segments are: its regions as `segments` in
/// position order, scored and measured against the same true region and
/// locus, and `top` its first region by evidence. `state` gives the panel's
/// positions and map.
CommandRecord sharedDetectorRecord(const CommandRecord& compute, const AnalysisState& state);

}  // namespace varnock
