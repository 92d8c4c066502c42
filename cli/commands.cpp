#include "cli/commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>

#include <CLI/CLI.hpp>

#include "engine/engine.h"
#include "engine/errors.h"
#include "engine/plot.h"
#include "engine/replicates.h"
#include "export/family_vcf.h"
#include "platform/recorder.h"
#include "platform/svg.h"
#include "cli/score.h"
#include "cli/summary.h"
#include "cli/terminal.h"
#include "cli/window_option.h"
#include "cli/meiosis_options.h"
#include "pipeline/crossover_table.h"
#include "state/text_io.h"
#ifdef VARNOCK_HAVE_PREPARE
#include "cli/detect.h"
#include "prepare/prepare.h"
#endif
#include "state/errors.h"
#include "state/version.h"
#include "state/results_lock.h"
#include "simulation/simulation.h"
#include "ui/view.h"

namespace varnock {

namespace {

const char* const kCommands[] = {"compute", "merge", "extend", "gap-match"};

bool isCommand(const std::string& token) {
    for (const char* name : kCommands) {
        if (token == name) return true;
    }
    return false;
}

/// Options that take the next argument as their value, in any group.
bool takesValue(const std::string& token) {
    if (isMeiosisValueOption(token)) return true;
    static const char* const names[] = {"--dir", "--seed", "--threads", "--svg", "--plot", "--summary", "--people",
                                        "--inputs", "--position", "--delta", "--step", "--from", "--to",
                                        "--d", "--shift", "--times", "--out", "--chrom",
                                        "--export-vcf", "--pedigree", "--carrier", "--founder-pool", "--window",
                                        "--replicates", "--table", "--keep"};
    for (const char* name : names) {
        if (token == name) return true;
    }
    return false;
}

struct Globals {
    std::string dir = ".";
    std::optional<long long> seed;
    int threads = 0;
    std::string svg;
    std::string plot;
    std::string summary;
    std::string out;    ///< results directory; empty: the data directory
    std::string chrom;  ///< empty: chromosome.txt of the data directory
    std::string exportVcf;
    std::string pedigree;  ///< empty: pedigree.ped of the data directory
    std::string carrier;   ///< empty: the one affected founder
    int founderPool = 0;   ///< 0: 170, or the whole panel when smaller
    bool quiet = false;
    bool plainDetection = false;
    bool wait = false;
    std::optional<int> replicates;
    std::string table;  ///< the replicate table; "-" for standard output
    std::string keep;   ///< where replicates write their files; empty: nowhere
    MeiosisOptions meiosis;
};

/// One command with the options given to it.
struct Command {
    std::string name;
    std::optional<int> people, inputs, position, delta, step;
    std::optional<int> from, to, shift, times;
    std::optional<double> d;
    std::optional<std::string> window;  ///< "N" SNPs or "XcM"
};

std::string versionLine() { return std::string("varnock ") + versionString(); }

std::string footer() {
    return "Commands (run in the order given, on the same state, like successive menu commands):\n"
           "  compute [--people N] [--inputs N] [--position N] [--delta N] [--step N] [--window N|XcM]\n"
           "      simulate the pedigree and detect the shared region (\"start to compute\")\n"
           "  merge       join segments at most 3500 SNPs apart (\"merge close segments\")\n"
           "  extend      grow segments into 2000-SNP flanks (\"extend2000\")\n"
           "  gap-match --from N --to N [--step N] [--d X] [--shift N] [--times N]\n"
           "      search [from, to) with a finer window (the zoom dialog's gap match)\n"
           "Compute and gap-match settings persist to later commands of the same run.\n"
           "varnock prepare ... converts VCF/BCF or haps/sample panels and genetic maps into the input files\n"
           "(see varnock prepare --help).\n"
           "varnock score --truth A.bed --found B.bed [--json] rates any detector's BED file against a truth BED\n"
           "(base-pair precision and recall; see varnock score --help).\n"
           "varnock detect --vcf FAMILY.vcf.gz --reference PANEL --map MAP --pedigree FILE ... finds the shared\n"
           "region in a real family's genotypes, optionally calibrated by simulation (see varnock detect --help).\n"
           "Example: varnock --seed 7 compute merge extend gap-match --from 40000 --to 42000 --times 3";
}

Command parseCommand(const std::string& name, const std::vector<std::string>& rest, int& exitCode) {
    Command command;
    command.name = name;
    CLI::App app{"varnock " + name};
    app.name("varnock " + name);
    app.set_version_flag("--version", versionLine());
    if (name == "compute") {
        app.description("Run one simulated experiment (the \"parameter settings\" dialog's values)");
        decimal(app.add_option("--people", command.people,
                               "people No. (members of the pedigree; default and only value: the pedigree's size)"));
        decimal(app.add_option("--inputs", command.inputs,
                               "input individuals No. (the lines of children.ped; default and only value: their "
                               "number)"));
        decimal(app.add_option("--position", command.position, "diseased position, a SNP index (default 100000)"));
        decimal(app.add_option("--delta", command.delta, "tolerance in percent of a window (default 10)"));
        decimal(app.add_option("--step", command.step, "kept like the dialog's step field; not used (default 500)"));
        addWindowOption(app, command.window);
    } else if (name == "gap-match") {
        app.description("Search a stretch with a finer window, as the zoom dialog's OK does");
        decimal(app.add_option("--from", command.from, "first SNP index of the stretch"))->required();
        decimal(app.add_option("--to", command.to, "end SNP index of the stretch (exclusive)"))->required();
        decimal(app.add_option("--step", command.step, "detection window (default 125)"));
        // "nan" and "inf" read as numbers, but a tolerance of NaN silently
        // matches nothing.
        app.add_option("--d", command.d, "tolerance in percent of a window (default 7.0)")
            ->check(CLI::Validator(
                [](std::string& text) {
                    double value = 0;
                    return parseReal(text, value) ? std::string() : "expected a finite number, got " + text;
                },
                "FINITE"));
        decimal(app.add_option("--shift", command.shift, "shift unit of the start per pass (default 10)"));
        decimal(app.add_option("--times", command.times, "number of passes (default 1)"));
    } else {
        app.description(name == "merge" ? "Join segments at most 3500 SNPs apart"
                                        : "Grow every segment into the 2000 SNPs on each side");
    }
    exitCode = parseGroup(app, rest);
    return command;
}

void printMessage(const Globals& globals, std::string_view text) {
    if (!globals.quiet) std::cerr << text << '\n';
}

/// The results directory, created with its parents when missing (like
/// varnock prepare's --out); refuses one that cannot be made.
void makeResultsDirectory(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw Error(dir + ": cannot create the results directory: " + ec.message());
}

/// Refuses a data directory that cannot be used, with the reason.
void requireDirectory(const std::string& dir) {
    struct stat info {};
    int error = 0;
    if (::stat(dir.c_str(), &info) != 0) {
        error = errno;
    } else if (!S_ISDIR(info.st_mode)) {
        error = ENOTDIR;
    } else if (::access(dir.c_str(), X_OK) != 0) {
        error = errno;
    }
    if (error != 0) throw Error(dir + ": cannot enter the directory: " + std::strerror(error));
}

/// Refuses a --svg or --summary target before the first command writes.
void checkTarget(const std::string& path) {
    if (!path.empty() && path != kStandardOutput) OutputFile::check(path);
}

/// Runs one command with its options on the store, as the menu command does.
CommandRecord runCommand(const Command& command, AnalysisState& state, const RunOptions& options,
                         Observer& observer) {
    if (command.name == "compute") {
        auto& p = state.computeParameters;
        if (command.people) p.peopleCount = *command.people;
        if (command.inputs) p.inputCount = *command.inputs;
        if (command.position) p.diseasePosition = *command.position;
        if (command.delta) p.delta = *command.delta;
        if (command.step) p.step = *command.step;
        if (command.window) p.window = parseRunWindow(state, *command.window);
        return compute(state, options, observer);
    }
    if (command.name == "merge") return mergeCloseSegments(state, options, observer);
    if (command.name == "extend") return extendSegments2000(state, options, observer);
    return runGapMatchCommand(state, command, options, observer);
}

/// The replicate table as it grows: the header, then whole rows, each
/// written at once, so an interrupted run leaves a valid table of the rows
/// finished. The target is checked at once but replaced only when the first
/// rows are ready: a run refused before any replicate has finished leaves a
/// previous table as it was.
class TableFile {
public:
    explicit TableFile(const std::string& path) : path_(path) {
        if (!path.empty() && path != kStandardOutput) OutputFile::check(path);
    }
    ~TableFile() {
        if (fd_ > STDERR_FILENO) ::close(fd_);
    }
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;
    bool toStandardOutput() const { return path_ == kStandardOutput; }
    /// Writes the header (first) and `rows`.
    void write(const std::string& rows) {
        if (path_.empty()) return;
        if (fd_ < 0) {
            open();
            writeAll(fd_, replicateTableHeader(), name());
        }
        writeAll(fd_, rows, name());
    }

private:
    std::string name() const { return toStandardOutput() ? "standard output" : path_; }
    void open() {
        if (toStandardOutput()) {
            fd_ = STDOUT_FILENO;
            return;
        }
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) throw OutputError(path_, std::strerror(errno));
    }

