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
#include <map>
#include <memory>
#include <iostream>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>

#include <CLI/CLI.hpp>

#include "engine/engine.h"
#include "engine/errors.h"
#include "picture/plot.h"
#include "engine/replicates.h"
#include "engine/shared_detector.h"
#include "picture/chromosome_view.h"
#include "picture/report.h"
#include "picture/host_observer.h"
#include "export/family_vcf.h"
#include "cli/score.h"
#include "cli/genome.h"
#include "cli/summary.h"
#include "cli/terminal.h"
#include "state/result_set.h"
#include "cli/options.h"
#include "options/model_options.h"
#include "options/meiosis_options.h"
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

namespace varnock {

namespace {

/// The main command's own options; the ones it shares with varnock detect
/// are in `shared`.
struct Globals {
    SharedOptions shared;
    std::string dir = ".";
    std::string svg;
    std::string report;  ///< --report FILE.html
    std::string chrom;  ///< empty: chromosome.txt of the data directory
    std::string exportVcf;
    DiseaseModel model;
    DetectorOptions detector;
    bool plainDetection = false;
    bool wait = false;
    std::optional<int> replicates;
    std::string table;  ///< the replicate table; "-" for standard output
    std::string keep;   ///< where replicates write their files; empty: nowhere
    MeiosisOptions meiosis;
    GenomeSettings genome;
};

std::string footer() {
    return "Commands (run in the order given, on the same state, like successive menu commands):\n"
           "  compute [--people N] [--inputs N] [--position N] [--delta N] [--step N] [--window N|XcM]\n"
           "      simulate the pedigree and detect the shared region (\"start to compute\")\n" +
           followUpUsage() +
           "Compute and gap-match settings persist to later commands of the same run. Options of varnock itself\n"
           "may stand before or after any command.\n"
           "varnock prepare ... converts VCF/BCF or haps/sample panels and genetic maps into the input files\n"
           "(see varnock prepare --help).\n"
           "varnock score --truth A.bed --found B.bed [--json] rates any detector's BED file against a truth BED\n"
           "(base-pair precision and recall; see varnock score --help).\n"
           "varnock detect --vcf FAMILY.vcf.gz --reference PANEL --map MAP --pedigree FILE ... finds the shared\n"
           "region in a real family's genotypes, optionally calibrated by simulation (see varnock detect --help).\n"
           "Example: varnock --seed 7 compute merge extend gap-match --from 40000 --to 42000 --times 3";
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

constexpr const char* kResultFileTarget = "the result file";

/// The files a run writes: the options' targets, then the result files of
/// its commands (none for replicates, whose files go to --keep's own
/// directories).
std::vector<NamedFile> runTargets(const Globals& globals, const std::vector<Command>& commands,
                                  const RunOptions& options) {
    // The result files first, so that an option onto one is the one named.
    std::vector<NamedFile> targets;
    std::vector<std::string> files = resultFiles(commands);
    const bool computes = std::any_of(commands.begin(), commands.end(), [](const Command& c) { return c.name == "compute"; });
    if (options.detector == Detector::Shared && computes) {
        files.insert(files.end(), {kSharedRegionsBedFile, kSharedRegionsTableFile});
    }
    for (const std::string& name : files) {
        if (!globals.replicates) targets.push_back({kResultFileTarget, options.output(name.c_str())});
    }
    targets.insert(targets.end(), {{"--svg", globals.svg},
                                   {"--report", globals.report},
                                   {"--summary", globals.shared.summary},
                                   {"--plot", globals.shared.plot},
                                   {"--breakpoints", globals.meiosis.breakpoints},
                                   {"--table", globals.table}});
    return targets;
}

/// Runs one command with its options on the store, as the menu command does.
CommandRecord runCommand(const Command& command, AnalysisState& state, const RunOptions& options,
                         const RunInputs& inputs, Observer& observer) {
    if (command.name != "compute") return runFollowUp(command, state, options, observer);
    auto& p = state.computeParameters;
    if (command.people) p.peopleCount = *command.people;
    if (command.inputs) p.inputCount = *command.inputs;
    if (command.position) p.diseasePosition = *command.position;
    if (command.delta) p.delta = *command.delta;
    if (command.step) p.step = *command.step;
    if (command.window) {
        p.window = parseRunWindow(state, *command.window);
        p.windowAsTyped = *command.window;
    }
    return compute(state, options, inputs, observer);
}

/// The replicate table as it grows: the header, then whole rows, each
/// written at once. A regular file is a member of the run's result set,
/// written beside its target and put in place by commit(), so a full disk or
/// a signal leaves the previous table as it was, never one cut off inside a
/// row; standard output, /dev/stdout, a FIFO or a terminal get the rows as
/// they come, after what they hold.
class TableFile {
public:
    TableFile(ResultSet& set, const std::string& path) : set_(set), path_(path) {}
    bool toStandardOutput() const { return path_ == kStandardOutput; }
    /// Writes the header (first) and `rows`.
    void write(const std::string& rows) {
        if (path_.empty()) return;
        if (!file_) {
            file_ = &set_.open(path_);
            put(replicateTableHeader());
        }
        put(rows);
    }
    /// Puts the table (and the set's other members) in place. Throws
    /// OutputError.
    void commit() { set_.commit(); }

private:
    void put(const std::string& text) {
        file_->write(text);
        file_->flush();
    }

    ResultSet& set_;
    std::string path_;
    OutputFile* file_ = nullptr;
};

/// Puts the rows of the replicates before a failed one in place, and says
/// where they are: the failure is the replicate's, not the table's.
std::string keepRows(TableFile& table, int finished) {
    try {
        table.commit();
    } catch (const std::exception& e) {
        return std::string("the table is not replaced (") + e.what() + ")";
    }
    return "the table holds the " + std::to_string(finished) + " before it";
}

/// --report of --replicates: the settings of the first replicate's chain and
/// the study of every replicate's records.
std::string replicateReport(const Globals& globals, const ReplicateData& data, std::uint32_t seed, ReplicateStudy study,
                            const std::vector<CommandRecord>& firstRecords, const std::vector<std::string>& args) {
    ReportInputs report;
    report.seed = seed;
    report.command = reportCommand(args);
    report.settings = runSettings(data.start, firstRecords);
    report.settings.emplace_back("replicates", std::to_string(*globals.replicates) + ", seeds " +
                                                   std::to_string(seed) + " to " +
                                                   std::to_string(seed + static_cast<std::uint32_t>(*globals.replicates) - 1));
    study.positions = data.start.snpPositions;
    study.chromosome = data.start.chromosomeName();
    report.study = std::move(study);
    return reportHtml(report);
}

/// Each replicate's crossover rows, by seed, until its outcome is handed
/// over (replicates run side by side).
struct ReplicateCrossovers {
    std::mutex mutex;
    std::map<std::uint32_t, std::string> rows;
    std::string take(std::uint32_t seed) {
        const std::lock_guard lock(mutex);
        std::string taken = std::move(rows[seed]);
        rows.erase(seed);
        return taken;
    }
};

/// The command chain every replicate runs (replicates seeded from
/// `firstSeed`), its crossover rows kept in `crossovers`.
ReplicateChain replicateChain(const std::vector<Command>& commands, std::uint32_t firstSeed,
                              ReplicateCrossovers& crossovers) {
    return [&commands, firstSeed, &crossovers](AnalysisState& state, const RunOptions& own, const RunInputs& inputs,
                                              Observer& none) {
        std::vector<CommandRecord> records;
        std::string rows;
        const std::uint32_t ownSeed = state.random.fixedSeed().value_or(0);
        for (const Command& command : commands) {
            records.push_back(runCommand(command, state, own, inputs, none));
            if (command.name == "compute" && state.meiosisSettings.recordCrossovers) {
                const auto computes = std::count_if(records.begin(), records.end(),
                                                    [](const CommandRecord& r) { return r.name == "compute"; });
                appendCrossoverRows(rows, state, static_cast<int>(ownSeed - firstSeed), static_cast<int>(computes));
            }
        }
        const std::lock_guard lock(crossovers.mutex);
        crossovers.rows[ownSeed] = std::move(rows);
        return records;
    };
}

/// --replicates: the inputs loaded once, then the command chain once per
/// seed, rows to the table in replicate order.
int runReplicateCommands(const Globals& globals, const std::vector<Command>& commands, const RunOptions& options,
                         std::uint32_t seed, ResultSet& results, const std::vector<std::string>& args) {
    TerminalObserver observer(globals.shared.quiet);
    std::set<std::string> warned;
    auto printWarnings = [&](const std::vector<std::string>& warnings) {
        for (const auto& warning : warnings) {
            if (!warned.insert(warning).second) continue;
            observer.clear();
            std::cerr << "varnock: warning: " << warning << '\n';
        }
    };
    TableFile table(results, globals.table);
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
    ReplicateCrossovers crossovers;
    const ReplicateChain chain = replicateChain(commands, seed, crossovers);
    std::string breakpoints = crossoverTableHeader();
    // What --report sums up: every replicate's records as they come, and
    // the first replicate's for the settings the chain ran with.
    ReplicateStudy study;
    std::vector<CommandRecord> firstRecords;
    int finished = 0;
    bool tableFailed = false;
    try {
        runReplicates(data, options, run, chain, observer, [&](ReplicateOutcome& outcome) {
            printWarnings(outcome.warnings);
            // Rows on standard output do not run on from the bar's line.
            if (table.toStandardOutput()) observer.clear();
            tableFailed = true;
            table.write(replicateTableRows(outcome, data));
            tableFailed = false;
            breakpoints += crossovers.take(outcome.seed);
            if (!globals.report.empty()) {
                study.add(outcome.replicate, outcome.records);
                if (finished == 0) firstRecords = outcome.records;
            }
            ++finished;
        });
    } catch (const MeiosisStop& stop) {
        observer.clear();
        const std::uint32_t failed = seed + static_cast<std::uint32_t>(finished);
        std::cerr << "varnock: replicate " << finished << " (seed " << failed << ") stopped; " << keepRows(table, finished)
                  << "; repeat it alone with --seed " << failed << '\n';
        // Its text goes where a separate run's goes, unless the table does.
        if (table.toStandardOutput()) return endAfterMeiosisStop(stop, std::cerr);
        throw;
    } catch (...) {
        observer.clear();
        if (tableFailed) throw;
        std::cerr << "varnock: replicate " << finished << " (seed " << seed + static_cast<std::uint32_t>(finished)
                  << ") failed; " << keepRows(table, finished) << '\n';
        throw;
    }
    // A run of no replicate still leaves its header.
    if (finished == 0) table.write("");
    observer.clear();
    if (!globals.meiosis.breakpoints.empty()) results.write(globals.meiosis.breakpoints, breakpoints);
    if (!globals.report.empty()) {
        results.write(globals.report, replicateReport(globals, data, seed, std::move(study), firstRecords, args));
    }
    table.commit();
    return kExitSuccess;
}

/// The main command under --genome, as its driver takes it.
GenomeComputeRequest genomeRequest(const Globals& globals, const DetectorOptions& detector,
                                   const std::vector<Command>& commands, const std::vector<std::string>& args) {
    const SharedOptions& shared = globals.shared;
    GenomeComputeRequest request;
    request.detector = detector.detector;
    request.detectErrorRate = detector.errorRate;
    request.shared = shared;
    request.genome = globals.genome;
    request.genome.pick = globals.chrom;
    request.run.detection.threads = shared.threads;
    request.run.detection.plain = globals.plainDetection;
    request.run.carrier = shared.carrier;
    request.run.founderPool = shared.founderPool;
    request.run.model = globals.model;
    request.run.meiosis = meiosisSettings(globals.meiosis);
    const Command& compute = commands.front();
    request.position = compute.position;
    request.delta = compute.delta;
    request.window = compute.window;
    request.diseaseChrom = compute.diseaseChrom;
    request.replicates = globals.replicates;
    request.exportVcf = globals.exportVcf;
    request.table = globals.table;
    request.wait = globals.wait;
    request.report = globals.report;
    request.args = args;
    return request;
}

/// The run's options from the command line, the results directory made
/// when --out names one.
RunOptions runOptions(const Globals& globals, const DetectorOptions& detector) {
    const SharedOptions& shared = globals.shared;
    RunOptions options;
    options.detection.threads = shared.threads;
    options.detection.plain = globals.plainDetection;
    options.detector = detector.detector;
    options.detectErrorRate = detector.errorRate;
    options.dataDir = globals.dir;
    options.outDir = globals.dir;
    if (!shared.out.empty()) {
        makeResultsDirectory(shared.out);
        requireDirectory(shared.out);
        options.outDir = shared.out;
    }
    options.chromosome = globals.chrom;
    options.pedigreeFile = shared.pedigree;
    options.carrier = shared.carrier;
    options.founderPool = shared.founderPool;
    options.model = globals.model;
    options.meiosis = meiosisSettings(globals.meiosis);
    return options;
}

/// The chain's closing outputs: --svg, --plot, --summary, --report, the
/// crossover table and the VCF export.
void writeChainOutputs(const Globals& globals, const AnalysisState& state, const std::vector<CommandRecord>& records,
                       std::uint32_t seed, const std::string& breakpoints, ResultSet& results,
                       const std::vector<std::string>& args) {
    const SharedOptions& shared = globals.shared;
    // The picture the window's view shows at rest after the same commands.
    if (!globals.svg.empty()) results.write(globals.svg, chromosomeViewSvg(state, records));
    if (!shared.plot.empty()) results.write(shared.plot, renderPlot(state, records));
    if (!shared.summary.empty()) results.write(shared.summary, summaryJson(state, seed, records, args));
    if (!globals.report.empty()) {
        ReportInputs report;
        report.seed = seed;
        report.command = reportCommand(args);
        report.settings = runSettings(state, records);
        report.state = &state;
        report.records = &records;
        results.write(globals.report, reportHtml(report));
    }
    if (!globals.meiosis.breakpoints.empty()) results.write(globals.meiosis.breakpoints, breakpoints);
    // The members hold the last compute run's family (a refused or failed
    // run leaves the previous one, and the parse made sure one ran).
    if (!globals.exportVcf.empty()) exportFamily(state, globals.exportVcf, results);
}

/// The command chain on one store, seeded `seed`: start-up, then every
/// command in order, its notes and warnings shown as it goes; the closing
/// outputs into `results`.
int runChain(const Globals& globals, const std::vector<Command>& commands, const RunOptions& options,
             std::uint32_t seed, ResultSet& results, const std::vector<std::string>& args) {
    AnalysisState state;
    state.random.setFixedSeed(seed);
    TerminalObserver terminal(globals.shared.quiet);
    std::vector<CommandRecord> records;
    auto printWarnings = [&]() {
        terminal.clear();
        for (const auto& warning : state.warnings) std::cerr << "varnock: warning: " << warning << '\n';
        state.warnings.clear();
    };
    startUp(state, options, terminal);
    printWarnings();
    // Everything else that could stop the run after its first result is
    // replaced is looked at now: each later command's values.
    checkFollowUps(commands, state);
    if (!globals.exportVcf.empty()) checkExport(state);
    std::string breakpoints = crossoverTableHeader();
    int computes = 0;
    const DataDirectoryInputs inputs(options);
    for (const Command& command : commands) {
        CommandRecord record = runCommand(command, state, options, inputs, terminal);
        if (command.name == "compute") appendCrossoverRows(breakpoints, state, 0, ++computes);
        if (command.name == "compute" && record.run.detected.empty()) {
            terminal.clear();
            std::cerr << "varnock: note: detection found no segment; possible reasons:\n";
            for (const auto& reason : explainEmptyDetection(state, options.detection)) std::cerr << "  - " << reason << '\n';
        }
        printWarnings();
        records.push_back(std::move(record));
    }
    writeChainOutputs(globals, state, records, seed, breakpoints, results, args);
    results.commit();
    return kExitSuccess;
}

int run(const Globals& globals, const std::vector<Command>& commands, const std::vector<std::string>& args) {
    const DetectorOptions detector = withDefaultDetector(
        globals.detector, globals.genome.any() || globals.replicates ? Detector::Shared : Detector::Window);
    checkDetectorOptions(detector);
    if (globals.genome.any()) return runGenomeCompute(genomeRequest(globals, detector, commands, args));
    for (const Command& command : commands) {
        if (command.diseaseChrom) {
            throw Error("--disease-chrom places the disease on one chromosome of a genome; give --genome DIR as well");
        }
    }
    requireDirectory(globals.dir);
    const RunOptions options = runOptions(globals, detector);
    // One process writes results in a directory at a time, for its whole
    // command chain; another is refused at once, or waits with --wait. The
    // lock is on the directory the results go to; replicates write only
    // into --keep's, if anywhere.
    if (globals.replicates && !globals.keep.empty()) {
        makeResultsDirectory(globals.keep);
        requireDirectory(globals.keep);
    }
    const std::string lockDir = globals.replicates ? globals.keep : options.outDir;
    std::optional<ResultsLock> lock;
    if (!lockDir.empty()) {
        lock.emplace(lockDir, "run again when it has ended, or give --wait to wait for it", waitingNote(globals.wait));
        noteFinishedRenames(*lock, lockDir);
    }
    // Every file the run reads and writes, declared before anything is read:
    // a result onto an input, two results in one file or stream, or a target
    // that cannot be written are refused now. The engine's commands switch
    // their own result files; this set holds the run's closing outputs.
    ResultSet results(lockDir);
    for (const NamedFile& input : runInputs(options)) results.input(input.what, input.path);
    for (const NamedFile& target : runTargets(globals, commands, options)) results.output(target.what, target.path);
    if (!globals.exportVcf.empty()) declareExport(results, globals.exportVcf);
    results.check();

    // Without --seed the clock gives the seed once, and both seeding points
    // (start-up and every compute run) use it, so the printed seed repeats the
    // whole run.
    const std::uint32_t seed = chooseSeed(globals.shared.seed);
    announceSeed(seed);
    if (globals.replicates) {
        checkSeedRange(seed, *globals.replicates, "--replicates " + std::to_string(*globals.replicates));
        return runReplicateCommands(globals, commands, options, seed, results, args);
    }
    return runChain(globals, commands, options, seed, results, args);
}

/// Declares the main command's own options on `app`.
void declareGlobals(CLI::App& app, Globals& globals) {
    app.name("varnock");
    addSharedOptions(app, globals.shared,
                     kThreadsOption | kQuietOption | kSeedOption | kSummaryOption | kPlotOption | kOutOption |
                         kPedigreeOption | kCarrierOption | kFounderPoolOption);
    app.add_option("--dir", globals.dir, "working directory holding the input files (default: current)");
    app.add_option("--svg", globals.svg,
                   "write the view, as the window shows it after the commands, to FILE (- for standard output)");
    app.add_option("--report", globals.report,
                   "write a report to send to FILE.html: one self-contained page (no network requests) with the "
                   "settings, seed and version, the pedigree, the chromosome's tracks and the regions with their "
                   "evidence; with --replicates the power and localisation table and the longest segments against "
                   "the truth; under --genome the genome picture, its regions and the null (- for standard output)");
    app.add_option("--chrom", globals.chrom,
                   "chromosome name for the BED files and the summary (default: chromosome.txt of --dir, as "
                   "varnock prepare writes it; else 'unknown')");
    app.add_option("--export-vcf", globals.exportVcf,
                   "write the last compute run's family (every member) to FILE.vcf.gz: phased, bgzipped, with a "
                   "tabix index, and its pedigree to FILE.fam");
    addDiseaseModelOptions(app, globals.model);
    addDetectorOptions(app, globals.detector);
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
    addGenomeOptions(app, globals.genome, false);
    app.add_flag("--plain-detection", globals.plainDetection,
                 "detect with the literal one-pair-at-a-time scans instead of the fast kernel (same results; "
                 "for timing the two)");
    app.footer(footer());
}

/// Says why options cannot go together; returns the bad-input status.
int refuseOptions(const std::string& text) {
    std::cerr << "varnock: error: " << text << '\n';
    return kExitBadInput;
}

/// Under --genome: compute alone, with the genome run's own outputs.
int checkGenomeGlobals(const Globals& globals, const std::vector<std::string>& names) {
    const SharedOptions& shared = globals.shared;
    auto refuse = refuseOptions;
    if (names.size() != 1 || names.front() != "compute") {
        return refuse("under --genome the command is compute alone (merge, extend and gap-match work on one "
                      "chromosome's run)");
    }
    for (const auto& [given, option] : {std::pair{&globals.svg, "--svg"}, {&shared.plot, "--plot"},
                                        {&globals.keep, "--keep"},
                                        {&globals.meiosis.breakpoints, "--breakpoints"}}) {
        if (!given->empty()) {
            return refuse(std::string(option) + " describes one chromosome's run and does not go with --genome "
                          "(the genome-wide picture is genome.svg in --out)");
        }
    }
    if (globals.replicates && !globals.genome.nullSeeds.empty()) {
        return refuse("--null-seeds writes one slice of a null; with --replicates give the whole null, --null N");
    }
    if (globals.replicates && globals.table.empty()) {
        return refuse("--replicates under --genome writes a table: give --table FILE (- for standard output)");
    }
    if (globals.replicates) {
        for (const auto& [given, option] : {std::pair{&shared.summary, "--summary"},
                                            {&globals.exportVcf, "--export-vcf"}, {&shared.out, "--out"}}) {
            if (!given->empty()) {
                return refuse(std::string(option) + " describes one genome's run and cannot go with --genome "
                              "--replicates (expected --table FILE for the replicates' rows)");
            }
        }
    }
    return -1;
}

/// Refuses combinations of the main command's options that cannot go
/// together; returns an exit status, or -1 to go on.
int checkGlobals(const Globals& globals, const std::vector<std::string>& names) {
    const SharedOptions& shared = globals.shared;
    auto refuse = refuseOptions;
    if (int code = checkGenomeSettings(globals.genome, "varnock"); code >= 0) return code;
    if (globals.genome.any()) return checkGenomeGlobals(globals, names);
    if (globals.svg == kStandardOutput && shared.summary == kStandardOutput) {
        return refuse("--svg and --summary cannot both write to standard output (-); give one a file name");
    }
    if (globals.replicates) {
        for (const auto& [given, option] : {std::pair{&globals.svg, "--svg"}, {&shared.plot, "--plot"},
                                            {&shared.summary, "--summary"}, {&globals.exportVcf, "--export-vcf"},
                                            {&shared.out, "--out"}}) {
            if (given->empty()) continue;
            return refuse(std::string(option) +
                          " describes one run and cannot go with --replicates (expected --table FILE for the "
                          "replicates' results, or --keep DIR for their files)");
        }
        if (globals.report == kStandardOutput && globals.table == kStandardOutput) {
            return refuse("--report and --table cannot both write to standard output (-); give one a file name");
        }
        if (globals.table.empty() && globals.keep.empty()) {
            return refuse("--replicates alone keeps no result (expected --table FILE, - for standard output, or "
                          "--keep DIR for each replicate's files)");
        }
    } else if (!globals.table.empty() || !globals.keep.empty()) {
        return refuse(std::string(globals.table.empty() ? "--keep" : "--table") +
                      " goes with --replicates N (expected e.g. varnock --replicates 100 --table rows.tsv compute)");
    }
    if (names.empty()) {
        std::cerr << "varnock: error: no command given (expected compute, merge, extend or gap-match)\n"
                  << "Run 'varnock --help' for usage.\n";
        return kExitBadInput;
    }
    if (!globals.exportVcf.empty()) {
        if (std::find(names.begin(), names.end(), "compute") == names.end()) {
            return refuse("--export-vcf writes the family a compute run simulated, but no compute command is given "
                          "(expected e.g. varnock --export-vcf family.vcf.gz compute)");
        }
        if (!std::string_view(globals.exportVcf).ends_with(".vcf.gz")) {
            return refuse("--export-vcf expects a file name ending in .vcf.gz (a bgzipped VCF), got " +
                          varnock::quoted(globals.exportVcf));
        }
    }
    // A follow-up works on the segments a compute run of this process found;
    // before one there are none, and its result files would be replaced by
    // empty ones. Refused before anything is read or written.
    if (names.front() != "compute") {
        return refuse(names.front() + " works on the segments of a compute run, but none runs before it in this "
                      "command line (expected compute first, e.g. varnock compute " + names.front() +
                      "; the result files of an earlier run are kept as they are)");
    }
    return -1;
}

/// The subcommand among `args` that has its own parser (prepare, detect,
/// score): the first argument that is neither an option of varnock nor the
/// value of one. Returns its index, or args.size() when there is none.
std::size_t findSubcommand(const std::vector<std::string>& args, const CLI::App& global) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& token = args[i];
        if (token.size() > 1 && token[0] == '-') {
            if (takesNextArgument(global, token)) ++i;
            continue;
        }
        if (token == "prepare" || token == "detect" || token == "score" || token == "combine-null") return i;
        return args.size();
    }
    return args.size();
}

}  // namespace

