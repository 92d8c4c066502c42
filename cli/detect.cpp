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
#include "cli/terminal.h"
#include "cli/targets.h"
#include "options/model_options.h"
#include "cli/options.h"
#include "engine/detect_real.h"
#include "engine/errors.h"
#include "engine/plot.h"
#include "pipeline/pipeline.h"
#include "prepare/genetic_map.h"
#include "prepare/real_family.h"
#include "simulation/carriers.h"
#include "state/errors.h"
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
struct DetectOptions {
    SharedOptions shared;
    std::string vcf, reference, map, children, dropSamples;
    MeiosisOptions meiosis;  ///< of the calibration's simulated families
    int delta = ComputeParameters{}.delta;
    int calibrate = 0;
    std::optional<int> position;
    std::optional<std::string> window;  ///< "N" SNPs or "XcM"
    DiseaseModel model;

    const std::string& pedigree() const { return shared.pedigree; }
    std::string out() const { return shared.out.empty() ? "." : shared.out; }
};

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t comma = text.find(',', from);
        const std::string item = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (!item.empty()) out.push_back(item);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return out;
}

/// children.ped's individuals, each checked to be a pedigree member whose
/// status agrees with the pedigree; empty without --children.
std::vector<ChildEntry> checkedChildren(const DetectOptions& o, const PedigreeFile& pedigree) {
    if (o.children.empty()) return {};
    std::vector<MemberAffection> members;
    members.reserve(pedigree.entries.size());
    for (const PedigreeEntry& e : pedigree.entries) members.push_back({e.id, e.affection, e.affectionKnown});
    std::vector<ChildEntry> children = readChildEntries(o.children);
    matchChildEntries(children, o.children, members, pedigree.name);
    return children;
}

bool knownAffected(const GenotypeRecord& r) { return r.status == 0 && r.statusKnown; }

/// The genotyped relatives: with children.ped its individuals in its order,
/// each a pedigree member whose status agrees with the pedigree (the list's
/// statuses are the ones detection reads); else every VCF sample the
/// pedigree names, in VCF order. A status the pedigree leaves unknown (PLINK's
/// 0 or -9) stays unknown, as compute reads it: the relative need not share
/// the candidate haplotype and never rules one out.
std::vector<GenotypeRecord> genotypedRelatives(const DetectOptions& o, const PedigreeFile& pedigree,
                                               const std::vector<ChildEntry>& children,
                                               prepare::FamilyMarkers& markers, std::vector<std::string>& notes) {
    std::unordered_map<std::string_view, const PedigreeEntry*> byId;
    for (const PedigreeEntry& e : pedigree.entries) byId.emplace(e.id, &e);
    std::vector<std::pair<std::string, int>> chosen;
    if (!o.children.empty()) {
        for (const ChildEntry& child : children) chosen.emplace_back(child.id, child.status);
    } else {
        for (const std::string& sample : markers.samples) {
            const auto it = byId.find(sample);
            if (it == byId.end()) {
                notes.push_back("sample " + varnock::quoted(sample) + " of the VCF is not in the pedigree; left out");
                continue;
            }
            chosen.emplace_back(sample, it->second->affection);
        }
    }
    std::vector<GenotypeRecord> records;
    for (const auto& [id, status] : chosen) {
        const auto at = std::find(markers.samples.begin(), markers.samples.end(), id);
        if (at == markers.samples.end()) {
            throw Error(o.vcf + ": has no sample " + varnock::quoted(id) + " (listed in " + o.children +
                        "; expected every genotyped relative in the VCF)");
        }
        GenotypeRecord record;
        record.id = id;
        record.status = status;
        // Every chosen id is a pedigree member (checked for children.ped).
        const PedigreeEntry& entry = *byId.at(record.id);
        record.statusKnown = entry.affectionKnown;
        if (!record.statusKnown) {
            notes.push_back("relative " + varnock::quoted(id) + " has an unknown phenotype (" + pedigree.name +
                            " line " + std::to_string(entry.line) +
                            "); its status stays unknown: it need not share the haplotype and rules none out");
        }
        record.genotypes = std::move(markers.genotypes[static_cast<std::size_t>(at - markers.samples.begin())]);
        records.push_back(std::move(record));
    }
    if (std::none_of(records.begin(), records.end(), knownAffected)) {
        throw Error("no affected relative among the genotyped individuals (expected at least one with status 0 in " +
                    (o.children.empty() ? pedigree.name + ", of a sample in " + o.vcf : o.children) + ")");
    }
    return records;
}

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

