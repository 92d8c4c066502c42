#include "cli/score.h"

#include <charconv>
#include <iostream>

#include <CLI/CLI.hpp>

#include "cli/options.h"
#include "state/errors.h"

namespace varnock {

namespace {

/// The shortest text that reads back as the same double.
std::string shortest(double value) {
    char text[32];
    auto [ptr, ec] = std::to_chars(text, text + sizeof text, value);
    (void)ec;
    return std::string(text, ptr);
}

std::string fraction(const std::optional<double>& value, const char* missing) {
    return value ? shortest(*value) : missing;
}

}  // namespace

std::string formatScore(const BpScore& score, bool json) {
    if (json) {
        return "{\"truth_bp\": " + std::to_string(score.truthBp) + ", \"found_bp\": " + std::to_string(score.foundBp) +
               ", \"overlap_bp\": " + std::to_string(score.overlapBp) +
               ", \"precision\": " + fraction(score.precision, "null") +
               ", \"recall\": " + fraction(score.recall, "null") + "}\n";
    }
    return "truth_bp\tfound_bp\toverlap_bp\tprecision\trecall\n" + std::to_string(score.truthBp) + '\t' +
           std::to_string(score.foundBp) + '\t' + std::to_string(score.overlapBp) + '\t' +
           fraction(score.precision, "NA") + '\t' + fraction(score.recall, "NA") + '\n';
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
               "overlap_bp / truth_bp; NA (JSON null) when the denominator is 0.\n"
               "Example: varnock score --truth diseased_region.bed --found detector.bed");
    if (int code = parseGroup(app, args); code >= 0) return code;
    try {
        const BpScore score = scoreIntervals(readBedIntervals(truth), readBedIntervals(found));
        std::cout << formatScore(score, json) << std::flush;
        return kExitSuccess;
    } catch (...) {
        const ErrorReport report = describeError(std::current_exception());
        std::cerr << "varnock score: " << report.text << '\n';
        return report.status;
    }
}

}  // namespace varnock
