/*
 * Scores one BED file of regions against another and prints the result as TSV or JSON. runScore
 * parses the arguments, reads both files, warns about chromosomes that only one of them has, and
 * gathers the totals in a ScoreReport for formatScore. formatScore first builds one list of names
 * and values and then renders it, so both formats carry the same fields in the same order. The
 * score goes to standard output, while warnings and errors go to standard error and stay out of
 * redirected results.
 */
#include "cli/score.h"

#include <charconv>
#include <iostream>
#include <tuple>
#include <utility>

#include <CLI/CLI.hpp>

#include "cli/options.h"
#include "state/errors.h"

namespace varnock {

namespace {

/// The shortest text that reads back as the same double.
std::string shortest(double value) {
    // The shortest form of a double takes at most 24 characters, as in -1.7976931348623157e+308,
    // so the conversion cannot run out of room and its error code can be ignored.
    char text[32];
    auto [ptr, ec] = std::to_chars(text, text + sizeof text, value);
    (void)ec;
    // to_chars writes no terminating zero, so the returned pointer marks the end of the text.
    return std::string(text, ptr);
}

std::string fraction(const std::optional<double>& value, const char* missing) {
    return value ? shortest(*value) : missing;
}

}  // namespace

std::string formatScore(const ScoreReport& score, bool json) {
    const BpScore& bp = score.bp;
    const char* missing = json ? "null" : "NA";
    // name, value: bp's five, then SNPs' and cM's five.
    std::vector<std::pair<std::string, std::string>> cells = {
        {"truth_bp", std::to_string(bp.truthBp)},
        {"found_bp", std::to_string(bp.foundBp)},
        {"overlap_bp", std::to_string(bp.overlapBp)},
        {"precision", fraction(bp.precision, missing)},
        {"recall", fraction(bp.recall, missing)}};
    // Units the files do not give are left out, so another tool's files get
    // the base-pair columns alone.
    for (const auto& [unit, totals] : {std::pair{"snps", &score.snps}, std::pair{"cM", &score.cM}}) {
        // An empty optional means that the unit was not scored, so its columns are dropped
        // altogether; an undefined precision within a scored unit still gets a cell.
        if (!*totals) continue;
        const UnitTotals& t = **totals;
        const std::string u = unit;
        cells.insert(cells.end(), {{"truth_" + u, shortest(t.truth)},
                                   {"found_" + u, shortest(t.found)},
                                   {"overlap_" + u, shortest(t.overlap)},
                                   {"precision_" + u, fraction(t.precision, missing)},
                                   {"recall_" + u, fraction(t.recall, missing)}});
    }
    std::string header, row;
    for (const auto& [name, value] : cells) {
        if (json) {
            // Values go in unquoted because they are numbers or null. The empty row marks the
            // first cell, which opens the object: {"truth_bp": 100, "found_bp": 80 and so on.
            row += (row.empty() ? "{\"" : ", \"") + name + "\": " + value;
        } else {
            header += (header.empty() ? "" : "\t") + name;
            row += (row.empty() ? "" : "\t") + value;
        }
    }
    return json ? row + "}\n" : header + '\n' + row + '\n';
}

int runScore(const std::vector<std::string>& args) {
    std::string truth, found;
    bool json = false;
    CLI::App app{"varnock score: base-pair precision and recall of a BED file of found regions against a truth BED "
                 "file."};
    app.name("varnock score");
    // Scoring runs on one thread; --threads and --quiet are taken as the
    // other subcommands take them, so one command line serves them all.
    SharedOptions shared;
    addSharedOptions(app, shared, kThreadsOption | kQuietOption);
    app.add_option("--truth", truth, "BED file of the true regions (e.g. diseased_region.bed)")->required();
    app.add_option("--found", found, "BED file of the regions a detector reports")->required();
    app.add_flag("--json", json, "print one JSON object instead of the TSV header line and row");
    app.footer("Overlapping intervals within each file are merged first, so a base pair counts once; chromosomes "
               "are matched by name ('chr20' and '20' are the same). precision = overlap_bp / found_bp, recall = "
               "overlap_bp / truth_bp; NA (JSON null) when the denominator is 0. When both files are varnock's own BED "
               "files (columns 5-8: first_snp end_snp start_cM end_cM) the same is given in SNPs and in cM "
               "(_snps and _cM columns after the bp ones). Files that share no chromosome are refused.\n"
               "Example: varnock score --truth diseased_region.bed --found detector.bed");
    // Any code from 0 up ends the run, including the 0 of --help; only -1 means that the options
    // are ready to use.
    if (int code = parseGroup(app, args); code >= 0) return code;
    try {
        BedContents t = readBedContents(truth), f = readBedContents(found);
        // Must come before the scoring below, which moves the intervals out of both files'
        // contents.
        const ChromosomeMismatch mismatch = compareChromosomes(t.bp, f.bp, truth, found);
        // One loop serves both directions: each tuple holds the chromosome names, the file that
        // has them, the file that lacks them and the effect on the score.
        for (const auto& [names, in, other, what] :
             {std::tuple{&mismatch.onlyFound, &found, &truth, "found outside the truth (lowering precision)"},
              std::tuple{&mismatch.onlyTruth, &truth, &found, "missed (lowering recall)"}}) {
            if (names->empty()) continue;
            std::string list;
            for (const auto& name : *names) list += (list.empty() ? "" : ", ") + name;
            std::cerr << "varnock score: warning: chromosome(s) " << list << " of " << *in << " are not in " << *other
                      << "; their intervals count as " << what << '\n';
        }
        ScoreReport score{scoreIntervals(std::move(t.bp), std::move(f.bp)), std::nullopt, std::nullopt};
        // A unit is scored only if both files supply it. Moving the base-pair intervals above
        // leaves these separate members intact.
        if (t.snps && f.snps) score.snps = scoreUnitIntervals(std::move(*t.snps), std::move(*f.snps));
        if (t.cM && f.cM) score.cM = scoreUnitIntervals(std::move(*t.cM), std::move(*f.cM));
        std::cout << formatScore(score, json) << std::flush;
        return kExitSuccess;
    } catch (...) {
        // The exception has to be fetched inside the handler, where it is still current; the
        // report supplies both the message and the exit status.
        const ErrorReport report = describeError(std::current_exception());
        std::cerr << "varnock score: " << report.text << '\n';
        return report.status;
    }
}

}  // namespace varnock