    std::string path_;
    int fd_ = -1;
};

/// --replicates: the inputs loaded once, then the command chain once per
/// seed, rows to the table in replicate order.
int runReplicateCommands(const Globals& globals, const std::vector<Command>& commands, const RunOptions& options,
                         std::uint32_t seed) {
    HeadlessHost host;
    HostObserver observer(host);
    ProgressBar bar(!globals.quiet && ::isatty(2));
    host.onMessage = [&](std::string_view text) {
        bar.clear();
        printMessage(globals, text);
    };
    std::set<std::string> warned;
    auto printWarnings = [&](const std::vector<std::string>& warnings) {
        for (const auto& warning : warnings) {
            if (!warned.insert(warning).second) continue;
            bar.clear();
            std::cerr << "varnock: warning: " << warning << '\n';
        }
    };
    TableFile table(globals.table);
    ReplicateData data;
    loadReplicateData(data, options, seed, observer);
    printWarnings(data.start.warnings);
    printWarnings(data.referenceWarnings);
    data.start.warnings.clear();

    ReplicateRunOptions run;
    run.count = *globals.replicates;
    run.firstSeed = seed;
    run.keepDir = globals.keep;
    // Replicates side by side scale better than detection split within one:
    // the simulation and the stages around detection run on one thread.
    run.workers = options.detection.threadCount();
    // Each replicate's crossover rows, by seed, until its outcome is handed over.
    std::mutex crossoverMutex;
    std::map<std::uint32_t, std::string> crossoverRows;
    const auto chain = [&](AnalysisState& state, const RunOptions& own, Observer& none) {
        std::vector<CommandRecord> records;
        std::string rows;
        const std::uint32_t ownSeed = state.random.fixedSeed().value_or(0);
        for (const Command& command : commands) {
            records.push_back(runCommand(command, state, own, none));
            if (command.name == "compute" && state.meiosisSettings.recordCrossovers) {
                const auto computes = std::count_if(records.begin(), records.end(),
                                                    [](const CommandRecord& r) { return r.name == "compute"; });
                appendCrossoverRows(rows, state, static_cast<int>(ownSeed - seed), static_cast<int>(computes));
            }
        }
        std::lock_guard lock(crossoverMutex);
        crossoverRows[ownSeed] = std::move(rows);
        return records;
    };
    std::string breakpoints = crossoverTableHeader();
    struct Progress : Observer {
        ProgressBar* bar;
        void progress(std::string_view what, long done, long total) override {
            bar->showWithTimeLeft(what, done, total);
        }
    } shown;
    shown.bar = &bar;
    int finished = 0;
    bool tableFailed = false;
    try {
        runReplicates(data, options, run, chain, shown, [&](ReplicateOutcome& outcome) {
            printWarnings(outcome.warnings);
            // Rows on standard output do not run on from the bar's line.
            if (table.toStandardOutput()) bar.clear();
            tableFailed = true;
            table.write(replicateTableRows(outcome, data));
            tableFailed = false;
            std::lock_guard lock(crossoverMutex);
            breakpoints += crossoverRows[outcome.seed];
            crossoverRows.erase(outcome.seed);
            ++finished;
        });
    } catch (const MeiosisStop& stop) {
        bar.clear();
        const std::uint32_t failed = seed + static_cast<std::uint32_t>(finished);
        std::cerr << "varnock: replicate " << finished << " (seed " << failed << ") stopped; the table holds the "
                  << finished << " before it; repeat it alone with --seed " << failed << '\n';
        // Its text goes where a separate run's goes, unless the table does.
        if (table.toStandardOutput()) return runMeiosisStopExit(stop, std::cerr, {}, ::isatty(0) == 1);
        throw;
    } catch (...) {
        bar.clear();
        if (tableFailed) throw;
        std::cerr << "varnock: replicate " << finished << " (seed " << seed + static_cast<std::uint32_t>(finished)
                  << ") failed; the table holds the " << finished << " before it\n";
        throw;
    }
    // A run of no replicate still leaves its header.
    if (finished == 0) table.write("");
    bar.clear();
    if (!globals.meiosis.breakpoints.empty()) writeTarget(globals.meiosis.breakpoints, breakpoints);
    return kExitSuccess;
}

int run(const Globals& globals, const std::vector<Command>& commands, const std::vector<std::string>& args) {
    requireDirectory(globals.dir);
    // One process writes results in a directory at a time, for its whole
    // command chain; another is refused at once, or waits with --wait.
    std::function<void(const std::string&)> waiting;
    if (globals.wait) {
        waiting = [](const std::string& situation) {
            std::cerr << "varnock: " << situation << "; waiting for it to end" << std::endl;
        };
    }
    RunOptions options;
    options.detection.threads = globals.threads;
    options.detection.plain = globals.plainDetection;
    options.dataDir = globals.dir;
    options.outDir = globals.dir;
    if (!globals.out.empty()) {
        makeResultsDirectory(globals.out);
        requireDirectory(globals.out);
        options.outDir = globals.out;
    }
    // The lock is on the directory the results go to; replicates write
    // only into --keep's, if anywhere.
    if (globals.replicates && !globals.keep.empty()) {
        makeResultsDirectory(globals.keep);
        requireDirectory(globals.keep);
    }
    const std::string lockDir = globals.replicates ? globals.keep : options.outDir;
    std::optional<ResultsLock> lock;
    if (!lockDir.empty()) lock.emplace(lockDir, "run again when it has ended, or give --wait to wait for it", waiting);
    options.chromosome = globals.chrom;
    options.pedigreeFile = globals.pedigree;
    options.carrier = globals.carrier;
    options.founderPool = globals.founderPool;
    options.meiosis = meiosisSettings(globals.meiosis);
    checkTarget(globals.meiosis.breakpoints);

    AnalysisState state;
    HeadlessHost host;
    // The view only paints, for the --svg picture; the commands run in the
    // engine.
    DozozeveDaza view(state, host, options);
    HostObserver observer(host);
    ProgressBar bar(!globals.quiet && ::isatty(2));
    host.setPaintHandler([&](Surface& surface) { view.OnDraw(surface); });
    host.onMessage = [&](std::string_view text) {
        bar.clear();
        printMessage(globals, text);
    };
    host.onProgress = [&](std::string_view what, long done, long total) { bar.show(what, done, total); };

    // Without --seed the clock gives the seed once, and both seeding points
    // (start-up and every compute run) use it, so the printed seed repeats the
    // whole run.
    const auto seed = static_cast<std::uint32_t>(globals.seed ? *globals.seed : std::time(nullptr));
    std::cerr << "varnock: seed " << seed << " (repeat with --seed " << seed << ")\n";
    if (globals.replicates) {
        const unsigned long long last = static_cast<unsigned long long>(seed) + *globals.replicates - 1;
        if (last > 4294967295ULL) {
            throw Error("--replicates " + std::to_string(*globals.replicates) + " from seed " + std::to_string(seed) +
                        " would need seeds past 4294967295 (expected a smaller --seed or fewer replicates)");
        }
        return runReplicateCommands(globals, commands, options, seed);
    }
    state.random.setFixedSeed(seed);

    auto printWarnings = [&]() {
        bar.clear();
        for (const auto& warning : state.warnings) std::cerr << "varnock: warning: " << warning << '\n';
        state.warnings.clear();
    };
    startUp(state, options, observer);
    printWarnings();
    checkTarget(globals.svg);
    checkTarget(globals.summary);
    std::vector<CommandRecord> records;
    std::string breakpoints = crossoverTableHeader();
    int computes = 0;
    for (const Command& command : commands) {
        CommandRecord record = runCommand(command, state, options, observer);
        if (command.name == "compute") appendCrossoverRows(breakpoints, state, 0, ++computes);
        if (command.name == "compute" && record.run.detected.empty()) {
            bar.clear();
            std::cerr << "varnock: note: detection found no segment; possible reasons:\n";
            for (const auto& reason : explainEmptyDetection(state, options.detection)) std::cerr << "  - " << reason << '\n';
        }
        printWarnings();
        records.push_back(std::move(record));
    }

    if (!globals.svg.empty()) {
        // The picture a full repaint of the window shows now.
        observer.repaint();
        writeTarget(globals.svg, renderSvg(host.calls, host.pictureStart, 1320, 680, "varnock chromosome view"));
    }
    if (!globals.plot.empty()) writeTarget(globals.plot, renderPlot(state, records));
    if (!globals.summary.empty()) writeTarget(globals.summary, summaryJson(state, seed, records, args));
    if (!globals.meiosis.breakpoints.empty()) writeTarget(globals.meiosis.breakpoints, breakpoints);
    // The members hold the last compute run's family (a refused or failed
    // run leaves the previous one, and the parse made sure one ran).
    if (!globals.exportVcf.empty()) exportFamily(state, globals.exportVcf);
    return kExitSuccess;
}

/// After a command refused its arguments: names a global option among them,
/// which CLI11 reports only as an argument it did not expect.
void hintMisplacedGlobal(CLI::App& globalApp, const std::vector<std::string>& group) {
    for (const std::string& token : group) {
        const std::string name = token.substr(0, token.find('='));
        if (name.rfind("--", 0) != 0 || name == "--help") continue;
        if (globalApp.get_option_no_throw(name)) {
            std::cerr << "varnock: " << name << " is a global option: put it before the first command\n";
            return;
        }
    }
}

}  // namespace

