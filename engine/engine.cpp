#include "engine/engine.h"
#include "engine/stage_chain.h"
#include "engine/shared_detector.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <ostream>
#include <span>
#include <thread>

#include "detection/threads.h"
#include "pipeline/bed.h"
#include "simulation/call_errors.h"
#include "simulation/carriers.h"
#include "simulation/crossovers.h"
#include "simulation/descent.h"
#include "simulation/founders.h"
#include "simulation/simulation.h"
#include "state/errors.h"
#include "state/loaders.h"
#include "state/pedigree_file.h"
#include "state/text_io.h"

namespace varnock {

namespace {

/// Runs a step of the simulation with the console lines it hands back
/// printed on state.console, each flushed as the system prints them: those
/// of a step that stops too, before its stop is shown.
template <class Step>
void printingNotes(AnalysisState& state, Step step) {
    SimulationNotes notes;
    auto print = [&] {
        for (const SimulationNotes::Line& line : notes.lines()) {
            for (std::size_t k = 0; k < line.times; ++k) *state.console << line.text << std::endl;
        }
    };
    try {
        step(notes);
    } catch (...) {
        print();
        throw;
    }
    print();
}

void requireReadable(const RunOptions& options, const char* name) {
    const std::string path = options.input(name);
    if (::access(path.c_str(), R_OK) != 0) {
        throw InputError(path, 0,
                         std::string("cannot open: ") + std::strerror(errno) +
                             " (the compute run reads this file from the data directory)");
    }
}

/// Refuses run values the loaded data cannot serve, before anything changes.
/// Returns children.ped's lines, whose individuals are the genotyped ones,
/// and sets `genotyped` to their member indices.
std::vector<ChildEntry> checkRunValues(AnalysisState& state, const RunInputs& inputs,
                                       std::vector<std::size_t>& genotyped) {
    const auto& p = state.computeParameters;
    const long long members = static_cast<long long>(state.members.size());
    if (p.peopleCount != members) {
        throw Error("people No. " + std::to_string(p.peopleCount) + " does not match the pedigree, which has " +
                    std::to_string(members) + " members (expected " + std::to_string(members) + ")");
    }
    if (p.inputCount < 0 || p.inputCount > p.peopleCount) {
        throw Error("input individuals No. " + std::to_string(p.inputCount) + " must lie between 0 and people No. " +
                    std::to_string(p.peopleCount));
    }
    const long long snps = static_cast<long long>(state.snpCount());
    if (p.diseasePosition < 0 || p.diseasePosition >= snps) {
        throw Error("diseased position " + std::to_string(p.diseasePosition) +
                    " is not a SNP index of the panel (expected 0 to " + std::to_string(snps - 1) + ")");
    }
    checkRunWindow(p.window, state.snpCount(), p.windowAsTyped);
    inputs.checkReadable();
    printingNotes(state, [&](SimulationNotes& notes) { validatePedigreeOrder(state, notes); });
    // The genotyped individuals by id, checked against the pedigree before
    // anything is simulated.
    const std::string childrenPath = inputs.childrenName();
    std::vector<ChildEntry> children = inputs.children(state.warnings);
    const std::vector<MemberAffection> affections = memberAffections(state.members);
    const std::string pedigree = state.pedigreeName.empty() ? kPedigreeFile : state.pedigreeName;
    genotyped = matchChildEntries(children, childrenPath, affections, pedigree);
    if (static_cast<long long>(children.size()) != p.inputCount) {
        throw Error("input individuals No. " + std::to_string(p.inputCount) + " does not match " + childrenPath +
                    ", which lists " + std::to_string(children.size()) + " individuals (expected " +
                    std::to_string(children.size()) + ")");
    }
    return children;
}

/// What a compute run changes, kept aside so that a run that fails half-way
/// leaves the store as the previous command left it.
class ComputeRollback {
public:
    explicit ComputeRollback(AnalysisState& state)
        : state_(state),
          members_(state.members),
          referencePanel_(std::move(state.referencePanel)),
          sharedReferencePanel_(std::move(state.sharedReferencePanel)),
          genotypedIndividuals_(std::move(state.genotypedIndividuals)),
          sharedAlleleCodes_(state.sharedAlleleCodes),
          segments_(state.segments),
          mergedSegments_(state.mergedSegments),
          diseasedStart_(state.diseasedStart),
          diseasedEnd_(state.diseasedEnd),
          runPeopleCount_(state.runPeopleCount),
          runInputCount_(state.runInputCount),
          runDiseasePosition_(state.runDiseasePosition),
          runDelta_(state.runDelta),
          runWindow_(state.runWindow),
          inputMembers_(state.inputMembers),
          callChanges_(state.callChanges) {
        state.referencePanel.clear();
        state.sharedReferencePanel = {};
        state.genotypedIndividuals.clear();
    }
    ~ComputeRollback() {
        if (committed_) return;
        state_.members = std::move(members_);
        state_.referencePanel = std::move(referencePanel_);
        state_.sharedReferencePanel = std::move(sharedReferencePanel_);
        state_.genotypedIndividuals = std::move(genotypedIndividuals_);
        state_.sharedAlleleCodes = std::move(sharedAlleleCodes_);
        state_.segments = std::move(segments_);
        state_.mergedSegments = std::move(mergedSegments_);
        state_.diseasedStart = diseasedStart_;
        state_.diseasedEnd = diseasedEnd_;
        state_.runPeopleCount = runPeopleCount_;
        state_.runInputCount = runInputCount_;
        state_.runDiseasePosition = runDiseasePosition_;
        state_.runDelta = runDelta_;
        state_.runWindow = runWindow_;
        state_.inputMembers = std::move(inputMembers_);
        state_.callChanges = std::move(callChanges_);
    }
    void commit() { committed_ = true; }

private:
    AnalysisState& state_;
    std::vector<PedigreeMember> members_;
    std::vector<Haplotype> referencePanel_;
    AnalysisState::SharedPanel sharedReferencePanel_;
    std::vector<GenotypeRecord> genotypedIndividuals_;
    std::vector<int> sharedAlleleCodes_;
    std::vector<Segment> segments_, mergedSegments_;
    int diseasedStart_, diseasedEnd_;
    int runPeopleCount_, runInputCount_, runDiseasePosition_;
    double runDelta_;
    int runWindow_;
    std::vector<std::size_t> inputMembers_;
    std::vector<std::vector<CallChange>> callChanges_;
    bool committed_ = false;
};

/// options.detection for the compute run's first pass, with the windows
/// `inputs` may have prepared once for many runs.
DetectionOptions firstPassDetection(const AnalysisState& state, const RunOptions& options, const RunInputs& inputs,
                                    int window) {
    DetectionOptions detection = options.detection;
    if (!detection.plain) detection.prepared = inputs.preparedPanel(state, window);
    return detection;
}

}  // namespace

std::vector<NamedFile> runInputs(const RunOptions& options) {
    std::vector<NamedFile> inputs;
    inputs.push_back({"pedigree", options.pedigreeFile.empty() ? options.input(kPedigreeFile) : options.pedigreeFile});
    inputs.push_back({kChildrenFile, options.children()});
    for (const char* name : {kPanelHaplotypeFile, kReferencePanelFile, kGeneticMapFile, kMaleMapFile, kFemaleMapFile,
                             kChromosomeFile}) {
        inputs.push_back({name, options.input(name)});
    }
    return inputs;
}

namespace {

/// The files one command writes: a result set in the results directory,
/// checked against the run's inputs before the command writes its first
/// byte, and switched as one by commit(); with options.writeFiles false,
/// files that are not wanted (their text is built, then dropped).
class CommandFiles {
public:
    CommandFiles(const RunOptions& options, const std::vector<const char*>& names, const char* readBack = nullptr)
        : options_(options), set_(options.outDir) {
        if (!options.writeFiles) return;
        for (const NamedFile& input : runInputs(options)) set_.input(input.what, input.path);
        for (const char* name : names) {
            set_.output("the result file", options.output(name),
                        readBack && std::string_view(name) == readBack ? OutputFile::Target::ReadBack
                                                                        : OutputFile::Target::Any);
        }
        set_.check();
    }
    OutputFile& open(const char* name) {
        if (!options_.writeFiles) return *unwanted_.emplace_back(std::make_unique<OutputFile>());
        return set_.open(options_.output(name));
    }
    /// A result of an earlier run that this command's set replaces by nothing.
    void stale(const char* name) {
        if (options_.writeFiles) set_.stale(options_.output(name));
    }
    void commit() {
        if (options_.writeFiles) set_.commit();
    }

private:
    const RunOptions& options_;
    ResultSet set_;
    std::vector<std::unique_ptr<OutputFile>> unwanted_;
};

/// A BED file of named segment lists, in the order given; committed with
/// the command's other files.
class BedFile {
public:
    BedFile(CommandFiles& files, const char* name) : file_(files.open(name)) { appendBedHeader(file_.buffer()); }
    void add(const AnalysisState& state, const std::vector<Segment>& segments, std::string_view name) {
        for (const auto& segment : segments) appendBedLine(file_.buffer(), state, segment, name);
    }
    OutputFile& file() { return file_; }

private:
    OutputFile& file_;
};

std::string stageTitle(int step, const char* ordinal) {
    return std::string(ordinal) + " stage: extend the result: step = " + std::to_string(step) + "\n";
}

/// The record's segments, score and region after a command.
CommandRecord finish(CommandRecord record, const AnalysisState& state,
                     std::chrono::steady_clock::time_point started) {
    if (record.name != "gap-match") record.segments = state.segments;
    record.diseasedStart = state.diseasedStart;
    record.diseasedEnd = state.diseasedEnd;
    record.longest = longestLength(record.segments);
    record.score = scoreLongest(record.segments, state.diseasedStart, state.diseasedEnd);
    record.diseasePosition = state.runDiseasePosition;
    record.metrics = regionMetrics(record.segments, state.diseasedStart, state.diseasedEnd, state.runDiseasePosition,
                                   state.snpPositions);
    record.top = topByCentimorgans(record.segments, state.geneticPositions);
    record.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return record;
}

}  // namespace

/// Refuses a stretch that reaches past the panel, naming both bounds and the
/// panel's size: detection would otherwise stop on the first record too
/// short for it. An empty stretch (from == to) inside the panel searches
/// nothing and leaves empty files, which the zoom dialog's gap match may do;
/// the command line refuses it before its chain runs. A start below 0 is
/// allowed: the zoom's picks left of its margin give one, and a later pass
/// may shift it into the panel.
void checkStretch(const AnalysisState& state, const ZoomParameters& zoom) {
    const long long snps = static_cast<long long>(state.snpCount());
    const std::string stretch = "the stretch [" + std::to_string(zoom.segmentStart) + ", " +
                                std::to_string(zoom.segmentEnd) + ") of the gap match";
    if (zoom.segmentEnd < 0 || zoom.segmentEnd > snps) {
        throw Error(stretch + " ends outside the panel, which has " + std::to_string(snps) +
                    " SNPs (expected an end from 0 to " + std::to_string(snps) + ")");
    }
    if (zoom.segmentStart > snps) {
        throw Error(stretch + " starts past the end of the panel, which has " + std::to_string(snps) +
                    " SNPs (expected a start of at most " + std::to_string(snps) + ")");
    }
    // A reversed stretch would search nothing yet still replace the last
    // find's files: refused before any file is opened.
    if (zoom.segmentStart > zoom.segmentEnd) {
        throw Error(stretch + " is reversed: its start lies past its end (expected a start of at most " +
                    std::to_string(zoom.segmentEnd) + ")");
    }
}

const PreparedPanel* RunInputs::preparedPanel(const AnalysisState&, int) const { return nullptr; }

void DataDirectoryInputs::checkReadable() const {
    requireReadable(options_, kChildrenFile);
    requireReadable(options_, kReferencePanelFile);
}

std::vector<ChildEntry> DataDirectoryInputs::children(std::vector<std::string>& warnings) const {
    return readChildEntries(options_.children(), {}, &warnings);
}

void DataDirectoryInputs::writeThenTakeGenotypes(AnalysisState& state, const std::function<void()>& writeFiles,
                                                 const std::string& written, const std::string& name) const {
    // The reference panel does not depend on the run, so with a second
    // thread it is read while the run's files are written. Its errors and
    // warnings still come after those of the files read before it.
    std::vector<Haplotype> panel;
    std::vector<std::string> panelWarnings;
    std::exception_ptr panelError;
    auto readPanel = [&, positions = std::span<const int>(state.snpPositions),
                      path = options_.input(kReferencePanelFile)] {
        try {
            readReferencePanel(positions, panel, panelWarnings, path);
        } catch (...) {
            panelError = std::current_exception();
        }
    };
    // Without a second thread (one asked for, or none to be had) the panel is
    // read after the files are written.
    std::jthread panelReader;
    VARNOCK_CHECK(!written.empty());  // genotype.txt is read back: the files must be written
    if (options_.detection.threadCount() > 1) panelReader = tryStartThread(readPanel);
    writeFiles();
    readGenotypeFile(state, written, name);
    if (panelReader.joinable()) {
        panelReader.join();
    } else {
        readPanel();
    }
    if (panelError) std::rethrow_exception(panelError);
    state.referencePanel = std::move(panel);
    state.warnings.insert(state.warnings.end(), panelWarnings.begin(), panelWarnings.end());
    removeFounderHaplotypes(state);
}

void startUp(AnalysisState& state, const RunOptions& options, Observer& observer) {
    observer.note("Reading data from file, please wait for a while...", kAppTitle);
    state.random.reseed();
    state.diseaseModel = options.model;
    // The pedigree first: its checks need nothing else, so an impossible
    // family is refused at once, and the draw needs its number of founders.
    // Reading it takes no draw, so the founders draw as they always have.
    loadPedigree(state, options.pedigreeFile.empty() ? options.input(kPedigreeFile) : options.pedigreeFile,
                 options.carrier);
    if (state.carriersDrawn) prepareCarrierSampler(state);
    const std::string panel = options.input(kPanelHaplotypeFile);
    drawFounders(state, founderPool(state, panel, options.founderPool));
    loadPanelHaplotypes(state, panel);
    loadGeneticMap(state, options.input(kGeneticMapFile));
    state.recombinationProbabilities = recombinationProbabilities(state.geneticPositions);
    state.meiosisSettings = options.meiosis;
    loadSexSpecificMaps(state, options.input(kMaleMapFile), options.input(kFemaleMapFile));
    noteMapsUnused(state);
    state.runPeopleCount = static_cast<int>(state.members.size());
    state.computeParameters.peopleCount = state.runPeopleCount;
    // children.ped is the compute run's to check; here it only gives the
    // default, when it can be read.
    try {
        state.computeParameters.inputCount = static_cast<int>(readChildEntries(options.children()).size());
    } catch (const Error&) {
    }
    if (options.chromosome.empty()) {
        loadChromosomeName(state, options.input(kChromosomeFile));
    } else {
        if (!isChromosomeName(options.chromosome)) {
            throw Error("the chromosome's name " + quoted(options.chromosome) +
                        " cannot stand in a BED or VCF line (expected a name without spaces, such as chr20)");
        }
        state.chromosome = options.chromosome;
    }
}

void setDiseaseModel(AnalysisState& state, const RunOptions& options, const DiseaseModel& model) {
    for (const auto& [name, value] : {std::pair{"penetrance", model.penetrance}, {"phenocopy", model.phenocopy}}) {
        if (!(value >= 0.0 && value <= 1.0)) {
            std::string text = std::string(name) + " ";
            appendShortestReal(text, value);
            throw Error(text + " is not a probability (expected 0 to 1)");
        }
    }
    if (model.maxMissingAffected < 0) {
        throw Error("max missing affected " + std::to_string(model.maxMissingAffected) +
                    " is negative (expected a number of affected individuals, 0 or more)");
    }
    // The family as start-up reads it under the new model, built aside.
    AnalysisState fresh;
    fresh.diseaseModel = model;
    const std::string path = options.pedigreeFile.empty() ? options.input(kPedigreeFile) : options.pedigreeFile;
    loadPedigree(fresh, path, options.carrier);
    if (fresh.carriersDrawn) prepareCarrierSampler(fresh);
    const bool same = fresh.members.size() == state.members.size() &&
                      std::equal(fresh.members.begin(), fresh.members.end(), state.members.begin(),
                                 [](const PedigreeMember& a, const PedigreeMember& b) { return a.id == b.id; });
    if (!same) {
        throw Error(path + ": the pedigree has changed since it was loaded (expected the family of the loaded data; "
                           "open it again)");
    }
    state.diseaseModel = model;
    state.carriersDrawn = fresh.carriersDrawn;
    state.carrierSampler = std::move(fresh.carrierSampler);
    if (state.carrierMember != fresh.carrierMember) {
        // The former carrier founder carries nothing any more.
        if (state.carrierMember < state.members.size()) state.members[state.carrierMember].diseaseHaplotype = -1;
        state.carrierMember = fresh.carrierMember;
    }
    for (auto& warning : fresh.warnings) state.warnings.push_back(std::move(warning));
}

void checkSomeoneShares(const AnalysisState& state, const std::vector<ChildEntry>& children,
                        const std::string& childrenFile) {
    long affected = 0;
    for (const ChildEntry& child : children) {
        if (child.status != 0) continue;
        const auto member = std::find_if(state.members.begin(), state.members.end(),
                                         [&](const PedigreeMember& m) { return m.id == child.id; });
        if (member == state.members.end() || member->affectionKnown) ++affected;
    }
    // Detection keeps what every affected individual shares, less those the
    // model lets miss it: with nobody left to share, every SNP would count
    // as shared and the whole chromosome come out as the region.
    if (affected == 0) {
        throw Error(childrenFile + ": no genotyped individual is affected with a known phenotype (expected at "
                                   "least one with status 0 whose phenotype the pedigree knows): detection would "
                                   "report the whole chromosome as shared");
    }
    if (state.diseaseModel.maxMissingAffected >= affected) {
        throw Error("--max-missing-affected " + std::to_string(state.diseaseModel.maxMissingAffected) +
                    " lets all " + std::to_string(affected) + " affected genotyped individuals of " + childrenFile +
                    " miss the shared haplotype (expected fewer than " + std::to_string(affected) +
                    "): detection would report the whole chromosome as shared");
    }
}

CommandRecord compute(AnalysisState& state, const RunOptions& options, Observer& observer) {
    return compute(state, options, DataDirectoryInputs(options), observer);
}

CommandRecord compute(AnalysisState& state, const RunOptions& options, const RunInputs& inputs, Observer& observer) {
    auto started = std::chrono::steady_clock::now();
    CommandRecord command;
    command.name = "compute";
    RunRecord& record = command.run;
    record.seed = state.random.reseed();
    std::vector<std::size_t> genotyped;
    std::vector<ChildEntry> children = checkRunValues(state, inputs, genotyped);
    checkSomeoneShares(state, children, options.children());
    ComputeRollback rollback(state);
    state.inputMembers = std::move(genotyped);

    record.parameters = state.computeParameters;

    observer.runStarted();
    observer.repaint();

    const auto& p = state.computeParameters;
    state.runPeopleCount = p.peopleCount;
    state.runInputCount = p.inputCount;
    state.runDiseasePosition = p.diseasePosition;
    state.runDelta = static_cast<double>(p.delta);
    state.runWindow = p.window;
    const RunWindows windows = runWindows(p.window);

    observer.note("computation is beginning:", "");
    // The run is timed from here: a window waits on the note above until it
    // is acknowledged, which is no part of the run.
    started = std::chrono::steady_clock::now();
    const std::time_t start = std::time(nullptr);
    StageClock clock(record);
    simulateFamily(state, observer);
    drawCallErrors(state, genotypedMembers(state), callErrorSeed(record.seed));
    record.carriers = carrierMembers(state);
    clock.mark("simulation");
    // The run's three files are written to temporaries and put in place
    // together when the whole run has succeeded: a run that fails or is
    // interrupted leaves the previous run's set as it was, never new data
    // files beside an old result. Whatever can refuse the run is looked at
    // before its first byte is written: children.ped, read with the run's
    // values, and the targets, in the order the files are opened. (A reference panel read from
    // the data directory is read while the files are written, as it takes
    // as long; its faults only discard the temporaries.)
    const bool files = options.writeFiles;
    // genotype.txt is read back from its temporary, so it must be a file.
    std::vector<const char*> written = {kMeiosisFile,          kGenotypeFile,  kResultFile,
                                        kDiseaseHaplotypeFile, kResultBedFile, kDiseasedRegionBedFile};
    // The second detector's files only when it runs: a window-scan run
    // writes exactly the set it always has.
    if (options.detector == Detector::Shared) {
        written.insert(written.end(), {kSharedRegionsBedFile, kSharedRegionsTableFile});
    }
    if (options.writeDetectableRegion || options.detector == Detector::Shared) written.push_back(kDetectableRegionFile);
    CommandFiles set(options, written, kGenotypeFile);
    // An earlier run's files of the second detector would otherwise stay
    // beside this run's new family, read as if they were its own.
    for (const char* name : {kSharedRegionsBedFile, kSharedRegionsTableFile, kDetectableRegionFile}) {
        if (std::find(written.begin(), written.end(), std::string_view(name)) == written.end()) set.stale(name);
    }
    OutputFile* meiosis = &set.open(kMeiosisFile);
    OutputFile* genotype = &set.open(kGenotypeFile);
    state.genotypedIndividuals = childRecords(std::move(children));
    OutputFile& result = set.open(kResultFile);
    inputs.writeThenTakeGenotypes(
        state,
        [&] {
            writeMeiosisFile(state, *meiosis);
            meiosis->close();  // its write errors come first, as the files are written in turn
            writeGenotypeFile(state, *genotype);
            genotype->close();
            clock.mark("write");
        },
        genotype->writtenPath(), options.output(kGenotypeFile));
    clock.mark("read");
    markUnknownStatuses(state);
    state.sharedAlleleCodes = computeSharedAlleleCodes(state.genotypedIndividuals, state.snpCount(),
                                                       state.diseaseModel.maxMissingAffected);

    // The truth per member, and the report's lines between the stages.
    OutputFile* carriers = &set.open(kDiseaseHaplotypeFile);
    StageHooks hooks;
    hooks.afterDetection = [&] {
        const std::vector<CarrierStretches> stretches = diseaseStretches(state);
        if (files) appendDiseaseHaplotypeBed(carriers->buffer(), state, stretches);
        record.detectable = detectableRegionOf(state, stretches);
        std::string& out = result.buffer();
        out += "diseased_region: ";
        appendInt(out, state.diseasedStart);
        out += "-->";
        appendInt(out, state.diseasedEnd);
        out += '\n';
        record.diseasedStart = state.diseasedStart;
        record.diseasedEnd = state.diseasedEnd;
        observer.regionKnown(state.diseasedStart, state.diseasedEnd);
        for (const auto& segment : state.segments) appendSegmentLine(result.buffer(), segment);
    };
    hooks.afterMerge = [&] {
        result.write("merging the segments between which the gap is no longer than " +
                     std::to_string(windows.mergeGap) + "\n");
        for (const auto& segment : state.segments) appendSegmentLine(result.buffer(), segment);
    };
    hooks.afterFirstExtension = [&] {
        result.write(stageTitle(windows.firstStep, "4th"));
        for (const auto& segment : state.segments) {
            std::string line;
            appendSegmentLine(line, segment);
            *state.console << line << std::flush;
            result.write(line);
        }
        result.write(stageTitle(windows.secondStep, "5th"));
    };
    runStageChain(state, windows, firstPassDetection(state, options, inputs, windows.window), options.detection, record,
                  observer, &clock, hooks);

    for (const auto& segment : state.segments) appendSegmentLine(result.buffer(), segment);
    observer.segmentsChanged(state.segments);

    const Score score = evaluateLongestSegments(state, result);
    record.score = score;
    observer.scored(score);

    const bool shared = options.detector == Detector::Shared;
    const SharedModel sharedModel = sharedModelOf(state.diseaseModel, options.detectErrorRate);
    if (shared) {
        record.detector = Detector::Shared;
        record.detectErrorRate = options.detectErrorRate;
        record.shared = detectSharedRegions(state, sharedModel, inputs.panelCounts());
        clock.mark("shared");
    }

    const std::time_t end = std::time(nullptr);
    const double minutes = static_cast<double>(end - start) / 60.0;
    result.write("the times is ");
    appendReal(result.buffer(), minutes);
    result.write(" minutes\n");
    if (files) {
        BedFile stages(set, kResultBedFile);
        appendStageBed(stages.file().buffer(), state, record);
        BedFile region(set, kDiseasedRegionBedFile);
        region.file().buffer().insert(0, "# the true region (SNPs " + std::to_string(state.diseasedStart) + " to " +
                                            std::to_string(state.diseasedEnd) +
                                            " inclusive) as the evaluation leaves it: what the result files score "
                                            "against\n");
        region.add(state, {Segment{state.diseasedStart, state.diseasedEnd + 1}}, "diseased_region");
        if (shared) {
            const std::string provenance = sharedProvenance(state, sharedModel, record.seed);
            appendSharedRegionsBed(set.open(kSharedRegionsBedFile).buffer(), state, record.shared, provenance);
            appendSharedRegionsTable(set.open(kSharedRegionsTableFile).buffer(), state, record.shared, provenance);
        }
        if (options.writeDetectableRegion || shared) {
            appendDetectableRegionBed(set.open(kDetectableRegionFile).buffer(), state, record.detectable, record.seed);
        }
        set.commit();
    }
    rollback.commit();
    clock.mark("report");

    observer.finished(minutes);
    observer.repaint();
    return finish(std::move(command), state, started);
}

CommandRecord mergeCloseSegments(AnalysisState& state, const RunOptions& options, Observer& observer) {
    const auto started = std::chrono::steady_clock::now();
    CommandRecord command;
    command.name = "merge";
    observer.regionKnown(state.diseasedStart, state.diseasedEnd);
    command.changed = joinSegmentsWithin(state.segments, kMergeCommandGap);
    observer.segmentsChanged(state.segments);
    if (options.writeFiles) {
        // The text and its BED are replaced together or not at all.
        CommandFiles set(options, {kMergeResultFile, kMergeBedFile});
        OutputFile* text = &set.open(kMergeResultFile);
        appendEvaluatedSegments(
            text->buffer(), state,
            "new result after merging segments within distance of " + std::to_string(kMergeCommandGap) + " ");
        BedFile bed(set, kMergeBedFile);
        bed.add(state, state.segments, "merged_" + std::to_string(kMergeCommandGap));
        set.commit();
    }
    observer.note(command.changed ? "the end, and close segments are merged"
                                     : "the end, and no segments can be merged",
                     kAppTitle);
    return finish(std::move(command), state, started);
}

CommandRecord extendSegments2000(AnalysisState& state, const RunOptions& options, Observer& observer) {
    const auto started = std::chrono::steady_clock::now();
    CommandRecord command;
    command.name = "extend";
    auto& segments = state.segments;
    const long long snps = static_cast<long long>(state.snpCount());
    bool extended = false;
    const std::size_t count = segments.size();
    for (std::size_t k = 0; k < count; ++k) {
        observer.progress("extending", static_cast<long>(k), static_cast<long>(count));
        Segment& f = segments[k];
        const int s = f.start;
        const int a = static_cast<long long>(s) - kExtendFlank > 0 ? s - kExtendFlank : 0;
        const auto left = detectAffectedSegments(state, a, s, options.detection);
        for (auto r = left.rbegin(); r != left.rend(); ++r) {
            if (static_cast<long long>(r->end) + kExtendReach < f.start) break;
            f.start = r->start;
            extended = true;
        }
        const int e = f.end;
        const int b = static_cast<long long>(e) + kExtendFlank > snps ? static_cast<int>(snps) : e + kExtendFlank;
        const auto right = detectAffectedSegments(state, e, b, options.detection);
        for (const auto& r : right) {
            if (static_cast<long long>(f.end) + kExtendReach < r.start) break;
            f.end = r.end;
            extended = true;
        }
    }
    observer.progress("extending", static_cast<long>(count), static_cast<long>(count));
    joinSegmentsWithin(segments, kExtendJoinGap);
    if (options.writeFiles) {
        CommandFiles set(options, {kExtendResultFile, kExtendBedFile});
        OutputFile* text = &set.open(kExtendResultFile);
        appendEvaluatedSegments(text->buffer(), state,
                                "new result after extending every valid segment to both ends by " +
                                    std::to_string(kExtendFlank));
        BedFile bed(set, kExtendBedFile);
        bed.add(state, segments, "extended_" + std::to_string(kExtendFlank));
        set.commit();
    }
    command.changed = extended;
    observer.note(extended ? "the end, and new valid segments are detected"
                              : "the end, and no new valid egments are detected",
                     kAppTitle);
    return finish(std::move(command), state, started);
}

CommandRecord gapMatch(AnalysisState& state, const RunOptions& options, Observer& observer) {
    const auto started = std::chrono::steady_clock::now();
    CommandRecord command;
    command.name = "gap-match";
    auto& zoom = state.zoomParameters;
    if (zoom.step < 1) {
        observer.note("the step of the gap match must be at least 1 SNP, got " + std::to_string(zoom.step) +
                             "; nothing was searched",
                         kAppTitle);
        return finish(std::move(command), state, started);
    }
    checkStretch(state, zoom);
    // What a cancelled search puts back.
    const std::size_t gapMatchBefore = state.gapMatchSegments.size();
    const std::size_t mergedBefore = state.mergedSegments.size();
    const int startBefore = zoom.segmentStart;

    CommandFiles set(options, {kGapResultFile, kGapBedFile});
    OutputFile& file = set.open(kGapResultFile);
    // The shifts add up: passes start at s, s + u, s + 3u, s + 6u, ... Counted
    // in 64 bits, so a long run of passes never wraps around into the panel.
    long long start = zoom.segmentStart;
    const long long end = zoom.segmentEnd;
    BedFile bed(set, kGapBedFile);
    for (int i = 0; i < zoom.times; ++i) {
        observer.progress("gap match", i, zoom.times);
        if (observer.cancelRequested()) {
            state.gapMatchSegments.resize(gapMatchBefore);
            state.mergedSegments.resize(mergedBefore);
            zoom.segmentStart = startBefore;
            command.segments.clear();
            command.changed = false;
            observer.note(kGapMatchCancelled, kAppTitle);
            return finish(std::move(command), state, started);
        }
        start += static_cast<long long>(zoom.shiftUnit) * i;
        // A pass starting outside [0, to) finds nothing. Once the shifts have
        // carried the start out on the side they move it towards, every later
        // pass starts further out.
        const bool pastEnd = start >= end, beforePanel = start < 0;
        if (pastEnd || beforePanel) {
            if (zoom.shiftUnit == 0 || (zoom.shiftUnit > 0 ? pastEnd : beforePanel)) break;
            continue;
        }
        zoom.segmentStart = static_cast<int>(start);
        auto result = detectSegments(state, zoom.segmentStart, zoom.segmentEnd, zoom.step, zoom.d, options.detection);
        if (result.empty()) continue;
        command.changed = true;
        joinSegmentsWithin(result, static_cast<long long>(kGapMatchJoinWindows) * zoom.step);
        std::string& out = file.buffer();
        out += "gap match result for the ";
        appendInt(out, i + 1);
        out += " time:\n";
        bed.add(state, result, "gap_match_" + std::to_string(i + 1));
        for (const auto& segment : result) {
            state.gapMatchSegments.push_back(segment);
            state.mergedSegments.push_back(segment);
            command.segments.push_back(segment);
            appendSegmentLine(out, segment);
        }
    }
    set.commit();
    observer.note(command.changed ? "new segment found the end" : "no new segment found,the end", kAppTitle);
    return finish(std::move(command), state, started);
}

void checkRunWindow(int window, std::size_t snpCount, const std::string& typed) {
    const long long snps = static_cast<long long>(snpCount);
    if (window < kSmallestRunWindow || window > snps) {
        // A window asked in cM is named as asked, beside the SNPs it became.
        const std::string asked = typed.ends_with("cM") ? typed + " (" + std::to_string(window) + " SNPs on this map)"
                                                        : std::to_string(window) + " SNPs";
        throw Error("window " + asked + " does not fit the panel of " + std::to_string(snps) +
                    " SNPs (expected " + std::to_string(kSmallestRunWindow) + " to " + std::to_string(snps) + ")");
    }
}

namespace {

/// Calls `each(i)` for every member i but the founders, of the first
/// runPeopleCount, in order, with the meioses' draw limits made whole once
/// for this family (the map may change before the next).
template <class Each>
void forEachDescendant(AnalysisState& state, Each each) {
    std::vector<bool> founder(state.members.size(), false);
    for (std::size_t f : state.founderMembers) founder.at(f) = true;
    // Limits a caller prepared for these probabilities (a replicate
    // simulator reuses one table for all its runs) are taken as they are.
    if (state.crossoverDrawLimits.size() != state.recombinationProbabilities.size()) {
        state.crossoverDrawLimits = Random::drawLimits(state.recombinationProbabilities);
    }
    struct Forget {
        AnalysisState& state;
        ~Forget() { state.crossoverDrawLimits = {}; }
    } forget{state};
    for (std::size_t i = 0; i < static_cast<std::size_t>(state.runPeopleCount); ++i) {
        if (i < founder.size() && founder[i]) continue;
        each(i);
    }
}

}  // namespace

void simulateFamily(AnalysisState& state, Observer& observer) {
    // A later run starts like the first: the region is narrowed afresh.
    state.diseasedStart = 0;
    state.diseasedEnd = initialDiseasedEnd(state);
    state.memberAt(state.carrierMember).diseaseHaplotype = 0;
    if (state.carriersDrawn) drawCarriers(state);
    state.crossovers.clear();
    const long total = static_cast<long>(state.members.size() - state.founderMembers.size());
    long done = 0;
    printingNotes(state, [&](SimulationNotes& notes) {
        forEachDescendant(state, [&](std::size_t i) {
            observer.progress("simulating", done++, total);
            generateOffspring(state, state.memberAt(i), notes);
        });
    });
}

void simulateUnlinked(AnalysisState& state) {
    for (PedigreeMember& member : state.members) member.diseaseHaplotype = -1;
    state.crossovers.clear();
    printingNotes(state, [&](SimulationNotes& notes) {
        forEachDescendant(state, [&](std::size_t i) { generateUnlinkedOffspring(state, state.memberAt(i), notes); });
    });
}

std::optional<std::vector<std::array<LabelHaplotype, 2>>> dropUnlinkedLabels(AnalysisState& state, std::size_t n) {
    // Every check before the first draw: a family the labels cannot follow
    // exactly is left to simulateUnlinked with the generator untouched.
    if (!labelMeiosisApplies(state, n)) return std::nullopt;
    const std::size_t count = state.members.size();
    std::vector<bool> ready(count, false);
    for (std::size_t f : state.founderMembers) {
        if (f >= count) return std::nullopt;
        ready[f] = true;
    }
    const auto indexOf = [&](const PedigreeMember* m) { return static_cast<std::size_t>(m - state.members.data()); };
    if (state.runPeopleCount < 0 || static_cast<std::size_t>(state.runPeopleCount) > count) return std::nullopt;
    const auto simulated = static_cast<std::size_t>(state.runPeopleCount);
    for (std::size_t i = 0; i < simulated; ++i) {
        if (ready[i]) continue;
        // Parents drawn from before they are simulated (or the member's own,
        // still empty, haplotypes) make meiosis take its literal path.
        const PedigreeMember* father = findFather(state, state.members[i]);
        const PedigreeMember* mother = findMother(state, state.members[i]);
        if (!father || !mother || !ready[indexOf(father)] || !ready[indexOf(mother)]) return std::nullopt;
        ready[i] = true;
    }

    for (PedigreeMember& member : state.members) member.diseaseHaplotype = -1;
    state.crossovers.clear();
    std::vector<std::array<LabelHaplotype, 2>> labels(count);
    for (std::size_t j = 0; j < state.founderMembers.size(); ++j) {
        const int first = static_cast<int>(2 * j);
        labels[state.founderMembers[j]] = {LabelHaplotype{{n, first}}, LabelHaplotype{{n, first + 1}}};
    }
    forEachDescendant(state, [&](std::size_t i) {
        const PedigreeMember& member = state.members[i];
        const PedigreeMember& father = *findFather(state, member);
        const PedigreeMember& mother = *findMother(state, member);
        const std::size_t f = indexOf(&father), m = indexOf(&mother);
        labels[i][0] = labelMeiosis(state, father, labels[f][0], labels[f][1], n, {ParentRole::Father, i, f});
        labels[i][1] = labelMeiosis(state, mother, labels[m][0], labels[m][1], n, {ParentRole::Mother, i, m});
    });
    return labels;
}

RunWindows runWindows(int window) {
    return RunWindows{window, 3 * window, window / 2, window / 5};
}

int windowFromCentimorgans(const AnalysisState& state, double cM) {
    const auto& g = state.geneticPositions;
    const double span = g.empty() ? 0.0 : g.back() - g.front();
    if (!(span > 0)) {
        throw Error("a window in cM needs a genetic map that spans some distance, but the panel's SNPs all lie at " +
                    std::string(g.empty() ? "no map position" : "one map position") +
                    " (expected a window in SNPs, --window N)");
    }
    if (!(cM > 0)) throw Error("a window of " + std::to_string(cM) + " cM is not positive (expected e.g. 0.5cM)");
    const double snps = cM * static_cast<double>(state.snpCount()) / span;
    // Beyond the panel means "too large"; the run refuses it with the range.
    const double clamped = std::min(snps, 2147483647.0);
    return std::max(2, static_cast<int>(clamped));
}

int parseRunWindow(const AnalysisState& state, const std::string& text) {
    if (text.ends_with("cM")) {
        double cM = 0;
        parseReal(std::string_view(text).substr(0, text.size() - 2), cM);
        return windowFromCentimorgans(state, cM);
    }
    int snps = 0;
    if (!parseInt(text, snps)) throw Error("--window: expected N SNPs or XcM, got " + quoted(text));
    return snps;
}

CommandRecord sharedDetectorRecord(const CommandRecord& compute, const AnalysisState& state) {
    CommandRecord record;
    record.name = compute.name;
    record.detector = detectorName(Detector::Shared);
    record.run = compute.run;
    record.diseasedStart = compute.diseasedStart;
    record.diseasedEnd = compute.diseasedEnd;
    record.diseasePosition = compute.diseasePosition;
    record.seconds = compute.seconds;
    const std::vector<SharedRegion>& regions = compute.run.shared;
    record.segments = regionSegments(regions);
    record.changed = !record.segments.empty();
    record.longest = longestLength(record.segments);
    record.score = scoreLongest(record.segments, record.diseasedStart, record.diseasedEnd);
    record.metrics = regionMetrics(record.segments, record.diseasedStart, record.diseasedEnd, record.diseasePosition,
                                   state.snpPositions);
    if (!regions.empty()) record.top = Segment{regions.front().start, regions.front().end};
    return record;
}

Score scoreLongest(const std::vector<Segment>& segments, int diseasedStart, int diseasedEnd) {
    Score score;
    forEachLongest(segments, [&](const Segment& segment) {
        score = evaluateSegment(diseasedStart, diseasedEnd, segment, segment.length());
    });
    return score;
}

}  // namespace varnock
