// The genome-wide front end: --genome DIR for the main command and for
// varnock detect, the null (--null N, --null-seeds A:B), the results a
// genome-wide run writes, and varnock combine-null, which joins the slices
// of a null run on a cluster.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/options.h"
#include "engine/genome.h"

namespace varnock {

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

/// What a genome-wide run found: its regions (final stage, longest first),
/// every chromosome's stage BED lines, the chromosomes' extents and the
/// null, when one was run whole; a slice's null is written as it is.
struct GenomeResults {
    std::vector<GenomeRegion> regions;
    std::string bed;  ///< the BED lines of every stage of every chromosome, after the header
    std::vector<ChromosomeExtent> extents;
    std::optional<NullSet> null;
    bool slice = false;  ///< the null is one slice of a larger one: no p-values
};

/// The files writeGenomeResults() writes into `out`.
std::vector<std::string> genomeResultFiles(const std::string& out, bool withNull);
/// Writes regions.tsv, regions.bed and genome.svg (and, with a null,
/// null.tsv, and thresholds.tsv for a whole null) into `out` as one set.
void writeGenomeResults(const std::string& out, const GenomeResults& results);
/// The regions and thresholds on standard error, for a person.
void reportGenomeResults(const GenomeResults& results);
/// The summary's genome-wide members (after the opening brace's members).
std::string genomeSummaryMembers(const GenomeResults& results);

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
    std::string report;  ///< --report FILE.html: the genome, its regions and null (or the replicates' table)
    std::vector<std::string> args;
};
int runGenomeCompute(const GenomeComputeRequest& request);

/// varnock combine-null --regions FILE --out DIR NULL.tsv ...
int runCombineNull(const std::vector<std::string>& args);

}  // namespace varnock
