// The options that several of varnock's subcommands and varnock-gui take,
// each declared once with one help text and one check.
#pragma once

#include <optional>
#include <string>

#include <CLI/CLI.hpp>

namespace varnock {

/// The values of the shared options; each front end or subcommand declares
/// the ones it uses.
struct SharedOptions {
    int threads = 0;   ///< 0: every core the process may use
    bool quiet = false;
    std::optional<long long> seed;
    std::string summary;   ///< empty: none; "-": standard output
    std::string plot;      ///< empty: none
    std::string out;       ///< results directory; empty: the subcommand's default
    std::string pedigree;  ///< empty: pedigree.ped of the data directory
    std::string carrier;   ///< empty: the one affected founder
    int founderPool = 0;   ///< 0: 170, or the whole panel when smaller
};

/// Which shared options a front end or subcommand declares.
enum SharedOption : unsigned {
    kThreadsOption = 1u << 0,
    kQuietOption = 1u << 1,
    kSeedOption = 1u << 2,
    kSummaryOption = 1u << 3,
    kPlotOption = 1u << 4,
    kOutOption = 1u << 5,
    kPedigreeOption = 1u << 6,
    kCarrierOption = 1u << 7,
    kFounderPoolOption = 1u << 8,
};

/// Declares the shared options of `which` on `app`, into `values`; also the
/// --version flag, which prints `program` and the version.
void addSharedOptions(CLI::App& app, SharedOptions& values, unsigned which, const std::string& program = "varnock");

}  // namespace varnock
