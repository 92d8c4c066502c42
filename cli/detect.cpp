#include "cli/detect.h"
#include "options/meiosis_options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <iostream>
#include <optional>
#include <set>
#include <unordered_map>

#include <CLI/CLI.hpp>

#include "cli/summary.h"
#include "cli/families.h"
#include "cli/genome.h"
#include "cli/terminal.h"
#include "state/result_set.h"
#include "options/model_options.h"
#include "cli/options.h"
#include "engine/combined_evidence.h"
#include "engine/detect_real.h"
#include "options/family_loader.h"
#include "engine/genome_run.h"
#include "picture/calibration_picture.h"
#include "picture/evidence_picture.h"
#include "engine/errors.h"
#include "picture/plot.h"
#include "picture/report.h"
#include "engine/shared_detector.h"
#include "engine/stage_chain.h"
#include "pipeline/pipeline.h"
#include "prepare/chromosome.h"
#include "prepare/genetic_map.h"
#include "prepare/real_family.h"
#include "simulation/carriers.h"
#include "state/errors.h"
#include "state/families_file.h"
#include "state/loaders.h"
#include "state/pedigree_file.h"
#include "state/results_lock.h"
#include "state/text_io.h"
#include "state/version.h"

namespace varnock {

namespace {

/// The calibration's table and picture beside the stage BED.
constexpr const char* kCalibrationFile = "calibration.txt";
constexpr const char* kCalibrationPictureFile = "calibration.svg";

/// The summary's command line: "detect" and its arguments.
std::vector<std::string> withCommand(const std::vector<std::string>& args) {
    std::vector<std::string> out{"detect"};
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

/// detect's options; those it shares with the main command (threads, quiet,
/// seed, summary, plot, out, pedigree, carrier, founder pool) in `shared`.
struct DetectOptions : RealFamilyOptions {
    int calibrate = 0;
    std::optional<int> position;
    GenomeSettings genome;
    std::string report;  ///< --report FILE.html
    std::string families;  ///< --families FILE.tsv

    const std::string& pedigree() const { return shared.pedigree; }
    std::string out() const { return shared.out.empty() ? "." : shared.out; }
};

/// What a detect run's summary has beyond compute's layout: its inputs, how
/// the markers matched, and who was genotyped.
std::string detectMembers(const AnalysisState& state, const DetectOptions& o, const std::string& pedigreeName,
                          const prepare::FamilyMarkers& markers, const std::vector<std::string>& dropped) {
    std::string out = ",\n  \"vcf\": " + jsonString(o.vcf) + ",\n  \"reference\": " + jsonString(o.reference) +
                      ",\n  \"pedigree\": " + jsonString(pedigreeName) + ",\n  \"dropped_samples\": [";
    for (std::size_t i = 0; i < dropped.size(); ++i) out += (i ? ", " : "") + jsonString(dropped[i]);
    out += "],\n  \"panel_haplotypes\": " + std::to_string(state.referencePanel.size());
    out += ",\n  \"markers\": {\"family_records\": " + std::to_string(markers.records) +
           ", \"matched\": " + std::to_string(markers.positions.size()) +
           ", \"strand_flipped\": " + std::to_string(markers.flipped) +
           ", \"missing_calls\": " + std::to_string(markers.missingCalls) + ", \"dropped\": {";
    for (int r = 0; r < prepare::kMarkerDrops; ++r) {
        out += (r ? ", " : "") + jsonString(prepare::markerDropName(static_cast<prepare::MarkerDrop>(r))) + ": " +
               std::to_string(markers.dropped[r]);
    }
    out += "}},\n  \"individuals\": [";
    for (std::size_t i = 0; i < state.genotypedIndividuals.size(); ++i) {
        const auto& r = state.genotypedIndividuals[i];
        const char* affected = !r.statusKnown ? "null" : r.status == 0 ? "true" : "false";
        out += (i ? ", " : "") + ("{\"id\": " + jsonString(r.id) + ", \"affected\": " + affected + "}");
    }
    return out + "]";
}

/// The calibration's numbers, as a member after the commands.
std::string calibrationMember(const Calibration& c) {
    std::string part = ",\n  \"calibration\": {\"replicates\": " + std::to_string(c.replicates) +
                       ", \"real_longest\": " + std::to_string(c.realLongest) +
                       ", \"detected\": " + std::to_string(c.detectedCount) +
                       ", \"at_least_as_long\": " + std::to_string(c.atLeastAsLong) + ", \"positions\": [";
    for (std::size_t k = 0; k < c.positions.size(); ++k) part += (k ? ", " : "") + std::to_string(c.positions[k]);
    // null for a replicate that detected nothing: it has no precision.
    auto reals = [&](const std::vector<double>& v) {
        std::string t = "[";
        for (std::size_t k = 0; k < v.size(); ++k) {
            t += k ? ", " : "";
            if (k < c.detected.size() && c.detected[k]) {
                appendShortestReal(t, v[k]);
            } else {
                t += "null";
            }
        }
        return t + "]";
    };
    part += "], \"precision\": " + reals(c.precision) + ", \"recall\": " + reals(c.recall) + ", \"holding_locus\": [";
    for (std::size_t k = 0; k < c.holdingLocus.size(); ++k) {
        part += (k ? ", " : "") + std::to_string(c.holdingLocus[k]);
    }
    return part + "]}";
}

/// The family as a simulation drops it (members parents first, founders,
/// carrier), read from `pedigree` under the run's model.
ReplicateFamily simulatedFamily(const DetectOptions& o, const std::string& pedigree) {
    AnalysisState loaded;
    loaded.diseaseModel = o.model;
    loadPedigree(loaded, pedigree, o.shared.carrier);
    if (loaded.carriersDrawn) prepareCarrierSampler(loaded);
    if (!o.shared.quiet) {
        for (const auto& warning : loaded.warnings) std::cerr << "varnock: warning: " << warning << '\n';
    }
    return familyOf(loaded);
}

int runGenome(const DetectOptions& o, const std::vector<Command>& followUps, const std::vector<std::string>& args);
int runFamilies(const DetectOptions& o, const std::vector<Command>& followUps, const std::vector<std::string>& args);

/// The files of detect on one chromosome, declared and checked before
/// anything is read. The result files first, so that an option onto one is
/// the one named. detect.bed is switched by the detection itself, the
/// follow-ups' files by each follow-up; this set holds the calibration and
/// the closing outputs, and a calibration's files of an earlier run go with
/// it.
void declareDetect(ResultSet& files, const DetectOptions& o, const std::vector<Command>& followUps) {
    files.output("the result file", inDirectory(o.out(), kDetectBedFile));
    for (const char* name : {kCalibrationFile, kCalibrationPictureFile}) {
        if (o.calibrate > 0) {
            files.output("the result file", inDirectory(o.out(), name));
        } else {
            files.stale(inDirectory(o.out(), name));
        }
    }
    if (o.detector.detector == Detector::Shared) {
        for (const char* name : {kSharedRegionsBedFile, kSharedRegionsTableFile}) {
            files.output("the result file", inDirectory(o.out(), name));
        }
    }
    for (const std::string& name : resultFiles(followUps)) {
        files.output("the result file", inDirectory(o.out(), name));
    }
    files.output("--summary", o.shared.summary);
    files.output("--plot", o.shared.plot);
    files.output("--report", o.report);
    for (const auto& [option, path] : {std::pair{"--vcf", &o.vcf}, {"--reference", &o.reference}, {"--map", &o.map},
                                       {"--pedigree", &o.shared.pedigree}, {"--children", &o.children}}) {
        files.input(option, *path);
    }
    files.check();
}

/// What was read: the markers matched, the panel and the relatives.
void reportLoaded(const DetectOptions& o, const ChromosomeFamily& loaded) {
    if (o.shared.quiet) return;
    std::cerr << "varnock: " << prepare::describe(loaded.markers) << '\n';
    std::cerr << "varnock: reference panel: " << loaded.panelHaplotypes << " haplotypes (" << loaded.removed
              << " removed by --drop-samples)\n";
    for (const auto& note : loaded.notes) std::cerr << "varnock: note: " << note << '\n';
    const auto& relatives = loaded.state.genotypedIndividuals;
    const auto affected = std::count_if(relatives.begin(), relatives.end(), knownAffected);
    const auto unknown =
        std::count_if(relatives.begin(), relatives.end(), [](const GenotypeRecord& r) { return !r.statusKnown; });
    std::cerr << "varnock: genotyped relatives: " << relatives.size() << " (" << affected << " affected, "
              << relatives.size() - static_cast<std::size_t>(affected + unknown) << " unaffected"
              << (unknown > 0 ? ", " + std::to_string(unknown) + " unknown" : std::string()) << "), "
              << (o.children.empty() ? "the VCF's samples the pedigree names (--children chooses them)"
                                     : "those of " + o.children)
              << '\n';
}

/// The detection stages on the real family, and the shared-region
/// detector's regions when it is the run's detector.
CommandRecord detectRealFamily(AnalysisState& state, const DetectOptions& o, const PedigreeFile& pedigree,
                               const RunOptions& options, TerminalObserver& observer, int window) {
    CommandRecord record = detectStages(state, options, observer, window);
    record.run.parameters.peopleCount = static_cast<int>(pedigree.entries.size());
    record.run.parameters.inputCount = static_cast<int>(state.genotypedIndividuals.size());
    if (o.detector.detector == Detector::Shared) {
        record.run.detector = Detector::Shared;
        record.run.detectErrorRate = o.detector.errorRate;
        record.run.shared = detectAndWriteSharedRegions(state, sharedModelOf(o.model, o.detector.errorRate), o.out());
        if (!o.shared.quiet) {
            const auto& regions = record.run.shared;
            std::cerr << "varnock: shared detector: " << regions.size() << " region(s)";
            if (!regions.empty()) {
                std::cerr << "; best SNPs " << regions[0].start << " to " << regions[0].end << ", LOD "
                          << regions[0].lod;
            }
            std::cerr << " (" << inDirectory(o.out(), kSharedRegionsTableFile) << ")\n";
        }
    }
    observer.clear();
    return record;
}

/// Why detection may have found nothing, as compute says it, with the one
/// cause a real family adds: its own founders in the panel explain the
/// unaffected relatives as well.
void explainNothingFound(AnalysisState& state, const DetectOptions& o, const PedigreeFile& pedigree,
                         const RunOptions& options) {
    state.runInputCount = static_cast<int>(state.genotypedIndividuals.size());
    std::cerr << "varnock detect: note: detection found no segment; possible reasons:\n";
    // The relatives are matched to the VCF's samples by id, never by line.
    const StatusSource source{o.children.empty() ? pedigree.name : o.children, false};
    for (const auto& reason : explainEmptyDetection(state, options.detection, source)) {
        std::cerr << "  - " << reason << '\n';
    }
    if (o.dropSamples.empty()) {
        std::cerr << "  - if the reference panel holds the family's own founders, their haplotypes fit the "
                     "unaffected relatives too: leave them out with --drop-samples\n";
    }
}

/// A calibration's outcome and its table and picture, as written.
struct CalibrationOutcome {
    std::optional<Calibration> calibration;
    std::optional<std::uint32_t> seed;
    std::string text, picture;
};

/// --calibrate N: the calibration of the real result, its files written into
/// `files` and its table shown.
CalibrationOutcome calibrateResult(ChromosomeFamily& loaded, const DetectOptions& o, ReplicateFamily family,
                                   int window, TerminalObserver& observer, ResultSet& files) {
    CalibrationOutcome out;
    const AnalysisState& state = loaded.state;
    const auto simulator = calibrationSimulator(state, std::move(family), std::move(loaded.fullPanel), window);
    const std::uint32_t seed = chooseSeed(o.shared.seed);
    checkSeedRange(seed, o.calibrate, "--calibrate " + std::to_string(o.calibrate));
    out.seed = seed;
    announceSeed(seed, "calibration ", o.shared.quiet);
    out.calibration = calibrate(*simulator, state.segments, static_cast<int>(state.snpCount()), o.calibrate,
                                o.position ? *o.position : -1, seed, observer,
                                DetectionOptions{o.shared.threads}.threadCount());
    observer.clear();
    out.text = calibrationTable(*out.calibration, state.segments, state);
    files.write(inDirectory(o.out(), kCalibrationFile), out.text);
    if (!o.shared.quiet) std::cerr << out.text;
    out.picture = calibrationSvg(*out.calibration, state.segments);
    files.write(inDirectory(o.out(), kCalibrationPictureFile), out.picture);
    return out;
}

/// The closing outputs of detect on one chromosome: --plot, --summary and
/// --report.
void writeDetectOutputs(AnalysisState& state, const DetectOptions& o, const std::vector<std::string>& args,
                        const PedigreeFile& pedigree, const ChromosomeFamily& loaded,
                        const std::vector<CommandRecord>& records, const CalibrationOutcome& calibration,
                        ResultSet& files) {
    if (!o.shared.plot.empty()) files.write(o.shared.plot, renderPlot(state, records));
    if (!o.shared.summary.empty()) {
        const std::string text = realFamilySummaryJson(
            state, calibration.seed, records, withCommand(args),
            detectMembers(state, o, pedigree.name, loaded.markers, loaded.dropped),
            calibration.calibration ? calibrationMember(*calibration.calibration) : std::string());
        files.write(o.shared.summary, text);
    }
    if (o.report.empty()) return;
    addDrawnFamily(state, pedigree);
    ReportInputs report;
    report.seed = calibration.seed;
    report.command = reportCommand(args, "varnock detect");
    report.settings = runSettings(state, records);
    report.settings.insert(report.settings.begin() + 2,
                           {{"genotypes", o.vcf}, {"reference panel", o.reference}, {"genetic map", o.map}});
    if (calibration.calibration) {
        report.settings.emplace_back("calibration", std::to_string(o.calibrate) + " simulated families");
    }
    report.state = &state;
    report.records = &records;
    report.calibrationTable = calibration.text;
    report.calibrationSvg = calibration.picture;
    files.write(o.report, reportHtml(report));
}

int runParsed(const DetectOptions& o, const std::vector<Command>& followUps, const std::vector<std::string>& args) {
    checkDetectorOptions(o.detector);
    if (!o.families.empty()) return runFamilies(o, followUps, args);
    if (o.genome.any()) return runGenome(o, followUps, args);
    for (const auto& [option, path] : {std::pair{"--vcf", &o.vcf}, {"--reference", &o.reference}, {"--map", &o.map},
                                       {"--pedigree", &o.shared.pedigree}, {"--children", &o.children}}) {
        checkInput(option, *path);
    }
    // The family first: its files are small, and a fault in them is told
    // before the panel is read.
    const PedigreeFile pedigree = readPedigreeFile(o.pedigree());
    const std::vector<ChildEntry> children = checkedChildren(o, pedigree);
    // A calibration simulates the family, so it must be one the dominant
    // model can produce; detection alone needs only who is affected.
    ReplicateFamily family;
    if (o.calibrate > 0) family = simulatedFamily(o, o.pedigree());
    std::error_code ec;
    std::filesystem::create_directories(o.out(), ec);
    if (ec) throw Error(o.out() + ": cannot create the results directory: " + ec.message());
    // One process writes results in a directory at a time (as the main
    // command): a detect beside a compute run would leave a mixed set.
    const ResultsLock lock(o.out(), "run again when it has ended");
    noteFinishedRenames(lock, o.out());
    ResultSet files(o.out());
    declareDetect(files, o, followUps);

    ChromosomeFamily loaded =
        loadChromosomeFamily(o, pedigree, children, o.reference, o.map, {}, o.calibrate > 0, family);
    AnalysisState& state = loaded.state;
    reportLoaded(o, loaded);
    if (o.position && (*o.position < 0 || static_cast<std::size_t>(*o.position) >= state.snpCount())) {
        throw Error("--position " + std::to_string(*o.position) + " is not a marker index (expected 0 to " +
                    std::to_string(state.snpCount() - 1) + ")");
    }
    checkFollowUps(followUps, state);

    RunOptions options;
    options.detection.threads = o.shared.threads;
    options.dataDir = o.out();
    options.outDir = o.out();
    options.chromosome = state.chromosome;
    TerminalObserver observer(o.shared.quiet);
    const int window = o.window ? parseRunWindow(state, *o.window) : kRunWindow;
    std::vector<CommandRecord> records{detectRealFamily(state, o, pedigree, options, observer, window)};
    if (records.back().run.detected.empty() && !o.shared.quiet) explainNothingFound(state, o, pedigree, options);
    CalibrationOutcome calibration;
    if (o.calibrate > 0) calibration = calibrateResult(loaded, o, std::move(family), window, observer, files);
    for (const Command& f : followUps) {
        records.push_back(runFollowUp(f, state, options, observer));
        observer.clear();
    }
    writeDetectOutputs(state, o, args, pedigree, loaded, records, calibration, files);
    files.commit();
    return kExitSuccess;
}

/// --report under --genome: the settings, the genome picture, the regions
/// and the null (a slice's null gives no p-values, so it is left out).
std::string genomeDetectReport(const DetectOptions& o, const std::vector<std::string>& args,
                               std::optional<std::uint32_t> seed, const std::string& pedigree,
                               const std::vector<GenomeChromosome>& chromosomes, const GenomeResults& results) {
    ReportInputs report;
    report.seed = seed;
    report.command = reportCommand(args, "varnock detect");
    report.settings = {{"genome", o.genome.dir + " (" + std::to_string(chromosomes.size()) + " chromosome" +
                                      (chromosomes.size() == 1 ? ")" : "s)")},
                       {"genotypes", o.vcf},
                       {"pedigree", pedigree},
                       {"detector", "window scan, window " + o.window.value_or(std::to_string(kRunWindow)) +
                                        ", delta " + std::to_string(o.delta) + " %"},
                       {"null genomes", o.genome.null              ? std::to_string(*o.genome.null)
                                        : o.genome.nullSeeds.empty() ? std::string("none")
                                                                     : "the slice " + o.genome.nullSeeds}};
    for (auto& setting : modelSettings(meiosisSettings(o.meiosis), o.model)) report.settings.push_back(std::move(setting));
    report.extents = results.extents;
    report.regions = results.regions;
    if (results.null && !results.slice) report.null = results.null;
    return reportHtml(report);
}

/// A real family's genome as the scan reads it: each chromosome's VCF
/// matched to its panel and map, one chromosome at a time.
class RealGenomeSource : public GenomeSource {
public:
    RealGenomeSource(const DetectOptions& o, const PedigreeFile& pedigree, const std::vector<ChildEntry>& children,
                     const std::vector<GenomeChromosome>& chromosomes, const std::vector<std::string>& vcfs,
                     const ReplicateFamily& family, RealScanSettings settings, GenomeTerminal& observer)
        : o_(o), pedigree_(pedigree), children_(children), chromosomes_(chromosomes), vcfs_(vcfs), family_(family),
          forNull_(settings.forNull), scan_(std::move(settings)), observer_(observer) {}

    void check(std::size_t c) override {
        ReplicateFamily none;
        const ChromosomeFamily one = load(c, false, none);
        genomeWindow(one.state, chromosomes_[c], o_.window);
    }

    ScannedChromosome scan(std::size_t c) override {
        const GenomeChromosome& chromosome = chromosomes_[c];
        ReplicateFamily family = family_;
        // The chromosome before is freed before the next is read.
        scan_.release();
        current_.reset();
        current_ = std::make_unique<ChromosomeFamily>(load(c, forNull_, family));
        AnalysisState& state = current_->state;
        state.chromosome = chromosome.name;
        fingerprintCalls(state);
        if (!observer_.quiet()) {
            observer_.stepDone();
            std::cerr << "varnock: chromosome " << chromosome.name << ": " << current_->markers.positions.size()
                      << " markers matched, " << current_->markers.missingCalls << " missing calls\n";
        }
        return scan_.scan(state, chromosome, c, std::move(family), std::move(current_->fullPanel), observer_);
    }

    /// A fingerprint of every call the family's relatives have, in marker
    /// order: two families with the same one are the same family.
    std::uint64_t callsFingerprint() const { return calls_; }

private:
    void fingerprintCalls(const AnalysisState& state) {
        auto mix = [this](std::uint64_t value) { calls_ = (calls_ ^ value) * 0x100000001b3ULL; };
        for (const char c : state.chromosome) mix(static_cast<unsigned char>(c));
        for (const auto position : state.snpPositions) mix(static_cast<std::uint64_t>(position));
        for (const GenotypeRecord& r : state.genotypedIndividuals) {
            for (const Genotype& g : r.genotypes) {
                mix(static_cast<unsigned char>(g.first) << 8 | static_cast<unsigned char>(g.second));
            }
        }
    }

    ChromosomeFamily load(std::size_t c, bool simulated, ReplicateFamily& family) const {
        DetectOptions onChromosome = o_;
        onChromosome.vcf = vcfs_[c];
        const GenomeChromosome& chromosome = chromosomes_[c];
        return loadChromosomeFamily(onChromosome, pedigree_, children_,
                                    plainOrGzipped(inDirectory(chromosome.dir, kReferencePanelFile)),
                                    plainOrGzipped(inDirectory(chromosome.dir, kGeneticMapFile)), chromosome.name,
                                    simulated, family);
    }

    const DetectOptions& o_;
    const PedigreeFile& pedigree_;
    const std::vector<ChildEntry>& children_;
    const std::vector<GenomeChromosome>& chromosomes_;
    const std::vector<std::string>& vcfs_;
    const ReplicateFamily& family_;
    bool forNull_;
    RealChromosomeScan scan_;
    GenomeTerminal& observer_;
    std::unique_ptr<ChromosomeFamily> current_;  // what the null's simulator reads
    std::uint64_t calls_ = 0xcbf29ce484222325ULL;
};

/// How detect's null was made, for its table's header.
NullProvenance detectProvenance(const DetectOptions& o, const std::string& pedigreePath,
                                const std::vector<std::string>& vcfs, const std::vector<GenomeChromosome>& chromosomes) {
    NullProvenance made;
    made.detector = o.detector.detector;
    made.detectErrorRate = o.detector.errorRate;
    made.window = o.window.value_or(std::to_string(kRunWindow));
    made.tolerance = o.delta;
    made.models = modelsLine(o.model, meiosisSettings(o.meiosis), o.shared.carrier, o.shared.founderPool);
    made.pedigree = {pedigreePath};
    if (!o.children.empty()) made.genotyped.push_back(o.children);
    made.genotyped.insert(made.genotyped.end(), vcfs.begin(), vcfs.end());
    chromosomeFiles(chromosomes, false, made.maps, made.panel);
    return made;
}

/// --summary of detect under --genome.
std::string genomeDetectSummary(const DetectOptions& o, const std::vector<std::string>& args,
                                std::optional<std::uint32_t> seed, const std::string& pedigreePath,
                                const GenomeResults& results) {
    // "version", as every other summary names it. The meiosis model is that
    // of the null's simulated families.
    std::string text = "{\n  \"version\": " + jsonString(versionString()) + ",\n  \"seed\": " +
                       (seed ? std::to_string(*seed) : std::string("null")) + ",\n  \"genome\": " +
                       jsonString(o.genome.dir) + ",\n  \"vcf\": " + jsonString(o.vcf) +
                       ",\n  \"pedigree\": " + jsonString(pedigreePath) +
                       runSettingsJson(o.detector.detector, o.detector.errorRate,
                                       o.window.value_or(std::to_string(kRunWindow)), o.delta,
                                       meiosisSettings(o.meiosis), o.model) +
                       ",\n  \"command_line\": [";
    const std::vector<std::string> line = withCommand(args);
    for (std::size_t i = 0; i < line.size(); ++i) text += (i ? ", " : "") + jsonString(line[i]);
    return text + "],\n  " + genomeSummaryMembers(results) + "\n}\n";
}

/// The files of detect under --genome, declared and checked before anything
/// is read.
void declareGenomeDetect(ResultSet& files, const DetectOptions& o, const std::vector<GenomeChromosome>& chromosomes,
                         const std::string& pedigreePath, const std::vector<std::string>& vcfs) {
    declareGenomeResults(files, o.out(), o.genome.nullWanted(), !o.genome.null.has_value());
    files.output("--summary", o.shared.summary);
    files.output("--report", o.report);
    declareGenomeInputs(files, chromosomes, pedigreePath, o.children);
    for (const std::string& vcf : vcfs) files.input("--vcf", vcf);
    files.check();
}

/// One family's detect under --genome, in the steps a several-family run
/// interleaves: everything checked, the family read and its results
/// directory locked and declared before any scan (the constructor); the scan;
/// the files written and switched as one.
class GenomeDetect {
public:
    /// `placeNull`: the null genomes keep where their regions lie, for
    /// combining families. `repeatSeed`: the seed is the one to repeat the
    /// run with (not a family's of a several-family run).
    /// A family of a several-family run is named, with the run's seed: its
    /// null genomes keep where their regions lie and null_places.tsv says so.
    struct Family {
        std::string name;
        std::uint32_t runSeed = 0;
    };
    GenomeDetect(const DetectOptions& o, std::optional<Family> family)
        : o_(o), placeNull_(family.has_value()), study_(family) {
        if (o.calibrate > 0) {
            throw Error("--calibrate simulates one chromosome; under --genome, --null N gives the genome-wide evidence");
        }
        // --delta has a default here: only a typed one (--window) is told apart.
        checkSharedGenomeOptions(o.detector.detector, o.window.has_value(), false, "detect");
        chromosomes_ = listGenome(o.genome.dir, o.genome.pick);
        pedigreePath_ = o.pedigree().empty() ? inDirectory(o.genome.dir, kGenomePedigreeFile) : o.pedigree();
        // One VCF for the genome, or one per chromosome ({chrom} in its name).
        for (const auto& chromosome : chromosomes_) vcfs_.push_back(prepare::chromosomeFile(o.vcf, chromosome.name));
        for (const std::string& vcf : vcfs_) checkInput("--vcf", vcf);
        for (const auto& [option, path] : {std::pair<const char*, const std::string*>{"--pedigree", &pedigreePath_}, {"--children", &o.children}}) {
            checkInput(option, *path);
        }
        pedigree_ = readPedigreeFile(pedigreePath_);
        children_ = checkedChildren(o, pedigree_);
        if (o.genome.nullWanted()) family_ = simulatedFamily(o, pedigreePath_);

        std::error_code ec;
        std::filesystem::create_directories(o.out(), ec);
        if (ec) throw Error(o.out() + ": cannot create the results directory: " + ec.message());
        lock_ = std::make_unique<ResultsLock>(o.out(), "run again when it has ended");
        noteFinishedRenames(*lock_, o.out());
        if (o.genome.nullWanted()) checkNullChromosomeNames(chromosomes_);
        files_ = std::make_unique<ResultSet>(o.out());
        if (family && o.genome.nullWanted()) {
            files_->output("the result file", inDirectory(o.out(), kNullPlacesFile));
        } else {
            files_->stale(inDirectory(o.out(), kNullPlacesFile));
        }
        declareGenomeDetect(*files_, o, chromosomes_, pedigreePath_, vcfs_);
        // A family's seed is not the one to repeat a several-family run with.
        observer_ = std::make_unique<GenomeTerminal>(o.shared.quiet, chromosomes_, !family);
    }

    /// Scans every chromosome, with the null when one is asked for.
    void scan() {
        const bool simulated = o_.genome.nullWanted();
        GenomeScan scan;
        for (const auto& chromosome : chromosomes_) scan.names.push_back(chromosome.name);
        scan.detector = o_.detector.detector;
        if (simulated) {
            seed_ = chooseSeed(o_.shared.seed);
            scan.null = o_.genome.nullRange();
            scan.slice = !o_.genome.null.has_value();
            scan.seed = *seed_;
            // The window scan's window must fit every chromosome's markers:
            // each is looked at first.
            scan.checkFirst = o_.detector.detector != Detector::Shared;
            scan.placeNull = placeNull_;
        }
        scan.workers = DetectionOptions{o_.shared.threads}.threadCount();
        const RealScanSettings settings{o_.detector.detector, sharedModelOf(o_.model, o_.detector.errorRate),
                                        o_.window, o_.shared.threads, o_.out(), simulated};
        RealGenomeSource source(o_, pedigree_, children_, chromosomes_, vcfs_, family_, settings, *observer_);
        results_ = scanGenome(source, scan, *observer_);
        callsFingerprint_ = source.callsFingerprint();
        results_.seed = seed_;
        if (results_.null) {
            results_.null->settings = nullSettings(detectProvenance(o_, pedigreePath_, vcfs_, chromosomes_));
        }
    }

    /// Writes the results, the summary and the report, and switches them.
    void write(const std::vector<std::string>& args) {
        writeGenomeResults(*files_, o_.out(), results_);
        if (study_ && results_.null) {
            files_->write(inDirectory(o_.out(), kNullPlacesFile),
                          nullPlacesTable(*results_.null, study_->name, study_->runSeed));
        }
        if (!o_.shared.quiet) reportGenomeResults(results_);
        if (!o_.shared.summary.empty()) {
            files_->write(o_.shared.summary, genomeDetectSummary(o_, args, seed_, pedigreePath_, results_));
        }
        if (!o_.report.empty()) {
            files_->write(o_.report, genomeDetectReport(o_, args, seed_, pedigreePath_, chromosomes_, results_));
        }
        files_->commit();
    }

    const GenomeResults& results() const { return results_; }
    /// The relatives' calls over every chromosome, as RealGenomeSource
    /// fingerprints them (after scan()).
    std::uint64_t callsFingerprint() const { return callsFingerprint_; }
    const std::vector<GenomeChromosome>& chromosomes() const { return chromosomes_; }

private:
    DetectOptions o_;
    bool placeNull_;
    std::optional<Family> study_;
    std::vector<GenomeChromosome> chromosomes_;
    std::string pedigreePath_;
    std::vector<std::string> vcfs_;
    PedigreeFile pedigree_;
    std::vector<ChildEntry> children_;
    ReplicateFamily family_;
    std::unique_ptr<ResultsLock> lock_;
    std::unique_ptr<ResultSet> files_;
    std::unique_ptr<GenomeTerminal> observer_;
    std::optional<std::uint32_t> seed_;
    GenomeResults results_;
    std::uint64_t callsFingerprint_ = 0;
};

/// detect under --genome: every chromosome of the genome directory, the
/// family's VCF matched to each one's panel, the regions of all in one
/// table, and the null when asked.
int runGenome(const DetectOptions& o, const std::vector<Command>& followUps, const std::vector<std::string>& args) {
    if (!followUps.empty()) {
        throw Error("under --genome detect runs alone (merge, extend and gap-match work on one chromosome's result)");
    }
    GenomeDetect run(o, std::nullopt);
    run.scan();
    run.write(args);
    return kExitSuccess;
}

/// The seed of family `name`'s null in a several-family run seeded `seed`:
/// its own, so that families of one pedigree do not drop the same null
/// genomes, and independent of the order the families are listed in.
std::uint32_t familySeed(std::uint32_t seed, const std::string& name) {
    std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a of the name
    for (const unsigned char c : name) h = (h ^ c) * 0x100000001b3ULL;
    std::uint64_t z = (static_cast<std::uint64_t>(seed) << 32 ^ h) + 0x9e3779b97f4a7c15ULL;  // then splitmix64
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

/// The summary of a several-family run.
std::string familiesSummary(const std::vector<std::string>& args, std::uint32_t seed,
                            const std::vector<FamilyEntry>& families, const std::vector<std::uint32_t>& seeds,
                            const DetectOptions& o, const CombinedEvidence* combined) {
    std::string text = "{\n  \"version\": " + jsonString(versionString()) + ",\n  \"seed\": " +
                       std::to_string(seed) + ",\n  \"genome\": " + jsonString(o.genome.dir) +
                       runSettingsJson(o.detector.detector, o.detector.errorRate,
                                       o.window.value_or(std::to_string(kRunWindow)), o.delta,
                                       meiosisSettings(o.meiosis), o.model) +
                       ",\n  \"command_line\": [";
    const std::vector<std::string> line = withCommand(args);
    for (std::size_t i = 0; i < line.size(); ++i) text += (i ? ", " : "") + jsonString(line[i]);
    text += "],\n  \"families\": [";
    for (std::size_t f = 0; f < families.size(); ++f) {
        const FamilyEntry& e = families[f];
        text += std::string(f ? ",\n    " : "\n    ") + "{\"name\": " + jsonString(e.name) + ", \"vcf\": " +
                jsonString(e.vcf) + ", \"pedigree\": " + jsonString(e.pedigree) + ", \"children\": " +
                (e.children.empty() ? std::string("null") : jsonString(e.children)) + ", \"seed\": " +
                std::to_string(seeds[f]) + ", \"out\": " + jsonString(inDirectory(o.out(), e.name)) + "}";
    }
    // A slice's run combines nothing.
    if (!combined) return text + "],\n  \"combined\": null\n}\n";
    text += "],\n  \"combined\": {\"null_genomes\": " + std::to_string(combined->genomes) +
            ", \"significant_fisher\": " +
            (combined->significant.lengthCm ? fixedText(*combined->significant.lengthCm, 4) : std::string("null"));
    if (!combined->intervals.empty()) {
        const CombinedInterval& top = combined->intervals.front();
        text += ", \"top\": {\"chrom\": " + jsonString(top.chromosome) + ", \"start_bp\": " +
                std::to_string(top.startBp) + ", \"end_bp\": " + std::to_string(top.endBp) + ", \"fisher\": " +
                fixedText(top.statistic, 4) + ", \"families\": " + std::to_string(top.families) +
                ", \"p_value\": " + tableNumberText(top.evidence.p) + "}";
    }
    return text + "}\n}\n";
}

/// detect --families: each family's genome scan and null in its own
/// directory of --out, then their evidence combined position by position;
/// under --null-seeds a slice of every family's null, with its places, for
/// combine-null --families to join.
int runFamilies(const DetectOptions& o, const std::vector<Command>& followUps, const std::vector<std::string>& args) {
    if (!followUps.empty()) throw Error("under --families detect runs alone (follow-ups work on one chromosome)");
    const std::vector<FamilyEntry> families = readFamiliesFile(o.families);
    const std::uint32_t seed = chooseSeed(o.shared.seed);
    announceSeed(seed, "several families, ", o.shared.quiet);
    const bool combine = o.genome.null.has_value();

    std::error_code ec;
    std::filesystem::create_directories(o.out(), ec);
    if (ec) throw Error(o.out() + ": cannot create the results directory: " + ec.message());
    const ResultsLock lock(o.out(), "run again when it has ended");
    noteFinishedRenames(lock, o.out());
    ResultSet files(o.out());
    declareCombined(files, o.out(), combine);
    files.output("--summary", o.shared.summary);
    files.input("--families", o.families);

    // Every family checked and its directory declared before any scans.
    std::vector<std::unique_ptr<GenomeDetect>> runs;
    std::vector<std::uint32_t> seeds;
    for (const FamilyEntry& e : families) {
        DetectOptions one = o;
        one.vcf = e.vcf;
        one.shared.pedigree = e.pedigree;
        one.children = e.children;
        one.shared.out = inDirectory(o.out(), e.name);
        one.shared.summary.clear();
        one.report.clear();
        seeds.push_back(familySeed(seed, e.name));
        one.shared.seed = seeds.back();
        try {
            runs.push_back(std::make_unique<GenomeDetect>(one, GenomeDetect::Family{e.name, seed}));
        } catch (const InputError&) {
            throw;
        } catch (const Error& error) {
            throw Error("family " + e.name + " (" + o.families + " line " + std::to_string(e.line) +
                        "): " + error.what());
        }
        files.input("--families", e.vcf);
    }
    files.check();
    for (std::size_t f = 0; f < runs.size(); ++f) {
        if (!o.shared.quiet) {
            std::cerr << "varnock: family " << families[f].name << " (" << f + 1 << " of " << runs.size()
                      << "), its null seeded " << seeds[f] << ", into " << inDirectory(o.out(), families[f].name)
                      << '\n';
        }
        runs[f]->scan();
    }
    // Fisher's combination takes the families as independent: a family
    // listed twice (a copy of its VCF under another name) would double its
    // evidence, so the same calls in two families are refused.
    for (std::size_t f = 0; f < runs.size(); ++f) {
        for (std::size_t g = 0; g < f; ++g) {
            if (runs[f]->callsFingerprint() == runs[g]->callsFingerprint()) {
                throw InputError(o.families, families[f].line,
                                 "family " + families[f].name + " has the same calls at every marker as family " +
                                     families[g].name + " (line " + std::to_string(families[g].line) +
                                     "): the same family twice? (expected independent families: combining a family "
                                     "with itself doubles its evidence)");
            }
        }
    }
    std::optional<CombinedEvidence> combined;
    if (combine) {
        std::vector<const GenomeResults*> results;
        for (const auto& run : runs) results.push_back(&run->results());
        combined = writeCombined(files, o.out(), families, results, seed);
    }
    for (const auto& run : runs) run->write(args);
    if (!o.shared.summary.empty()) {
        files.write(o.shared.summary, familiesSummary(args, seed, families, seeds, o, combined ? &*combined : nullptr));
    }
    files.commit();
    if (!o.shared.quiet && combined) reportCombined(*combined);
    return kExitSuccess;
}

/// --families takes each family's VCF, pedigree and children from its file
/// and needs a genome-wide null; without it --vcf is required. Returns an
/// exit status, or -1 to go on.
int checkFamiliesOptions(const DetectOptions& o) {
    if (!o.families.empty()) {
        for (const auto& [given, option] : {std::pair{&o.vcf, "--vcf"}, {&o.shared.pedigree, "--pedigree"},
                                            {&o.children, "--children"}, {&o.report, "--report"}}) {
            if (!given->empty()) {
                std::cerr << "varnock detect: error: under --families each family's VCF, pedigree and children "
                             "come from the families file; leave out " << option << '\n';
                return kExitBadInput;
            }
        }
        if (!o.genome.any() || !o.genome.nullWanted()) {
            std::cerr << "varnock detect: error: --families combines the families' genome-wide evidence: give "
                         "--genome DIR and --null N (each family's null of N genomes; or a slice of them with "
                         "--null-seeds A:B, joined by combine-null --families)\n";
            return kExitBadInput;
        }
    } else if (o.vcf.empty()) {
        std::cerr << "varnock detect: error: --vcf is required (or --families FILE.tsv)\n";
        return kExitBadInput;
    }
    return -1;
}

}  // namespace

int runDetect(const std::vector<std::string>& args) {
    DetectOptions o;
    CLI::App app{"varnock detect: the compute run's detection stages (first pass of --window N SNPs, merge 3N, "
                 "extension by N/2 and N/5) on a real family's genotypes; then optional follow-up commands"};
    app.name("varnock detect");
    addSharedOptions(app, o.shared,
                     kThreadsOption | kQuietOption | kSeedOption | kSummaryOption | kPlotOption | kOutOption |
                         kPedigreeOption | kCarrierOption | kFounderPoolOption);
    app.add_option("--vcf", o.vcf, "the genotyped relatives (VCF/BCF, phased or not; under --genome, of every "
                                   "chromosome, or one per chromosome with {chrom} in the name; required "
                                   "unless --families)");
    app.add_option("--reference", o.reference,
                   "the reference haplotype panel: the HapMap phased layout, or a phased VCF/BCF (under --genome: "
                   "each chromosome's, from the genome directory)");
    app.add_option("--drop-samples", o.dropSamples,
                   "A,B,...: panel individuals to remove (the family's own founders, if they are in the panel)");
    app.add_option("--map", o.map, "genetic map (any layout varnock prepare reads; under --genome: each "
                                   "chromosome's, from the genome directory)");
    addGenomeOptions(app, o.genome, true);
    app.add_option("--children", o.children,
                   "children.ped: the genotyped relatives by id and their statuses (0 affected), which must agree "
                   "with the pedigree; without it every VCF sample the pedigree names");
    deltaOption(app.add_option("--delta", o.delta, "tolerance in percent of a window, 0 to 100 (default 10)"));
    addWindowOption(app, o.window);
    addDiseaseModelOptions(app, o.model);
    addDetectorOptions(app, o.detector);
    decimal(app.add_option("--calibrate", o.calibrate,
                           "simulate N replicates of the same pedigree, markers and panel and report how much the "
                           "result is worth (calibration.txt in --out; --seed seeds it, --carrier and "
                           "--founder-pool choose how the family is simulated)"))
        ->check(CLI::Range(0, 100000));
    decimal(app.add_option("--position", o.position,
                           "the calibration's disease position, a marker index (default: uniform over the markers)"));
    addMeiosisOptions(app, o.meiosis, false);
    app.add_option("--report", o.report,
                   "write a report to send to FILE.html: one self-contained page (no network requests) with the "
                   "settings and version, the family drawn, each relative's calls and the regions with their "
                   "evidence, and the calibration when one ran; under --genome the genome picture, its regions and "
                   "the null's histogram (- for standard output)");
    app.add_option("--families", o.families,
                   "several families at once under --genome and --null N: FILE.tsv with a header line and the "
                   "tab-separated columns vcf pedigree children, one family per line (paths relative to the file; "
                   "children . for every VCF sample the pedigree names); each family's regions and null in "
                   "--out/NAME (NAME the VCF's base name), their evidence combined position by position "
                   "(Fisher's combination, judged against the families' null genomes combined alike) in "
                   "combined_regions.tsv");
    app.footer("Follow-up commands, run in order on the result:\n" + followUpUsage() +
               "Options of varnock detect may stand before or after any follow-up command.");

    std::vector<Command> followUps;
    if (int code = parseChain(app, args, {"merge", "extend", "gap-match"}, "varnock detect ... ", followUps);
        code >= 0) {
        return code;
    }
    if (int code = checkGenomeSettings(o.genome, "varnock detect"); code >= 0) return code;
    if (int code = checkFamiliesOptions(o); code >= 0) return code;
    if (o.genome.any() && (!o.reference.empty() || !o.map.empty())) {
        std::cerr << "varnock detect: error: under --genome each chromosome's panel and map come from the genome "
                     "directory; leave out --reference and --map\n";
        return kExitBadInput;
    }
    if (!o.genome.any()) {
        for (const auto& [given, option] : {std::pair{&o.reference, "--reference"}, {&o.map, "--map"},
                                            {&o.shared.pedigree, "--pedigree"}}) {
            if (given->empty()) {
                std::cerr << "varnock detect: error: " << option << " is required (or --genome DIR)\n";
                return kExitBadInput;
            }
        }
    }
    if ((!o.shared.carrier.empty() || o.shared.founderPool > 0) && o.calibrate == 0 && !o.genome.nullWanted()) {
        std::cerr << "varnock detect: error: --carrier and --founder-pool choose how the calibration simulates the "
                     "family; give --calibrate N as well\n";
        return kExitBadInput;
    }
    try {
        if (o.shared.seed) checkSeedRange(*o.shared.seed, o.calibrate, "--calibrate " + std::to_string(o.calibrate));
        // A real family's detect is made to say where the locus is.
        o.detector = withDefaultDetector(o.detector, Detector::Shared);
        return runParsed(o, followUps, args);
    } catch (...) {
        const ErrorReport report = describeError(std::current_exception());
        std::cerr << "varnock: " << report.text << '\n';
        return report.status;
    }
}

}  // namespace varnock