int runCommandLine(const std::vector<std::string>& args) {
    Globals globals;
    CLI::App app{"varnock: linkage analysis by simulation. Plants a disease allele on a founder, simulates "
                 "meiosis down a pedigree, finds the region the affected descendants share and scores it."};
    declareGlobals(app, globals);

    // A subcommand with its own parser takes every other argument, those
    // before its name included: global options may stand on either side.
    if (const std::size_t at = findSubcommand(args, app); at < args.size()) {
        std::vector<std::string> rest(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(at));
        rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(at) + 1, args.end());
        if (args[at] == "score") return runScore(rest);
        if (args[at] == "combine-null") return runCombineNull(rest);
#ifdef VARNOCK_HAVE_PREPARE
        if (args[at] == "prepare") {
            SharedOptions shared;
            return runPrepare(rest, {[&](CLI::App& prepareApp) { addSharedOptions(prepareApp, shared, kQuietOption); },
                                     [&] { return shared.quiet; }});
        }
        return runDetect(rest);
#else
        std::cerr << "varnock: error: this build has no " << args[at] << " (built without htslib)\n";
        return kExitBadInput;
#endif
    }

    std::vector<Command> commands;
    if (int code = parseChain(app, args, {"compute", "merge", "extend", "gap-match"}, "varnock ", commands);
        code >= 0) {
        return code;
    }
    std::vector<std::string> names;
    for (const Command& command : commands) names.push_back(command.name);
    if (int code = checkGlobals(globals, names); code >= 0) return code;

    try {
        return run(globals, commands, args);
    } catch (const MeiosisStop& stop) {
        // Inconsistent pedigree data: the run cannot go on. The key is waited
        // for only where someone can press it.
        return endAfterMeiosisStop(stop, std::cout);
    } catch (...) {
        const ErrorReport report = describeError(std::current_exception());
        std::cerr << "varnock: " << report.text << '\n';
        std::cout.flush();
        return report.status;
    }
}

}  // namespace varnock