/// Refuses an input file that cannot be read before anything is read, with
/// the option it came from: a missing map is then told at once, not after
/// minutes of reading the panel.
void checkInput(const char* option, const std::string& path) {
    if (path.empty()) return;
    struct stat info {};
    int error = 0;
    if (::stat(path.c_str(), &info) != 0) {
        error = errno;
    } else if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
    } else if (::access(path.c_str(), R_OK) != 0) {
        error = errno;
    }
    if (error != 0) throw Error(std::string(option) + " " + path + ": cannot open: " + std::strerror(error));
}

/// The name of a chromosome without a "chr" prefix, for comparing.
std::string bareChromosome(const std::string& name) {
    if (name.size() > 3 && (name.compare(0, 3, "chr") == 0 || name.compare(0, 3, "Chr") == 0 ||
                            name.compare(0, 3, "CHR") == 0)) {
        return name.substr(3);
    }
    return name;
}

int runParsed(const DetectOptions& o, const std::vector<Command>& followUps, const std::vector<std::string>& args) {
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
    if (o.calibrate > 0) {
        AnalysisState loaded;
        loaded.diseaseModel = o.model;
        loadPedigree(loaded, o.pedigree(), o.shared.carrier);
        if (loaded.carriersDrawn) prepareCarrierSampler(loaded);
        if (!o.shared.quiet) {
            for (const auto& warning : loaded.warnings) std::cerr << "varnock: warning: " << warning << '\n';
        }
        family.members = std::move(loaded.members);
        family.founderMembers = std::move(loaded.founderMembers);
        family.carrierMember = loaded.carrierMember;
        family.carriersDrawn = loaded.carriersDrawn;
        family.carrierSampler = loaded.carrierSampler;
    }
    std::error_code ec;
    std::filesystem::create_directories(o.out(), ec);
    if (ec) throw Error(o.out() + ": cannot create the results directory: " + ec.message());
    // One process writes results in a directory at a time (as the main
    // command): a detect beside a compute run would leave a mixed set.
    const ResultsLock lock(o.out(), "run again when it has ended");
    for (const std::string* target : {&o.shared.summary, &o.shared.plot}) {
        if (!target->empty() && *target != "-") OutputFile::check(*target);
    }
    {
        // The result files first, so that an option onto one is the one named.
        std::vector<NamedFile> targets;
        for (const char* name : {kDetectBedFile, kCalibrationFile, kCalibrationPictureFile}) {
            targets.push_back({"the result file", inDirectory(o.out(), name)});
        }
        for (const std::string& name : resultFiles(followUps)) {
            targets.push_back({"the result file", inDirectory(o.out(), name)});
        }
        targets.insert(targets.end(), {{"--summary", o.shared.summary}, {"--plot", o.shared.plot}});
        checkTargetsApart(targets, {{"--vcf", o.vcf},
                                    {"--reference", o.reference},
                                    {"--map", o.map},
                                    {"--pedigree", o.shared.pedigree},
                                    {"--children", o.children}});
    }

    prepare::ReferencePanel panel = prepare::readReferencePanelFile(o.reference);
    // Matched on the whole panel, whose individuals are also the founders'
    // pool of a calibration; the dropped samples go afterwards.
    prepare::FamilyMarkers markers = prepare::matchFamily(o.vcf, panel);
    // Matched by position and alleles alone, a family of another chromosome
    // would find chance matches: refused when the panel names its own.
    if (!panel.chromosome.empty() && !markers.chromosome.empty() &&
        bareChromosome(panel.chromosome) != bareChromosome(markers.chromosome)) {
        throw Error(o.vcf + ": the family's records are on chromosome " + markers.chromosome +
                    ", but the reference panel " + o.reference + " is of chromosome " + panel.chromosome +
                    " (expected the family's genotypes on the panel's chromosome)");
    }
    if (o.calibrate > 0) {
        family.founderPool = founderPool(family.founderMembers.size(), static_cast<int>(panel.columns.size() / 2),
                                         o.shared.founderPool, o.reference);
    }
    const std::vector<std::string> dropped = splitList(o.dropSamples);
    const int removed = prepare::dropPanelSamples(panel, dropped);
    if (panel.columns.empty()) throw Error(o.reference + ": no panel haplotype is left after --drop-samples");
    std::vector<Haplotype> fullPanel;
    if (o.calibrate > 0) fullPanel = markers.panel;
    {
        const std::set<std::string> keep(panel.columns.begin(), panel.columns.end());
        std::erase_if(markers.panel, [&](const Haplotype& h) { return !keep.count(h.name); });
    }
    panel = {};
    const std::size_t panelHaplotypes = markers.panel.size();
    if (markers.positions.empty()) {
        throw Error(o.vcf + ": no record matched a SNP of the reference panel " + o.reference +
                    " (expected the family's genotypes at the panel's positions)");
    }

    AnalysisState state;
    state.chromosome = markers.chromosome;
    state.rsIds = markers.rsIds;
    state.snpPositions = markers.positions;
    const prepare::PlacedMap placed =
        prepare::placeMap(o.map, prepare::MapLayout::Auto, markers.chromosome, markers.positions);
    if (placed.femaleCm.empty()) {
        state.geneticPositions = placed.cM;
    } else {
        state.geneticPositions = prepare::sexAveraged(placed);
        state.maleGeneticPositions = placed.cM;
        state.femaleGeneticPositions = placed.femaleCm;
    }
    state.meiosisSettings = meiosisSettings(o.meiosis);
    state.referencePanel = std::move(markers.panel);
    std::vector<std::string> notes;
    state.genotypedIndividuals = genotypedRelatives(o, pedigree, children, markers, notes);
    // Missing calls of the relatives detection reads, not of every sample
    // of the file.
    markers.missingCalls = 0;
    for (const auto& record : state.genotypedIndividuals) {
        for (const Genotype& g : record.genotypes) markers.missingCalls += g.first == prepare::kMissingAllele ? 1 : 0;
    }
    if (!o.shared.quiet) {
        std::cerr << "varnock: " << prepare::describe(markers) << '\n';
        std::cerr << "varnock: reference panel: " << panelHaplotypes << " haplotypes (" << removed
                  << " removed by --drop-samples)\n";
        for (const auto& note : notes) std::cerr << "varnock: note: " << note << '\n';
        const auto& relatives = state.genotypedIndividuals;
        const auto affected = std::count_if(relatives.begin(), relatives.end(), knownAffected);
        const auto unknown = std::count_if(relatives.begin(), relatives.end(),
                                           [](const GenotypeRecord& r) { return !r.statusKnown; });
        std::cerr << "varnock: genotyped relatives: " << relatives.size() << " (" << affected << " affected, "
                  << relatives.size() - static_cast<std::size_t>(affected + unknown) << " unaffected"
                  << (unknown > 0 ? ", " + std::to_string(unknown) + " unknown" : std::string()) << "), "
                  << (o.children.empty() ? "the VCF's samples the pedigree names (--children chooses them)"
                                         : "those of " + o.children)
                  << '\n';
    }
    state.runDelta = o.delta;
    state.diseaseModel = o.model;
    // Read under the model as compute reads a family: the summary names it.
    state.carriersDrawn = !o.model.classic() || std::any_of(pedigree.entries.begin(), pedigree.entries.end(),
                                                            [](const PedigreeEntry& e) { return !e.affectionKnown; });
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
    std::vector<CommandRecord> records;
    const int window = o.window ? parseRunWindow(state, *o.window) : kRunWindow;
    records.push_back(detectStages(state, options, observer, window));
    records.back().run.parameters.peopleCount = static_cast<int>(pedigree.entries.size());
    records.back().run.parameters.inputCount = static_cast<int>(state.genotypedIndividuals.size());
    observer.clear();
    if (records.back().run.detected.empty() && !o.shared.quiet) {
        // As compute says it, with the one cause a real family adds: its own
        // founders in the panel explain the unaffected relatives as well.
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
    std::optional<Calibration> calibration;
    std::optional<std::uint32_t> calibrationSeed;
    const std::vector<Segment> real = state.segments;
    if (o.calibrate > 0) {
        std::vector<GenotypeRecord> relatives;
        for (const auto& r : state.genotypedIndividuals) relatives.push_back(GenotypeRecord{{}, r.status, r.id});
        // Replicates side by side, each detecting on one thread: the
        // simulation and the stages around detection run on one anyway.
        DetectionOptions perReplicate = options.detection;
        perReplicate.threads = 1;
        StoreReplicateSimulator simulator(state, std::move(family), std::move(fullPanel), std::move(relatives),
                                          state.runDelta, window, perReplicate);
        const auto seed = static_cast<std::uint32_t>(o.shared.seed ? *o.shared.seed : std::time(nullptr));
        checkSeedRange(seed, o.calibrate, "--calibrate " + std::to_string(o.calibrate));
        calibrationSeed = seed;
        if (!o.shared.quiet) std::cerr << "varnock: calibration seed " << seed << " (repeat with --seed " << seed << ")\n";
        calibration = calibrate(simulator, real, static_cast<int>(state.snpCount()), o.calibrate,
                                o.position ? *o.position : -1, seed, observer, options.detection.threadCount());
        observer.clear();
        const std::string table = calibrationTable(*calibration, real, state);
        OutputFile file(options.output(kCalibrationFile));
        file.write(table);
        file.commit();
        if (!o.shared.quiet) std::cerr << table;
        OutputFile picture(options.output(kCalibrationPictureFile));
        picture.write(calibrationSvg(*calibration, real));
        picture.commit();
    }
    for (const Command& f : followUps) {
        records.push_back(runFollowUp(f, state, options, observer));
        observer.clear();
    }
    if (!o.shared.plot.empty()) writeTarget(o.shared.plot, renderPlot(state, records));
    if (!o.shared.summary.empty()) {
        const std::string text = realFamilySummaryJson(
            state, calibrationSeed, records, withCommand(args),
            detectMembers(state, o, pedigree.name, markers, dropped),
            calibration ? calibrationMember(*calibration) : std::string());
        writeTarget(o.shared.summary, text);
    }
    return kExitSuccess;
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
    app.get_option("--pedigree")->required();
    app.add_option("--vcf", o.vcf, "the genotyped relatives (VCF/BCF, phased or not)")->required();
    app.add_option("--reference", o.reference,
                   "the reference haplotype panel: the HapMap phased layout, or a phased VCF/BCF")
        ->required();
    app.add_option("--drop-samples", o.dropSamples,
                   "A,B,...: panel individuals to remove (the family's own founders, if they are in the panel)");
    app.add_option("--map", o.map, "genetic map (any layout varnock prepare reads)")->required();
    app.add_option("--children", o.children,
                   "children.ped: the genotyped relatives by id and their statuses (0 affected), which must agree "
                   "with the pedigree; without it every VCF sample the pedigree names");
    deltaOption(app.add_option("--delta", o.delta, "tolerance in percent of a window, 0 to 100 (default 10)"));
    addWindowOption(app, o.window);
    addDiseaseModelOptions(app, o.model);
    decimal(app.add_option("--calibrate", o.calibrate,
                           "simulate N replicates of the same pedigree, markers and panel and report how much the "
                           "result is worth (calibration.txt in --out; --seed seeds it, --carrier and "
                           "--founder-pool choose how the family is simulated)"))
        ->check(CLI::Range(0, 100000));
    decimal(app.add_option("--position", o.position,
                           "the calibration's disease position, a marker index (default: uniform over the markers)"));
    addMeiosisOptions(app, o.meiosis, false);
    app.footer("Follow-up commands, run in order on the result:\n" + followUpUsage() +
               "Options of varnock detect may stand before or after any follow-up command.");

    std::vector<Command> followUps;
    if (int code = parseChain(app, args, {"merge", "extend", "gap-match"}, "varnock detect ... ", followUps);
        code >= 0) {
        return code;
    }
    if ((!o.shared.carrier.empty() || o.shared.founderPool > 0) && o.calibrate == 0) {
        std::cerr << "varnock detect: error: --carrier and --founder-pool choose how the calibration simulates the "
                     "family; give --calibrate N as well\n";
        return kExitBadInput;
    }
    try {
        if (o.shared.seed) checkSeedRange(*o.shared.seed, o.calibrate, "--calibrate " + std::to_string(o.calibrate));
        return runParsed(o, followUps, args);
    } catch (...) {
        const ErrorReport report = describeError(std::current_exception());
        std::cerr << "varnock: " << report.text << '\n';
        return report.status;
    }
}

}  // namespace varnock
