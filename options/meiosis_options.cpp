/*
 * Puts the crossover and genotyping-noise options on a command line, then turns what was parsed
 * into the settings a simulation runs with. The two steps meet in one MeiosisOptions: CLI11 writes
 * into it while parsing, so the caller keeps it alive until then and converts it afterwards. A
 * value that is bad by itself is refused during parsing; a bad combination of values is refused by
 * the conversion.
 */
#include "options/meiosis_options.h"

#include "options/values.h"
#include "state/errors.h"

namespace varnock {

void addMeiosisOptions(CLI::App& app, MeiosisOptions& options, bool breakpoints) {
    app.add_option("--meiosis", options.model,
                   "crossover model: map (point events along the genetic map, the same count at any marker "
                   "density; default) or interval (one draw per SNP interval, as earlier runs drew: repeats "
                   "them exactly)")
        ->check(CLI::IsMember({"map", "interval"}));
    // The callback runs only when the option is typed, which lets meiosisSettings tell a request
    // from the default.
    decimal(app.add_option("--interference", options.interference,
                           "the counting model's M: every (M+1)-th point event becomes a crossover, the map length "
                           "kept (default 4; 0: no interference, Poisson crossovers); map model only"))
        ->check(CLI::Range(0, 1000))
        ->each([&](const std::string&) { options.interferenceGiven = true; });
    app.add_option("--error-rate", options.errorRate,
                   "each genotyped member's call shows another genotype of the SNP's two alleles with "
                   "probability E (default 0): genotype.txt, the exported VCF, replicates, calibration")
        ->check(probability());
    app.add_option("--missing-rate", options.missingRate,
                   "each genotyped member's call is missing with probability M (default 0; genotype.txt writes "
                   "\"..\", the VCF \"./.\"); detection takes a missing call as no evidence")
        ->check(probability());
    // Where the option is not offered, options.breakpoints keeps the value it came with, by
    // default empty, and no crossovers are recorded.
    if (breakpoints) {
        app.add_option("--breakpoints", options.breakpoints,
                       "write every crossover of every simulated meiosis to FILE.tsv (member, parent, paternal or "
                       "maternal, SNP interval, bp, cM; - for standard output)");
    }
}

MeiosisSettings meiosisSettings(const MeiosisOptions& options) {
    MeiosisSettings settings;
    settings.model = options.model == "interval" ? CrossoverModel::Interval : CrossoverModel::Map;
    // Typing the interval model's own value is harmless: --meiosis interval passes with
    // --interference 4 and throws with --interference 0.
    if (settings.model == CrossoverModel::Interval && options.interferenceGiven && options.interference != 4) {
        throw Error("--interference " + std::to_string(options.interference) +
                    " goes with --meiosis map (expected the map model, or no --interference: the interval model "
                    "repeats earlier runs, whose interference is 4)");
    }
    settings.interference = options.interference;
    settings.recordCrossovers = !options.breakpoints.empty();
    // Each rate can pass its own check and still fail here: 0.7 and 0.4 add up to 1.1 and throw,
    // while 0.5 and 0.5 pass.
    if (options.errorRate + options.missingRate > 1.0) {
        throw Error("--error-rate " + std::to_string(options.errorRate) + " and --missing-rate " +
                    std::to_string(options.missingRate) +
                    " add up to more than 1 (expected rates whose sum is at most 1: a call is either missing, "
                    "erroneous or right)");
    }
    settings.errorRate = options.errorRate;
    settings.missingRate = options.missingRate;
    return settings;
}

}  // namespace varnock
