// The genome-wide front end: --genome DIR for the main command and for
// varnock detect, the null (--null N, --null-seeds A:B), the results a
// genome-wide run writes, and varnock combine-null, which joins the slices
// of a null run on a cluster.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/options.h"
#include "cli/terminal.h"
#include "engine/genome_run.h"
#include "export/family_vcf.h"
#include "state/result_set.h"

namespace varnock {

/// The most null genomes one run makes (--null N, or a slice's B - A).
inline constexpr long long kMaxNullGenomes = 100000000;

/// The genome options a subcommand takes.
struct GenomeSettings {
    std::string dir;   ///< the genome directory; empty: one chromosome
    std::string pick;  ///< --chrom A,B,...: the chromosomes scanned; empty: all
    std::optional<long long> null;  ///< --null N
    std::string nullSeeds;          ///< --null-seeds A:B

    bool any() const { return !dir.empty(); }
    /// Whether the run makes null genomes (the whole null or a slice).
    bool nullWanted() const { return null.has_value() || !nullSeeds.empty(); }
    /// The null genomes this run makes: [0, N) or [A, B). Throws Error for a
    /// malformed or empty slice.
    std::pair<long long, long long> nullRange() const;
};

/// Declares --genome, --null and --null-seeds on `app` (and --chrom when
/// `withPick`; the main command's --chrom picks the chromosomes under
/// --genome).
void addGenomeOptions(CLI::App& app, GenomeSettings& settings, bool withPick);
/// Refuses --null or --null-seeds without --genome, and both at once;
/// returns an exit status, or -1 to go on.
int checkGenomeSettings(const GenomeSettings& settings, const char* program);

/// Declares on `set` the files writeGenomeResults() writes into `out`, and
/// as stale the null's files a run of this kind does not write (a run
/// without a null leaves no null.tsv of an earlier one; a slice no
/// thresholds.tsv).
void declareGenomeResults(ResultSet& set, const std::string& out, bool withNull, bool slice);
/// Refuses (InputError) a chromosome whose name holds a comma: null.tsv
/// lists the chromosomes separated by commas.
void checkNullChromosomeNames(const std::vector<GenomeChromosome>& chromosomes);
/// Declares on `set` what a genome-wide run reads: every scanned
/// chromosome's panels, maps and chromosome.txt, the pedigree and
/// children.ped.
void declareGenomeInputs(ResultSet& set, const std::vector<GenomeChromosome>& chromosomes,
                         const std::string& pedigree, const std::string& children);
/// How a null was made, for its table's header: the window as given (or
/// the default), the tolerance, the models and the files it was made from.
struct NullProvenance {
    Detector detector = Detector::Window;
    double detectErrorRate = kDefaultDetectErrorRate;  ///< the shared detector's; recorded for it only
    std::string window;
    int tolerance = 0;
    std::string models;
    std::vector<std::string> pedigree, genotyped, maps, panel;
};
/// The header settings of a null made as `made` says: the detector, the
/// window, the tolerance, the models and a fingerprint of each kind of input.
std::vector<std::pair<std::string, std::string>> nullSettings(const NullProvenance& made);
/// Refuses (Error) --window and --delta with the shared-region detector
/// under --genome: they set the window scan, which does not run there.
void checkSharedGenomeOptions(Detector detector, bool window, bool delta, const char* command);
/// The models a null's genomes were simulated with, as one line.
std::string modelsLine(const DiseaseModel& model, const MeiosisSettings& meiosis, const std::string& carrier,
                       int founderPool);
/// Each chromosome's map files (sex-averaged, male, female) and panel files
/// (`withPanel`: haplotype.phased as well as the reference panel), in order.
void chromosomeFiles(const std::vector<GenomeChromosome>& chromosomes, bool withPanel, std::vector<std::string>& maps,
                     std::vector<std::string>& panels);

/// Writes regions.tsv, regions.bed, genome.svg and lengths.bedGraph (and,
/// with a null, null.tsv, and for a whole null thresholds.tsv,
/// evidence.bedGraph and evidence.svg) into `out` as members of `set`,
/// which the caller switches.
void writeGenomeResults(ResultSet& set, const std::string& out, const GenomeResults& results);
/// The regions and thresholds on standard error, for a person.
void reportGenomeResults(const GenomeResults& results);
/// The summary's genome-wide members (after the opening brace's members).
std::string genomeSummaryMembers(const GenomeResults& results);

/// What a genome-wide run reports, at the terminal: lines on standard error
/// (none with --quiet) and the progress bar; with exportTo, the simulated
/// family's chromosomes into the VCF export. `repeatSeed`: the null's line
/// says how to repeat its seed (detect's, which announces no seed before).
class GenomeTerminal : public GenomeObserver {
public:
    GenomeTerminal(bool quiet, std::vector<GenomeChromosome> chromosomes, bool repeatSeed);
    void note(std::string_view text, std::string_view caption) override { terminal_.note(text, caption); }
    void progress(std::string_view what, long done, long total) override { terminal_.progress(what, done, total); }
    void stepDone() override { terminal_.clear(); }
    void chromosomeLoading(const GenomeChromosome& chromosome, std::size_t index, std::size_t count) override;
    void warning(const std::string& text) override;
    void diseasePlaced(int index, int snp, const std::string& named) override;
    void nullStarting(long long first, long long last, std::uint32_t seed, int workers) override;
    void familySimulated(std::size_t index, AnalysisState& family) override;
    /// Each simulated chromosome into the VCF at `path` (a member of `set`).
    void exportTo(const std::string& path, ResultSet& set);
    /// Ends the VCF export with the family's FAM, when there is one.
    void finishExport();
    bool quiet() const { return quiet_; }

private:
    TerminalObserver terminal_;
    bool quiet_;
    std::vector<GenomeChromosome> chromosomes_;
    bool repeatSeed_;
    std::string exportPath_;
    ResultSet* set_ = nullptr;
    std::optional<FamilyVcfWriter> vcf_;
    AnalysisState family_;  // the simulated family of the last chromosome, for the FAM
};

/// The main command under --genome: compute drops the family through every
/// chromosome and detects on each; with --replicates, one table row per
/// replicate. `args` is the command line for the summary.
struct GenomeComputeRequest {
    SharedOptions shared;
    GenomeSettings genome;
    RunOptions run;  ///< the model, meiosis, carrier, founder pool and detection threads
    std::optional<int> position;
    std::optional<int> delta;
    std::optional<std::string> window;
    std::optional<std::string> diseaseChrom;
    std::string exportVcf;  ///< --export-vcf: the family over every chromosome
    std::optional<int> replicates;
    std::string table;
    bool wait = false;  ///< --wait: wait for another process's results in --out
    std::string report;  ///< --report FILE.html: the genome, its regions and null (or the replicates' table)
    std::vector<std::string> args;
    /// The detector of the scan and its null: the window scan's stages, or
    /// the shared-region detector (which alone reads detectErrorRate).
    Detector detector = Detector::Window;
    double detectErrorRate = kDefaultDetectErrorRate;
};
int runGenomeCompute(const GenomeComputeRequest& request);

/// varnock combine-null --regions FILE --out DIR NULL.tsv ...
int runCombineNull(const std::vector<std::string>& args);

}  // namespace varnock
