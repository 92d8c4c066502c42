#include "engine/replicates.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <sstream>
#include <thread>

#include "engine/worker_pool.h"
#include "pipeline/pipeline.h"
#include "simulation/carriers.h"
#include "simulation/founders.h"
#include "state/errors.h"
#include "state/text_io.h"
#include "state/version.h"

// jemalloc's control call, present when the program is linked with it
// (cli/malloc_conf.cpp).
extern "C" int mallctl(const char* name, void* old, std::size_t* oldLength, void* value, std::size_t length)
    __attribute__((weak));

namespace varnock {

/// The allocator is told to keep every page it frees (malloc_conf.cpp),
/// which suits one run. Replicates free and allocate the same arrays again
/// and again, and under that rule the process grew by a replicate's worth of
/// memory each time; pages left unused for ten seconds are now handed back
/// (a second costs a third more system time: the pages of every replicate
/// are faulted in again).
void handBackIdlePages() {
    if (!mallctl) return;
    ssize_t milliseconds = 10000;
    auto set = [&](const std::string& name) {
        mallctl(name.c_str(), nullptr, nullptr, &milliseconds, sizeof milliseconds);
    };
    // The arenas there are now, and those made later.
    unsigned arenas = 0;
    std::size_t length = sizeof arenas;
    if (mallctl("arenas.narenas", &arenas, &length, nullptr, 0) != 0) arenas = 0;
    for (unsigned i = 0; i < arenas; ++i) {
        set("arena." + std::to_string(i) + ".dirty_decay_ms");
        set("arena." + std::to_string(i) + ".muzzy_decay_ms");
    }
    set("arenas.dirty_decay_ms");
    set("arenas.muzzy_decay_ms");
}

void loadReplicateData(ReplicateData& data, const RunOptions& options, std::uint32_t seed, Observer& observer) {
    handBackIdlePages();
    AnalysisState& start = data.start;
    start.random.setFixedSeed(seed);
    startUp(start, options, observer);
    const std::string panel = options.input(kPanelHaplotypeFile);
    data.founderPool = founderPool(start, panel, options.founderPool);
    data.founders = readPanelIndividuals(start, data.founderPool, panel);
    // Every replicate puts its own founders' haplotypes in place.
    for (std::size_t member : start.founderMembers) {
        PedigreeMember& founder = start.memberAt(member);
        founder.haplotype1 = {};
        founder.haplotype2 = {};
    }
    data.childrenName = options.children();
    data.children = readChildEntries(data.childrenName, {}, &data.childrenWarnings);
    readReferencePanel(start.snpPositions, data.referencePanel, data.referenceWarnings,
                       options.input(kReferencePanelFile));
    data.founders.shareWith(data.referencePanel);
}

const PreparedPanel& ReplicateData::preparedPanel(int window) const {
    std::lock_guard lock(preparedMutex_);
    auto& prepared = prepared_[window];
    if (!prepared) {
        prepared = std::make_unique<PreparedPanel>(referencePanel, 0, static_cast<int>(start.snpCount()), window);
    }
    return *prepared;
}

const PanelLetterCounts& ReplicateData::panelCounts() const {
    std::lock_guard lock(preparedMutex_);
    if (!counts_) counts_ = std::make_unique<PanelLetterCounts>(referencePanel, start.snpCount());
    return *counts_;
}

std::vector<ChildEntry> LoadedInputs::children(std::vector<std::string>& warnings) const {
    warnings.insert(warnings.end(), data_.childrenWarnings.begin(), data_.childrenWarnings.end());
    return data_.children;
}

void LoadedInputs::writeThenTakeGenotypes(AnalysisState& state, const std::function<void()>& writeFiles,
                                          const std::string&, const std::string& name) const {
    writeFiles();
    genotypesFromMembers(state, name);
    shareReferencePanel(state, data_.referencePanel);
    state.warnings.insert(state.warnings.end(), data_.referenceWarnings.begin(), data_.referenceWarnings.end());
}

const PreparedPanel* LoadedInputs::preparedPanel(const AnalysisState& state, int window) const {
    if (state.sharedReferencePanel.haplotypes != &data_.referencePanel) return nullptr;
    return &data_.preparedPanel(window);
}

void prepareReplicate(AnalysisState& state, const ReplicateData& data, std::uint32_t seed,
                      const RunOptions& options) {
    state = data.start;
    seedAndDrawFounders(state, seed, data.founderPool);
    if (foundersFromPanel(state, data.founders)) return;
    // The panel in memory lacks a drawn founder's letters on some line: the
    // file's own loader says where and why.
    AnalysisState fresh;
    fresh.random.setFixedSeed(seed);
    fresh.console = state.console;
    Observer none;
    startUp(fresh, options, none);
    state = std::move(fresh);
}

namespace {

/// Runs one replicate into its outcome.
ReplicateOutcome runOne(const ReplicateData& data, const RunOptions& options, const ReplicateRunOptions& run,
                        const ReplicateChain& chain, int replicate) {
    ReplicateOutcome outcome;
    outcome.replicate = replicate;
    outcome.seed = run.firstSeed + static_cast<std::uint32_t>(replicate);
    RunOptions own = options;
    if (!run.keepDir.empty()) {
        own.outDir = inDirectory(run.keepDir, ("rep-" + std::to_string(replicate)).c_str());
        std::error_code ec;
        std::filesystem::create_directories(own.outDir, ec);
        if (ec) throw Error(own.outDir + ": cannot create the replicate's directory: " + ec.message());
    }
    std::ostringstream console;
    AnalysisState state;
    prepareReplicate(state, data, outcome.seed, own);
    state.console = &console;
    Observer none;
    outcome.records = chain(state, own, LoadedInputs(data), none);
    outcome.console = console.str();
    outcome.warnings = std::move(state.warnings);
    if (!run.keepDir.empty()) {
        ResultSet files(own.outDir);
        files.output("the replicate's standard output", own.output("stdout.txt"));
        files.write(own.output("stdout.txt"), outcome.console);
        files.commit();
    }
    return outcome;
}

}  // namespace

void runReplicates(const ReplicateData& data, const RunOptions& options, const ReplicateRunOptions& run,
                   const ReplicateChain& chain, Observer& observer,
                   const std::function<void(ReplicateOutcome&)>& done) {
    const int count = std::max(run.count, 0);
    const int workers = std::clamp(run.workers, 1, std::max(count, 1));
    RunOptions shared = options;
    shared.writeFiles = !run.keepDir.empty();
    shared.detection.threads = std::max(1, options.detection.threadCount() / workers);

    observer.progress("replicates", 0, count);
    runJobsInOrder<ReplicateOutcome>(
        static_cast<std::size_t>(count), workers,
        [&](std::size_t r) { return runOne(data, shared, run, chain, static_cast<int>(r)); },
        [&](std::size_t r, ReplicateOutcome& outcome) {
            done(outcome);
            observer.progress("replicates", static_cast<int>(r) + 1, count);
        });
}

namespace {

const char* const kColumns[] = {
    "replicate",       "seed",           "command",        "people",         "inputs",
    "position",        "delta",          "window",         "region_start",   "region_end",     "region_start_bp",
    "region_end_bp",   "segments",       "longest_start",  "longest_end",    "longest_snps",
    "longest_start_bp", "longest_end_bp", "precision",     "recall",         "overlap_precision",
    "overlap_recall",  "position_in_segment", "distance_snps", "distance_bp",
    // Later additions stand at the end, so that readers by position keep working.
    "penetrance",      "phenocopy",      "max_missing_affected", "carriers",
    // Where the regions lie on the genetic map, and the longest segment's
    // score in each unit.
    "region_start_cM", "region_end_cM", "longest_start_cM", "longest_end_cM", "precision_snps", "recall_snps",
    "precision_bp", "recall_bp", "precision_cM", "recall_cM",
    // How the row was made (detector and models; delta and window stand
    // above), whether the detector's first region holds the locus, the
    // detectable truth (inclusive, as the true region) with the longest
    // segment's and all segments' scores against it, and the first region
    // (half-open, as the longest segment).
    "detector", "locus_in_top", "meiosis", "interference", "maps", "error_rate", "missing_rate",
    "detectable_start", "detectable_end", "detectable_start_bp", "detectable_end_bp", "detectable_start_cM",
    "detectable_end_cM", "detectable_precision_snps", "detectable_recall_snps", "detectable_precision_bp",
    "detectable_recall_bp", "detectable_precision_cM", "detectable_recall_cM", "detectable_overlap_precision",
    "detectable_overlap_recall", "top_start", "top_end", "top_start_cM", "top_end_cM", "version"};

constexpr const char* kNA = "NA";

void cell(std::string& row, const std::string& value) {
    if (!row.empty()) row += '\t';
    row += value;
}

std::string real(double value) {
    std::string out;
    appendShortestReal(out, value);
    return out;
}

template <class T, class Show>
std::string orNA(const std::optional<T>& value, Show show) {
    return value ? show(*value) : kNA;
}

/// The base-pair position of SNP `i`, NA outside the panel.
std::string bp(const AnalysisState& state, long long i) {
    if (i < 0 || i >= static_cast<long long>(state.snpCount())) return kNA;
    return std::to_string(state.snpPositions[static_cast<std::size_t>(i)]);
}

/// The map position (cM) of SNP `i`, NA outside the panel or without a map.
std::string centimorgans(const AnalysisState& state, long long i) {
    if (i < 0 || i >= static_cast<long long>(state.geneticPositions.size())) return kNA;
    return real(state.geneticPositions[static_cast<std::size_t>(i)]);
}

/// The cells of `longest`'s precision and recall against the inclusive
/// region [start, end] in SNPs, bp and cM.
void appendUnitScoreCells(std::string& row, const AnalysisState& state, const std::optional<Segment>& longest,
                          int start, int end) {
    std::vector<Segment> found;
    if (longest) found.push_back(*longest);
    const UnitScores scores = unitScores(found, start, end, state.snpPositions, state.geneticPositions);
    auto number = [](double v) { return real(v); };
    for (const UnitScore* unit : {&scores.snps, &scores.bp, &scores.cM}) {
        // Nothing detected has no score, whatever the denominators.
        cell(row, longest ? orNA(unit->precision, number) : kNA);
        cell(row, longest ? orNA(unit->recall, number) : kNA);
    }
}

/// The cells of the map positions and the scores in SNPs, bp and cM, after
/// every earlier column.
void appendUnitCells(std::string& row, const AnalysisState& state, const CommandRecord& c,
                     const std::optional<Segment>& longest) {
    cell(row, centimorgans(state, c.diseasedStart));
    cell(row, centimorgans(state, c.diseasedEnd));
    cell(row, longest ? centimorgans(state, longest->start) : kNA);
    cell(row, longest ? centimorgans(state, static_cast<long long>(longest->end) - 1) : kNA);
    appendUnitScoreCells(row, state, longest, c.diseasedStart, c.diseasedEnd);
}

/// The cells of how the row was made, the top region's find and the
/// detectable truth (`detectable`, of the last compute run; none: NA), after
/// the unit cells.
void appendTruthCells(std::string& row, const AnalysisState& state, const CommandRecord& c,
                      const std::optional<Segment>& longest, const std::optional<Segment>& detectable) {
    const MeiosisSettings& meiosis = state.meiosisSettings;
    cell(row, c.detector);
    cell(row, orNA(locusIn(c.top, c.diseasePosition), [](bool v) { return std::string(v ? "1" : "0"); }));
    cell(row, crossoverModelName(meiosis.model));
    cell(row, std::to_string(meiosis.interferenceInForce()));
    cell(row, state.sexSpecificMapsInUse() ? "sex-specific" : "sex-averaged");
    cell(row, real(meiosis.errorRate));
    cell(row, real(meiosis.missingRate));
    if (detectable) {
        const int first = detectable->start, last = detectable->end - 1;
        cell(row, std::to_string(first));
        cell(row, std::to_string(last));
        cell(row, bp(state, first));
        cell(row, bp(state, last));
        cell(row, centimorgans(state, first));
        cell(row, centimorgans(state, last));
        appendUnitScoreCells(row, state, longest, first, last);
        const RegionMetrics m = regionMetrics(c.segments, first, last, c.diseasePosition, state.snpPositions);
        auto number = [](double v) { return real(v); };
        cell(row, orNA(m.overlapPrecision, number));
        cell(row, orNA(m.overlapRecall, number));
    } else {
        for (int k = 0; k < 14; ++k) cell(row, kNA);
    }
    if (c.top) {
        cell(row, std::to_string(c.top->start));
        cell(row, std::to_string(c.top->end));
        cell(row, centimorgans(state, c.top->start));
        cell(row, centimorgans(state, static_cast<long long>(c.top->end) - 1));
    } else {
        for (int k = 0; k < 4; ++k) cell(row, kNA);
    }
    cell(row, versionString());
}

}  // namespace

std::string replicateTableHeader() {
    std::string header;
    for (const char* column : kColumns) cell(header, column);
    return header + '\n';
}

std::string replicateTableRows(const ReplicateOutcome& outcome, const ReplicateData& data) {
    const AnalysisState& state = data.start;
    std::string rows;
    // The parameters in force: those of the last compute run before the
    // command.
    ComputeParameters parameters = state.computeParameters;
    std::optional<std::string> carriers;  // none before the first compute run
    std::optional<Segment> detectable;
    const DiseaseModel& model = state.diseaseModel;
    auto appendRow = [&](const CommandRecord& c) {
        std::string row;
        cell(row, std::to_string(outcome.replicate));
        cell(row, std::to_string(outcome.seed));
        cell(row, c.name);
        cell(row, std::to_string(parameters.peopleCount));
        cell(row, std::to_string(parameters.inputCount));
        cell(row, std::to_string(parameters.diseasePosition));
        cell(row, std::to_string(parameters.delta));
        cell(row, std::to_string(parameters.window));
        cell(row, std::to_string(c.diseasedStart));
        cell(row, std::to_string(c.diseasedEnd));
        cell(row, bp(state, c.diseasedStart));
        cell(row, bp(state, c.diseasedEnd));
        cell(row, std::to_string(c.segments.size()));
        // The longest segment the score rates: the last of the longest.
        std::optional<Segment> longest;
        forEachLongest(c.segments, [&](const Segment& s) { longest = s; });
        if (longest) {
            cell(row, std::to_string(longest->start));
            cell(row, std::to_string(longest->end));
            cell(row, std::to_string(longest->length()));
            cell(row, bp(state, longest->start));
            cell(row, bp(state, static_cast<long long>(longest->end) - 1));
            cell(row, real(c.score.precision));
            cell(row, real(c.score.recall));
        } else {
            for (int k = 0; k < 7; ++k) cell(row, kNA);
        }
        const RegionMetrics& m = c.metrics;
        auto number = [](double v) { return real(v); };
        auto integer = [](long long v) { return std::to_string(v); };
        cell(row, orNA(m.overlapPrecision, number));
        cell(row, orNA(m.overlapRecall, number));
        cell(row, orNA(m.positionInSegment, [](bool v) { return std::string(v ? "1" : "0"); }));
        cell(row, orNA(m.distanceSnps, integer));
        cell(row, orNA(m.distanceBp, integer));
        cell(row, real(model.penetrance));
        cell(row, real(model.phenocopy));
        cell(row, std::to_string(model.maxMissingAffected));
        cell(row, carriers.value_or(kNA));
        appendUnitCells(row, state, c, longest);
        appendTruthCells(row, state, c, longest, detectable);
        rows += row;
        rows += '\n';
    };
    for (const CommandRecord& c : outcome.records) {
        if (c.name == "compute") {
            parameters = c.run.parameters;
            carriers = carrierIdList(state, c.run.carriers);
            detectable = c.run.detectable;
        }
        appendRow(c);
        // The shared-region detector's find, right after the compute run that
        // made it: a row of its own (detector "shared"), scored as the window
        // scan's segments are, so that tables compare the two detectors on the
        // same simulated family. Follow-ups work on the window scan's segments.
        if (c.name == "compute" && c.run.detector == Detector::Shared) appendRow(sharedDetectorRecord(c, state));
    }
    return rows;
}

}  // namespace varnock