int runCommandLine(const std::vector<std::string>& args) {
#ifdef VARNOCK_HAVE_PREPARE
    if (!args.empty() && args[0] == "prepare") {
        return runPrepare(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    if (!args.empty() && args[0] == "detect") {
        return runDetect(std::vector<std::string>(args.begin() + 1, args.end()));
    }
#endif
    if (!args.empty() && args[0] == "score") return runScore(std::vector<std::string>(args.begin() + 1, args.end()));
    // Cut the arguments into the global group and one group per command.
    std::vector<std::vector<std::string>> groups(1);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (isCommand(args[i])) {
            names.push_back(args[i]);
            groups.emplace_back();
            continue;
        }
        groups.back().push_back(args[i]);
        if (takesValue(args[i]) && i + 1 < args.size()) groups.back().push_back(args[++i]);
    }

    Globals globals;
    CLI::App app{"varnock: linkage analysis by simulation. Plants a disease allele on a founder, simulates "
                 "meiosis down a pedigree, finds the region the affected descendants share and scores it."};
    app.name("varnock");
    app.add_option("--dir", globals.dir, "working directory holding the input files (default: current)");
    decimal(app.add_option("--seed", globals.seed, "seed of the random generator (default: the clock; printed)"))
        ->check(CLI::Range(0LL, 4294967295LL));
    // Bounded so a mistyped count cannot ask for a million threads.
    decimal(app.add_option("--threads", globals.threads,
                   "worker threads: detection, and reading the reference panel while the results are written "
                   "(default: all cores; at most 1024)"))
        ->check(CLI::Range(0, 1024));
    app.add_option("--svg", globals.svg,
                   "write the view, as the window shows it after the commands, to FILE (- for standard output)");
    app.add_option("--plot", globals.plot,
                   "write a picture for reading to FILE (SVG): the true region, every stage's segments and where "
                   "each genotyped member carries the disease haplotype, on a Mb axis");
    app.add_option("--summary", globals.summary,
                   "write a machine-readable summary of the run to FILE (- for standard output)");
    app.add_option("--out", globals.out,
                   "directory the result files and their BED files are written to (created if needed; default: "
                   "--dir)");
    app.add_option("--chrom", globals.chrom,
                   "chromosome name for the BED files and the summary (default: chromosome.txt of --dir, as "
                   "varnock prepare writes it; else 'unknown')");
    app.set_version_flag("--version", versionLine());
    app.add_option("--export-vcf", globals.exportVcf,
                   "write the last compute run's family (every member) to FILE.vcf.gz: phased, bgzipped, with a "
                   "tabix index, and its pedigree to FILE.fam");
    app.add_option("--pedigree", globals.pedigree,
                   "the pedigree file, in either layout: 5 fields 'id father mother sex affection' (0 affected, 1 "
                   "unaffected) or PLINK's 6 'family id father mother sex phenotype' (2 affected, 1 unaffected, 0 "
                   "or -9 unknown), e.g. a .fam file (default: pedigree.ped of --dir)");
    app.add_option("--carrier", globals.carrier,
                   "id of the founder who carries the disease allele (default: the one affected founder)");
    decimal(app.add_option("--founder-pool", globals.founderPool,
                           "draw the founders from the panel's first N individuals (default: 170, or all when the "
                           "panel has fewer)"))
        ->check(CLI::Range(1, 1000000000));
    app.add_flag("--wait", globals.wait,
                 "when another varnock process is writing results in the directory, wait for it to end "
                 "(default: refuse at once)");
    decimal(app.add_option("--replicates", globals.replicates,
                           "run the commands N times, replicate r with seed S+r (S from --seed, else the clock): "
                           "each gives exactly what a separate run with that seed gives; the inputs are read once "
                           "and nothing is written unless --table or --keep asks"))
        ->check(CLI::Range(1, 100000000));
    app.add_option("--table", globals.table,
                   "with --replicates: write one tab-separated row per replicate and command to FILE as they "
                   "finish, in replicate order (- for standard output; NA where nothing was detected)");
    app.add_option("--keep", globals.keep,
                   "with --replicates: write each replicate's usual files into DIR/rep-<r>/ (the results do not "
                   "depend on it)");
    addMeiosisOptions(app, globals.meiosis);
    app.add_flag("--quiet", globals.quiet, "no progress bar and no message-box texts on standard error");
    app.add_flag("--plain-detection", globals.plainDetection,
                 "detect with the literal one-pair-at-a-time scans instead of the fast kernel (same results; "
                 "for timing the two)");
    app.footer(footer());
    if (int code = parseGroup(app, groups[0]); code >= 0) return code;
    if (globals.svg == kStandardOutput && globals.summary == kStandardOutput) {
        std::cerr << "varnock: error: --svg and --summary cannot both write to standard output (-); give one a file "
                     "name\n";
        return 2;
    }
    if (globals.replicates) {
        for (const auto& [given, option] : {std::pair{&globals.svg, "--svg"}, {&globals.plot, "--plot"},
                                            {&globals.summary, "--summary"}, {&globals.exportVcf, "--export-vcf"},
                                            {&globals.out, "--out"}}) {
            if (given->empty()) continue;
            std::cerr << "varnock: error: " << option << " describes one run and cannot go with --replicates (expected "
                      << "--table FILE for the replicates' results, or --keep DIR for their files)\n";
            return 2;
        }
        if (globals.table.empty() && globals.keep.empty()) {
            std::cerr << "varnock: error: --replicates alone keeps no result (expected --table FILE, - for standard "
                         "output, or --keep DIR for each replicate's files)\n";
            return 2;
        }
    } else if (!globals.table.empty() || !globals.keep.empty()) {
        std::cerr << "varnock: error: " << (globals.table.empty() ? "--keep" : "--table")
                  << " goes with --replicates N (expected e.g. varnock --replicates 100 --table rows.tsv compute)\n";
        return 2;
    }
    if (names.empty()) {
        std::cerr << "varnock: error: no command given (expected compute, merge, extend or gap-match)\n"
                  << "Run 'varnock --help' for usage.\n";
        return 2;
    }
    if (!globals.exportVcf.empty()) {
        if (std::find(names.begin(), names.end(), "compute") == names.end()) {
            std::cerr << "varnock: error: --export-vcf writes the family a compute run simulated, but no compute "
                         "command is given (expected e.g. varnock --export-vcf family.vcf.gz compute)\n";
            return 2;
        }
        if (!std::string_view(globals.exportVcf).ends_with(".vcf.gz")) {
            std::cerr << "varnock: error: --export-vcf expects a file name ending in .vcf.gz (a bgzipped VCF), got "
                      << quoted(globals.exportVcf) << '\n';
            return 2;
        }
    }
    std::vector<Command> commands;
    for (std::size_t k = 0; k < names.size(); ++k) {
        int code = -1;
        commands.push_back(parseCommand(names[k], groups[k + 1], code));
        if (code > 0) hintMisplacedGlobal(app, groups[k + 1]);
        if (code >= 0) return code;
    }

    try {
        return run(globals, commands, args);
    } catch (const MeiosisStop& stop) {
        // Inconsistent pedigree data: the run cannot go on. The key is waited
        // for only where someone can press it.
        return runMeiosisStopExit(stop, std::cout, {}, ::isatty(0) == 1);
    } catch (...) {
        const ErrorReport report = describeError(std::current_exception());
        std::cerr << "varnock: " << report.text << '\n';
        std::cout.flush();
        return report.status;
    }
}

}  // namespace varnock
