/*
 * Registers on a parser the common options that the caller picks with a bit mask, so that commands
 * taking the same option share its wording and limits. Parsed values land in the caller's
 * SharedOptions, which therefore has to outlive the parse.
 */
#include "options/shared_options.h"

#include "options/values.h"
#include "state/version.h"

namespace varnock {

// The flags in `which` combine with |: kOutOption | kSeedOption adds --out and --seed. --version
// is added whatever the mask.
void addSharedOptions(CLI::App& app, SharedOptions& values, unsigned which, const std::string& program) {
    app.set_version_flag("--version", program + " " + versionString());
    if (which & kOutOption) {
        app.add_option("--out", values.out,
                       "directory the result files and their BED files are written to (created if needed)");
    }
    if (which & kSeedOption) {
        // The upper limit is the largest unsigned 32-bit number, too big for a 32-bit int, hence
        // the LL on both bounds, which must share one type.
        decimal(app.add_option("--seed", values.seed,
                               "seed of the random generator (default: the clock; printed, so a run repeats)"))
            ->check(CLI::Range(0LL, 4294967295LL));
    }
    // The range lets 0 through, so code that reads values.threads has to handle it.
    if (which & kThreadsOption) {
        // Bounded so a mistyped count cannot ask for a million threads.
        decimal(app.add_option("--threads", values.threads,
                               "worker threads (default: all cores the process may use; at most 1024; results "
                               "never depend on it)"))
            ->check(CLI::Range(0, 1024));
    }
    if (which & kSummaryOption) {
        app.add_option("--summary", values.summary,
                       "write a machine-readable summary of the run to FILE (- for standard output)");
    }
    if (which & kPlotOption) {
        app.add_option("--plot", values.plot,
                       "write a picture for reading to FILE (SVG): every stage's segments on a Mb axis, with the "
                       "true region and where each genotyped member carries the disease haplotype when simulated");
    }
    // The help spells out both codings because they clash: 0 means affected in the 5-field layout
    // but unknown in PLINK's.
    if (which & kPedigreeOption) {
        app.add_option("--pedigree", values.pedigree,
                       "the pedigree file, in either layout: 5 fields 'id father mother sex affection' (0 affected, "
                       "1 unaffected) or PLINK's 6 'family id father mother sex phenotype' (2 affected, 1 "
                       "unaffected, 0 or -9 unknown), e.g. a .fam file (default: pedigree.ped of --dir)");
    }
    if (which & kCarrierOption) {
        app.add_option("--carrier", values.carrier,
                       "id of the founder who carries the disease allele in the simulation (default: the one "
                       "affected founder)");
    }
    // The panel's size is not known while parsing, so this range is only a coarse limit.
    // loadChromosomeFamily later passes the value to founderPool with the panel's count of
    // individuals, two columns each: 400 columns make 200.
    if (which & kFounderPoolOption) {
        decimal(app.add_option("--founder-pool", values.founderPool,
                               "draw the simulated founders from the panel's first N individuals (default: 170, or "
                               "all when the panel has fewer)"))
            ->check(CLI::Range(1, 1000000000));
    }
    if (which & kQuietOption) {
        app.add_flag("--quiet", values.quiet, "no progress bar and no informative texts on standard error");
    }
}

}  // namespace varnock
