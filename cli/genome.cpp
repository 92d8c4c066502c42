#include "cli/genome.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>

#include "cli/summary.h"
#include "state/result_set.h"
#include "cli/terminal.h"
#include "picture/evidence_picture.h"
#include "picture/genome_picture.h"
#include "picture/svg_text.h"
#include "picture/report.h"
#include "engine/evidence.h"
#include "engine/replicates.h"
#include "engine/shared_detector.h"
#include "export/family_vcf.h"
#include "engine/stage_chain.h"
#include "pipeline/bed.h"
#include "pipeline/pipeline.h"
#include "state/errors.h"
#include "state/fingerprint.h"
#include "state/loaders.h"
#include "state/pedigree_file.h"
#include "state/results_lock.h"
#include "state/text_io.h"
#include "state/version.h"

namespace varnock {

namespace {

// Numbers as the genome pictures print them.
std::string fixed(double v, int digits) { return fixedText(v, digits); }
std::string general(double v) { return generalText(v); }

bool parseWholeNumber(const std::string& text, long long& value) {
    if (text.empty() || text.size() > 18) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

}  // namespace

std::pair<long long, long long> GenomeSettings::nullRange() const {
    if (null) return {0, *null};
    const auto colon = nullSeeds.find(':');
    long long first = 0, last = 0;
    if (colon == std::string::npos || !parseWholeNumber(nullSeeds.substr(0, colon), first) ||
        !parseWholeNumber(nullSeeds.substr(colon + 1), last) || first >= last) {
        throw Error("--null-seeds " + varnock::quoted(nullSeeds) +
                    ": expected A:B, the null genomes A to B-1 (A < B, e.g. 0:1000 and 1000:2000 for two slices)");
    }
    // As --null: a slice is held in memory, a row per genome.
    if (last - first > kMaxNullGenomes) {
        throw Error("--null-seeds " + varnock::quoted(nullSeeds) + ": at most " + std::to_string(kMaxNullGenomes) +
                    " null genomes in one slice (as --null takes), got " + std::to_string(last - first));
    }
    return {first, last};
}

void addGenomeOptions(CLI::App& app, GenomeSettings& settings, bool withPick) {
    app.add_option("--genome", settings.dir,
                   "a genome directory: one subdirectory per chromosome (each with its chromosome.txt and data "
                   "files, as varnock prepare --genome writes them) and the family's pedigree.ped and children.ped "
                   "at the top; the run covers every chromosome");
    if (withPick) {
        app.add_option("--chrom", settings.pick, "with --genome: the chromosomes to scan, A,B,... (default: all)");
    }
    decimal(app.add_option("--null", settings.null,
                           "with --genome: gene-drop the pedigree N times with no disease allele, detect each "
                           "null genome as the real one, and give every region a genome-wide p-value (null.tsv, "
                           "thresholds.tsv, evidence.bedGraph, evidence.svg; from 10000 genomes a fitted tail gives "
                           "p-values below 1/N)"))
        ->check(CLI::Range(1LL, kMaxNullGenomes));
    app.add_option("--null-seeds", settings.nullSeeds,
                   "with --genome: run null genomes A to B-1 only and write them to null.tsv, a slice for "
                   "varnock combine-null (the same --seed in every slice)");
}

int checkGenomeSettings(const GenomeSettings& settings, const char* program) {
    auto refuse = [&](const std::string& text) {
        std::cerr << program << ": error: " << text << '\n';
        return kExitBadInput;
    };
    if (!settings.any() && (settings.nullWanted())) {
        return refuse(std::string(settings.null ? "--null" : "--null-seeds") +
                      " gene-drops a whole genome; give --genome DIR as well");
    }
    if (settings.null && !settings.nullSeeds.empty()) {
        return refuse("--null N runs a whole null and --null-seeds A:B one slice of one; give one of them");
    }
    if (!settings.nullSeeds.empty()) {
        try {
            (void)settings.nullRange();
        } catch (const Error& e) {
            return refuse(e.what());
        }
    }
    return -1;
}

void declareGenomeResults(ResultSet& set, const std::string& out, bool withNull, bool slice) {
    for (const char* name : {kRegionsFile, kRegionsBedFile, kGenomePictureFile, kLengthsTrackFile}) {
        set.output("the result file", inDirectory(out, name));
    }
    if (withNull) {
        set.output("the result file", inDirectory(out, kNullFile));
    } else {
        set.stale(inDirectory(out, kNullFile));
    }
    // The evidence needs p-values: a whole null's.
    for (const char* name : {kThresholdsFile, kEvidenceTrackFile, kEvidencePictureFile}) {
        if (withNull && !slice) {
            set.output("the result file", inDirectory(out, name));
        } else {
            set.stale(inDirectory(out, name));
        }
    }
}

void checkNullChromosomeNames(const std::vector<GenomeChromosome>& chromosomes) {
    for (const GenomeChromosome& chromosome : chromosomes) {
        if (chromosome.name.find(',') != std::string::npos) {
            throw InputError(inDirectory(chromosome.dir, kChromosomeFile), 1,
                             "the chromosome name " + varnock::quoted(chromosome.name) +
                                 " holds a comma, which null.tsv lists chromosomes by (expected a name such as chr2)");
        }
    }
}

void declareGenomeInputs(ResultSet& set, const std::vector<GenomeChromosome>& chromosomes,
                         const std::string& pedigree, const std::string& children) {
    set.input("the pedigree", pedigree);
    if (!children.empty()) set.input(kChildrenFile, plainOrGzipped(children));
    for (const GenomeChromosome& chromosome : chromosomes) {
        for (const char* name : {kPanelHaplotypeFile, kReferencePanelFile, kGeneticMapFile, kMaleMapFile,
                                 kFemaleMapFile, kChromosomeFile}) {
            set.input("chromosome " + chromosome.name + "'s " + name,
                      plainOrGzipped(inDirectory(chromosome.dir, name)));
        }
    }
}

std::vector<std::pair<std::string, std::string>> nullSettings(const NullProvenance& made) {
    // Slices join only slices of the same detector (and, for the shared
    // one, the same error model): the lengths of their regions are not one
    // statistic. The window scan's header stays as it always was.
    const bool shared = made.detector == Detector::Shared;
    std::vector<std::pair<std::string, std::string>> settings{{"detector", detectorName(made.detector)}};
    if (shared) {
        std::string rate;
        appendShortestReal(rate, made.detectErrorRate);
        settings.emplace_back("detect_error_rate", rate);
    }
    std::vector<std::pair<std::string, std::string>> rest{
            {"window", shared ? "none" : made.window},
            {"tolerance", shared ? "none" : std::to_string(made.tolerance)},
            {"models", made.models},
            {"pedigree", contentFingerprint(made.pedigree)},
            {"genotyped", contentFingerprint(made.genotyped)},
            {"maps", contentFingerprint(made.maps)},
            {"panel", contentFingerprint(made.panel)}};
    settings.insert(settings.end(), rest.begin(), rest.end());
    return settings;
}

void checkSharedGenomeOptions(Detector detector, bool window, bool delta, const char* command) {
    if (detector != Detector::Shared || (!window && !delta)) return;
    throw Error(std::string(window ? "--window" : "--delta") + " sets the window scan, which " + command +
                " --genome with the shared-region detector (the default there) does not run: it needs no window "
                "(expected no --window and no --delta, or --detector window for the window scan)");
}

std::string modelsLine(const DiseaseModel& model, const MeiosisSettings& meiosis, const std::string& carrier,
                       int founderPool) {
    auto number = [](double v) {
        char text[64];
        std::snprintf(text, sizeof text, "%.9g", v);
        return std::string(text);
    };
    return std::string("meiosis=") + (meiosis.model == CrossoverModel::Map ? "map" : "interval") +
           " interference=" + std::to_string(meiosis.interference) + " error_rate=" + number(meiosis.errorRate) +
           " missing_rate=" + number(meiosis.missingRate) + " penetrance=" + number(model.penetrance) +
           " phenocopy=" + number(model.phenocopy) + " max_missing_affected=" +
           std::to_string(model.maxMissingAffected) + " carrier=" + (carrier.empty() ? "default" : carrier) +
           " founder_pool=" + std::to_string(founderPool);
}

void chromosomeFiles(const std::vector<GenomeChromosome>& chromosomes, bool withPanel, std::vector<std::string>& maps,
                     std::vector<std::string>& panels) {
    for (const GenomeChromosome& chromosome : chromosomes) {
        for (const char* name : {kGeneticMapFile, kMaleMapFile, kFemaleMapFile}) {
            maps.push_back(plainOrGzipped(inDirectory(chromosome.dir, name)));
        }
        if (withPanel) panels.push_back(plainOrGzipped(inDirectory(chromosome.dir, kPanelHaplotypeFile)));
        panels.push_back(plainOrGzipped(inDirectory(chromosome.dir, kReferencePanelFile)));
    }
}

namespace {

/// The evidence along the genome: lengths.bedGraph always, and with a whole
/// null evidence.bedGraph and evidence.svg.
void writeEvidenceFiles(ResultSet& set, const std::string& out, const GenomeResults& results) {
    const NullSet* whole = results.null && !results.slice ? &*results.null : nullptr;
    std::vector<std::string> order;
    for (const ChromosomeExtent& e : results.extents) order.push_back(e.name);
    const std::string provenance =
        evidenceProvenance(results.detector, results.seed, results.null ? &*results.null : nullptr);
    set.write(inDirectory(out, kLengthsTrackFile), lengthsBedGraph(results.regions, order, provenance));
    if (!whole) return;
    set.write(inDirectory(out, kEvidenceTrackFile), evidenceBedGraph(results.regions, *whole, order, provenance));
    set.write(inDirectory(out, kEvidencePictureFile), evidenceSvg(results.extents, results.regions, *whole, provenance));
}

}  // namespace

void writeGenomeResults(ResultSet& set, const std::string& out, const GenomeResults& results) {
    const NullSet* whole = results.null && !results.slice ? &*results.null : nullptr;
    set.write(inDirectory(out, kRegionsFile), regionsTable(results.regions, whole, results.detector));
    OutputFile& bed = set.open(inDirectory(out, kRegionsBedFile));
    appendBedHeader(bed.buffer());
    bed.write(results.bed);
    set.write(inDirectory(out, kGenomePictureFile), genomeSvg(results.extents, results.regions, whole));
    if (results.null) set.write(inDirectory(out, kNullFile), nullTable(*results.null));
    if (whole) set.write(inDirectory(out, kThresholdsFile), thresholdsTable(*whole));
    writeEvidenceFiles(set, out, results);
}

void reportGenomeResults(const GenomeResults& results) {
    const NullSet* whole = results.null && !results.slice ? &*results.null : nullptr;
    std::cerr << "varnock: " << results.regions.size() << " shared region" << (results.regions.size() == 1 ? "" : "s")
              << " over " << results.extents.size() << " chromosome" << (results.extents.size() == 1 ? "" : "s")
              << (results.regions.empty() ? "" : ", longest first:") << '\n';
    const std::size_t shown = std::min<std::size_t>(results.regions.size(), 5);
    for (std::size_t i = 0; i < shown; ++i) {
        const GenomeRegion& r = results.regions[i];
        std::cerr << "  " << r.chromosome << ":" << r.startBp + 1 << "-" << r.endBp << "  " << fixed(r.lengthCm, 4)
                  << " cM, " << r.snps << " SNPs";
        if (r.shared) std::cerr << ", LOD " << lodText(r.lod) << ", " << r.sharers.size() << " sharing";
        if (whole) {
            const Evidence e = evidenceFor(r.lengthCm, *whole);
            std::cerr << ", genome-wide p = " << general(e.p) << " (95% " << general(e.low) << " to "
                      << general(e.high) << ")";
        }
        std::cerr << '\n';
    }
    if (results.regions.size() > shown) std::cerr << "  ... (every region in " << kRegionsFile << ")\n";
    if (whole) {
        for (double level : {0.05, 0.01}) {
            const Threshold t = thresholdFor(level, *whole);
            std::cerr << "varnock: genome-wide " << general(level * 100) << " % threshold: ";
            if (t.lengthCm) {
                std::cerr << "longer than " << fixed(*t.lengthCm, 4) << " cM (" << general(t.chancePerGenome)
                          << " chance regions that long per genome)";
            } else {
                std::cerr << "NA (" << whole->genomes.size() << " null genomes are too few for it)";
            }
            std::cerr << '\n';
        }
        const NullEvidence evidence(*whole);
        for (const auto& [name, t] :
             {std::pair{"significant", evidence.significant()}, {"suggestive", evidence.suggestive()}}) {
            std::cerr << "varnock: " << name << ": "
                      << (t.lengthCm ? "longer than " + fixed(*t.lengthCm, 4) + " cM (" + general(t.chancePerGenome) +
                                           " chance regions that long per genome)"
                                     : std::string("NA (too few null genomes or regions)"))
                      << '\n';
        }
    } else if (results.slice) {
        std::cerr << "varnock: null genomes " << results.null->genomes.front().genome << " to "
                  << results.null->genomes.back().genome << " written to " << kNullFile
                  << "; varnock combine-null joins the slices and gives the p-values\n";
    }
}

namespace {

/// How every row of the genome replicate table was made, after its earlier
/// columns.
constexpr const char* kGenomeProvenanceColumns =
    "detector\twindow\tdelta\tmeiosis\tinterference\terror_rate\tmissing_rate\tpenetrance\tphenocopy\t"
    "max_missing_affected\tversion";

std::string genomeProvenanceCells(const GenomeComputeRequest& request) {
    const MeiosisSettings& m = request.run.meiosis;
    const DiseaseModel& model = request.run.model;
    // The shared-region detector has no window or tolerance.
    const bool shared = request.detector == Detector::Shared;
    std::string cells = std::string(detectorName(request.detector)) + "\t" +
                        (shared ? "NA" : request.window.value_or(std::to_string(kRunWindow))) + "\t" +
                        (shared ? "NA" : std::to_string(request.delta.value_or(ComputeParameters{}.delta))) + "\t" +
                        crossoverModelName(m.model) + "\t" + std::to_string(m.interferenceInForce()) + "\t";
    for (double value : {m.errorRate, m.missingRate, model.penetrance, model.phenocopy}) {
        appendShortestReal(cells, value);
        cells += '\t';
    }
    return cells + std::to_string(model.maxMissingAffected) + "\t" + versionString();
}

}  // namespace

std::string genomeSummaryMembers(const GenomeResults& results) {
    const NullSet* whole = results.null && !results.slice ? &*results.null : nullptr;
    std::string out = "\"chromosomes\": [";
    for (std::size_t c = 0; c < results.extents.size(); ++c) {
        out += (c ? ", " : "") + jsonString(results.extents[c].name);
    }
    out += "],\n  \"regions\": [";
    for (std::size_t i = 0; i < results.regions.size(); ++i) {
        const GenomeRegion& r = results.regions[i];
        out += std::string(i ? ",\n    " : "\n    ") + "{\"chrom\": " + jsonString(r.chromosome) +
               ", \"start_bp\": " + std::to_string(r.startBp) + ", \"end_bp\": " + std::to_string(r.endBp) +
               ", \"start_cM\": " + fixed(r.startCm, 4) + ", \"end_cM\": " + fixed(r.endCm, 4) +
               ", \"length_cM\": " + fixed(r.lengthCm, 4) + ", \"snps\": " + std::to_string(r.snps) + ", \"p_value\": ";
        if (whole) {
            const Evidence e = evidenceFor(r.lengthCm, *whole);
            out += general(e.p) + ", \"p_low\": " + general(e.low) + ", \"p_high\": " + general(e.high);
        } else {
            out += "null";
        }
        if (r.shared) {
            out += ", \"lod\": " + lodText(r.lod) + ", \"affected_lod\": " + lodText(r.affectedLod) +
                   ", \"unaffected_lod\": " + lodText(r.unaffectedLod) + ", \"search_lod\": " +
                   lodText(r.searchLod) + ", \"sharers\": [";
            for (std::size_t k = 0; k < r.sharers.size(); ++k) out += (k ? ", " : "") + jsonString(r.sharers[k]);
            out += "]";
        }
        out += "}";
    }
    out += "]";
    if (results.null) {
        out += ",\n  \"null\": {\"seed\": " + std::to_string(results.null->seed) +
               ", \"genomes\": " + std::to_string(results.null->genomes.size()) +
               ", \"slice\": " + (results.slice ? "true" : "false");
        if (whole) {
            for (double level : {0.05, 0.01}) {
                const Threshold t = thresholdFor(level, *whole);
                out += std::string(", \"threshold_") + (level == 0.05 ? "5" : "1") +
                       "pc_cM\": " + (t.lengthCm ? fixed(*t.lengthCm, 4) : "null");
            }
        }
        out += "}";
    }
    return out;
}

// ---- The main command under --genome ------------------------------------------------

namespace {

/// The rank (1 = longest) of the region that holds the disease SNP, 0 when
/// none does.
int locusRank(const std::vector<GenomeRegion>& regions, int diseaseChromosome, int position) {
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const GenomeRegion& r = regions[i];
        if (r.chromosomeIndex == diseaseChromosome && r.segment.start <= position && position < r.segment.end) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

}  // namespace

namespace {

/// The panel individuals the founders were drawn from (in founder order,
/// null where the panel names none): one list when every chromosome's
/// panel names them alike, else an object of one list per chromosome.
std::string founderSamplesJson(const std::vector<std::vector<std::string>>& samples,
                               const std::vector<GenomeChromosome>& chromosomes) {
    auto list = [](const std::vector<std::string>& names) {
        std::string out = "[";
        for (std::size_t j = 0; j < names.size(); ++j) {
            out += (j ? ", " : "") + (names[j].empty() ? std::string("null") : jsonString(names[j]));
        }
        return out + "]";
    };
    if (samples.empty()) return "null";
    if (std::all_of(samples.begin(), samples.end(), [&](const auto& s) { return s == samples.front(); })) {
        return list(samples.front());
    }
    std::string out = "{";
    for (std::size_t c = 0; c < samples.size(); ++c) {
        out += (c ? ", " : "") + jsonString(chromosomes[c].name) + ": " + list(samples[c]);
    }
    return out + "}";
}

/// --report under --genome: the settings every genome-wide report states.
ReportInputs genomeReport(const GenomeComputeRequest& request, std::uint32_t seed,
                          const std::vector<GenomeChromosome>& chromosomes) {
    ReportInputs report;
    report.seed = seed;
    for (const std::string& word : request.args) report.command += (report.command.empty() ? "varnock " : " ") + word;
    std::string names;
    for (const GenomeChromosome& c : chromosomes) names += (names.empty() ? "" : ", ") + c.name;
    report.settings.emplace_back("genome", request.genome.dir + " (" + std::to_string(chromosomes.size()) +
                                               " chromosomes: " + names + ")");
    report.settings.emplace_back("disease chromosome",
                                 request.diseaseChrom ? *request.diseaseChrom : std::string("drawn over the markers"));
    if (request.position) report.settings.emplace_back("disease SNP (index)", std::to_string(*request.position));
    if (request.detector == Detector::Shared) {
        std::string rate;
        appendShortestReal(rate, request.detectErrorRate);
        report.settings.emplace_back("detector", "shared (detect error rate " + rate + ")");
    } else {
        report.settings.emplace_back("window", request.window.value_or(std::to_string(kRunWindow)) + " SNPs");
    }
    report.settings.emplace_back("null genomes", request.genome.null ? std::to_string(*request.genome.null)
                                                                     : std::string("none"));
    for (auto& setting : modelSettings(request.run.meiosis, request.run.model)) report.settings.push_back(std::move(setting));
    return report;
}

}  // namespace

int runGenomeCompute(const GenomeComputeRequest& request) {
    const SharedOptions& shared = request.shared;
    const bool sharedDetector = request.detector == Detector::Shared;
    checkSharedGenomeOptions(request.detector, request.window.has_value(), request.delta.has_value(), "compute");
    const std::vector<GenomeChromosome> chromosomes = listGenome(request.genome.dir, request.genome.pick);
    const auto seed = static_cast<std::uint32_t>(shared.seed ? *shared.seed : std::time(nullptr));
    std::cerr << "varnock: seed " << seed << " (repeat with --seed " << seed << ")\n";
    const std::string out = shared.out.empty() ? "." : shared.out;
    const bool replicates = request.replicates.has_value();
    const std::string pedigree = !shared.pedigree.empty() ? shared.pedigree
                                                          : inDirectory(request.genome.dir, kGenomePedigreeFile);
    const std::string children = inDirectory(request.genome.dir, kChildrenFile);
    std::optional<ResultsLock> lock;
    // Replicates write their table alone (wherever it goes: no directory is
    // locked for it); one genome writes its results into --out.
    if (!replicates) {
        std::error_code ec;
        std::filesystem::create_directories(out, ec);
        if (ec) throw Error(out + ": cannot create the results directory: " + ec.message());
        lock.emplace(out, "run again when it has ended, or give --wait to wait for it", waitingNote(request.wait));
        noteFinishedRenames(*lock, out);
    }
    if (request.genome.nullWanted()) checkNullChromosomeNames(chromosomes);
    ResultSet files(replicates ? std::string() : out);
    declareGenomeInputs(files, chromosomes, pedigree, children);
    files.output("--report", request.report);
    if (replicates) {
        files.output("--table", request.table);
    } else {
        declareGenomeResults(files, out, request.genome.nullWanted(), !request.genome.null.has_value());
        files.output("--summary", shared.summary);
        if (!request.exportVcf.empty()) declareExport(files, request.exportVcf);
    }
    files.check();
    // The disease chromosome: named (it may be one the scan leaves out: then
    // every scanned chromosome is unlinked, a family of the null), else drawn
    // with the disease SNP uniformly over the scanned markers.
    std::optional<int> diseaseChromosome;  // index among the scanned; none: not scanned
    bool diseaseNamed = false;
    if (request.diseaseChrom) {
        // Looked up in the whole genome once ("chr2" and "2" alike; refused,
        // naming the chromosomes there are, when it has none such).
        std::string name;
        try {
            name = listGenome(request.genome.dir, *request.diseaseChrom).front().name;
        } catch (const Error& e) {
            const std::string text = e.what();
            throw Error(text.starts_with("--chrom: ") ? "--disease-chrom: " + text.substr(9) : text);
        }
        for (std::size_t c = 0; c < chromosomes.size(); ++c) {
            if (chromosomes[c].name == name) diseaseChromosome = static_cast<int>(c);
        }
        diseaseNamed = true;
    }

    TerminalObserver terminal(shared.quiet);
    const int workers = request.run.detection.threadCount();
    // One chromosome's data and its simulator (which reads the data's store).
    struct Loaded {
        std::unique_ptr<ReplicateData> data;
        std::unique_ptr<StoreReplicateSimulator> simulator;
        /// The panel individuals the real genome's founders are drawn from
        /// on this chromosome (its panel's names), for the summary.
        std::vector<std::string> founderSamples;
    };
    const bool withSummary = !replicates && !shared.summary.empty();
    auto load = [&](std::size_t c) {
        if (!shared.quiet) {
            terminal.clear();
            std::cerr << "varnock: loading chromosome " << chromosomes[c].name << " (" << c + 1 << " of "
                      << chromosomes.size() << ") from " << chromosomes[c].dir << '\n';
        }
        RunOptions options = request.run;
        options.dataDir = chromosomes[c].dir;
        options.outDir = out;
        options.chromosome = chromosomes[c].name;
        options.pedigreeFile = pedigree;
        options.childrenFile = plainOrGzipped(children);
        Loaded one;
        one.data = std::make_unique<ReplicateData>();
        Observer silent;
        loadReplicateData(*one.data, options, seed, silent);
        AnalysisState& start = one.data->start;
        {
            // children.ped against the pedigree, as a compute run checks it
            // (the first chromosome refuses what is wrong); the list then
            // names the members as the pedigree names them.
            std::vector<MemberAffection> affections;
            for (const auto& m : start.members) affections.push_back({m.id, m.affection, m.affectionKnown, m.familyId});
            matchChildEntries(one.data->children, one.data->childrenName, affections,
                              start.pedigreeName.empty() ? pedigree : start.pedigreeName);
            // With nobody left to share, the window scan would call every
            // chromosome shared from end to end: refused, as one chromosome's
            // compute refuses it. (The shared-region detector needs two
            // affected sharers and finds nothing without them.)
            if (request.detector == Detector::Window) {
                checkSomeoneShares(start, one.data->children, one.data->childrenName);
            }
        }
        if (!shared.quiet) {
            for (const auto& warning : start.warnings) std::cerr << "varnock: warning: " << warning << '\n';
        }
        start.warnings.clear();
        // The window scan's window on this chromosome; the shared-region
        // detector has none.
        int window = kRunWindow;
        if (!sharedDetector) {
            try {
                window = request.window ? parseRunWindow(start, *request.window) : kRunWindow;
                checkRunWindow(window, start.snpCount(), request.window.value_or(""));
            } catch (const InputError&) {
                throw;
            } catch (const Error& e) {
                throw Error("chromosome " + chromosomes[c].name + " (" + chromosomes[c].dir + "): " + e.what());
            }
        }
        if (request.position && diseaseChromosome && *diseaseChromosome == static_cast<int>(c) &&
            (*request.position < 0 || static_cast<std::size_t>(*request.position) >= start.snpCount())) {
            throw Error("--position " + std::to_string(*request.position) + " is not a SNP index of chromosome " +
                        chromosomes[c].name + " (expected 0 to " + std::to_string(start.snpCount() - 1) + ")");
        }
        if (withSummary) {
            // Drawn as the genome's simulator draws them (one draw for every
            // chromosome), named from this chromosome's panel.
            AnalysisState drawn;
            prepareReplicate(drawn, *one.data, genomeFounderSeed(seed, -1), options);
            one.founderSamples = std::move(drawn.founderSamples);
        }
        ReplicateFamily family = familyOf(start, one.data->founderPool);
        DetectionOptions perGenome = options.detection;
        perGenome.threads = 1;
        const double delta = request.delta.value_or(ComputeParameters{}.delta);
        one.simulator = std::make_unique<StoreReplicateSimulator>(start, std::move(family),
                                                                  std::move(one.data->referencePanel),
                                                                  childRecords(one.data->children), delta, window, perGenome);
        if (sharedDetector) one.simulator->useSharedDetector(sharedModelOf(request.run.model, request.detectErrorRate));
        return one;
    };
    auto extentOf = [&](std::size_t c, const AnalysisState& markers) {
        const auto& g = markers.geneticPositions;
        return ChromosomeExtent{chromosomes[c].name, g.empty() ? 0.0 : g.front(), g.empty() ? 0.0 : g.back()};
    };
    if (request.position && !diseaseNamed) {
        throw Error("--position names a SNP of the disease chromosome; give --disease-chrom C as well");
    }

    // The disease's place in replicate r (seeded seed + r): as named, else
    // drawn uniformly over the scanned markers (`snps`: each chromosome's).
    auto diseaseOf = [&](std::uint32_t replicateSeed, const std::vector<std::size_t>& snps) -> std::pair<int, int> {
        if (diseaseNamed && !diseaseChromosome) return {-1, -1};
        std::mt19937_64 draw(replicateSeed);
        if (diseaseChromosome) {
            const auto c = static_cast<std::size_t>(*diseaseChromosome);
            if (request.position) return {*diseaseChromosome, *request.position};
            return {*diseaseChromosome,
                    static_cast<int>(std::uniform_int_distribution<std::size_t>(0, snps[c] - 1)(draw))};
        }
        std::size_t total = 0;
        for (std::size_t n : snps) total += n;
        std::size_t at = std::uniform_int_distribution<std::size_t>(0, total - 1)(draw);
        for (std::size_t c = 0; c < snps.size(); ++c) {
            if (at < snps[c]) return {static_cast<int>(c), static_cast<int>(at)};
            at -= snps[c];
        }
        return {-1, -1};
    };
    auto regionsOn = [&](std::size_t c, const StoreReplicateSimulator& simulator, const CalibrationReplicate& simulated,
                         std::string* bed) {
        const AnalysisState& markers = simulator.markers();
        if (bed && sharedDetector) appendSharedGenomeBed(*bed, markers, simulated.shared);
        if (bed && !sharedDetector) appendStageBed(*bed, markers, simulated.stages);
        return replicateRegions(simulator, chromosomes[c].name, static_cast<int>(c), simulated,
                                sharedDetector ? std::string() : stageTable(simulated.stages).back().name, true);
    };

    if (replicates) {
        // Every replicate genome drops the family through all chromosomes at
        // once: they are all held.
        GenomeSimulators genome;
        std::vector<Loaded> loaded;
        std::vector<std::size_t> snps;
        std::vector<ChromosomeExtent> extents;
        for (std::size_t c = 0; c < chromosomes.size(); ++c) {
            loaded.push_back(load(c));
            snps.push_back(loaded.back().data->start.snpCount());
            extents.push_back(extentOf(c, loaded.back().data->start));
            genome.names.push_back(chromosomes[c].name);
            genome.chromosomes.push_back(std::move(loaded.back().simulator));
        }
        std::optional<NullSet> null;
        if (request.genome.nullWanted()) {
            const auto [first, last] = request.genome.nullRange();
            null = runNull(genome, seed, first, last, workers, terminal);
            null->extents = extents;
            terminal.clear();
        }
        // One row per replicate genome: where the disease is, what was found,
        // the rank of the region holding the locus, and (with a whole null)
        // the longest region's genome-wide p-value.
        checkSeedRange(seed, *request.replicates, "--replicates " + std::to_string(*request.replicates));
        std::string text =
            "replicate\tseed\tdisease_chrom\tdisease_snp\tdisease_bp\tregions\tlongest_chrom\tlongest_cM\t"
            "locus_rank\tlocus_region_cM\tlongest_p_value\t" + std::string(kGenomeProvenanceColumns) + "\n";
        const std::string provenance = genomeProvenanceCells(request);
        const NullSet* whole = null && request.genome.null ? &*null : nullptr;
        for (int r = 0; r < *request.replicates; ++r) {
            const std::uint32_t replicateSeed = seed + static_cast<std::uint32_t>(r);
            const auto [dc, position] = diseaseOf(replicateSeed, snps);
            const auto simulated = simulateGenome(genome, replicateSeed, -1, dc, position);
            std::vector<GenomeRegion> regions;
            for (std::size_t c = 0; c < simulated.size(); ++c) {
                auto found = regionsOn(c, *genome.chromosomes[c], simulated[c], nullptr);
                regions.insert(regions.end(), found.begin(), found.end());
            }
            sortRegions(regions);
            const int rank = dc >= 0 ? locusRank(regions, dc, position) : 0;
            text += std::to_string(r) + "\t" + std::to_string(replicateSeed) + "\t" +
                    (dc >= 0 ? genome.names[static_cast<std::size_t>(dc)] : request.diseaseChrom.value_or("NA")) + "\t" +
                    (dc >= 0 ? std::to_string(position) : "NA") + "\t" +
                    (dc >= 0 ? std::to_string(genome.chromosomes[static_cast<std::size_t>(dc)]
                                                  ->markers()
                                                  .snpPositions[static_cast<std::size_t>(position)])
                             : "NA") +
                    "\t" + std::to_string(regions.size()) + "\t" +
                    (regions.empty() ? "NA\tNA" : regions.front().chromosome + "\t" + fixed(regions.front().lengthCm, 4)) +
                    "\t" + (rank > 0 ? std::to_string(rank) : "NA") + "\t" +
                    (rank > 0 ? fixed(regions[static_cast<std::size_t>(rank - 1)].lengthCm, 4) : "NA") + "\t" +
                    (whole && !regions.empty() ? general(evidenceFor(regions.front().lengthCm, *whole).p) : "NA") +
                    "\t" + provenance + "\n";
            terminal.progress("replicate genomes", r + 1, *request.replicates);
        }
        terminal.clear();
        if (!request.report.empty()) {
            // The replicates' table, and the null they were tested against.
            ReportInputs report = genomeReport(request, seed, chromosomes);
            report.settings.emplace_back("replicate genomes", std::to_string(*request.replicates));
            if (whole) report.null = *whole;
            report.replicateSummary = text;
            files.write(request.report, reportHtml(report));
        }
        files.write(request.table, text);
        files.commit();
        return kExitSuccess;
    }

    // One genome: each chromosome loaded, its real drop and its share of the
    // null run, and freed before the next is read. A disease drawn over the
    // whole genome needs every chromosome's SNP count first.
    std::vector<std::size_t> snps(chromosomes.size(), 0);
    // Every chromosome is looked at before any null genome runs when the
    // window scan's window must fit each (a window too large for one is
    // refused then, naming it, not after the null of the ones before it).
    const bool checkEvery = request.genome.nullWanted() && !sharedDetector;
    if (!diseaseNamed || checkEvery) {
        for (std::size_t c = 0; c < chromosomes.size(); ++c) snps[c] = load(c).data->start.snpCount();
    } else if (diseaseChromosome && !request.position) {
        const auto c = static_cast<std::size_t>(*diseaseChromosome);
        snps[c] = load(c).data->start.snpCount();
    }
    const auto [dc, position] = diseaseOf(seed, snps);
    if (!shared.quiet) {
        terminal.clear();
        if (dc >= 0) {
            std::cerr << "varnock: the disease allele on chromosome " << chromosomes[static_cast<std::size_t>(dc)].name
                      << " at SNP " << position << "; every other chromosome unlinked\n";
        } else {
            std::cerr << "varnock: the disease allele on chromosome " << request.diseaseChrom.value_or("?")
                      << ", which is not scanned: every scanned chromosome is unlinked\n";
        }
    }
    std::optional<NullBuilder> null;
    if (request.genome.nullWanted()) {
        const auto [first, last] = request.genome.nullRange();
        std::vector<std::string> names;
        for (const auto& chromosome : chromosomes) names.push_back(chromosome.name);
        null.emplace(seed, names, first, last);
        if (!shared.quiet) {
            terminal.clear();
            std::cerr << "varnock: null genomes " << first << " to " << last - 1 << " of seed " << seed << " on "
                      << workers << " thread" << (workers == 1 ? "" : "s") << ", chromosome by chromosome\n";
        }
    }
    GenomeResults results;
    results.detector = request.detector;
    results.seed = seed;
    CalibrationReplicate truth;
    std::vector<std::vector<std::string>> founderSamples;  // per chromosome
    const std::uint32_t founders = genomeFounderSeed(seed, -1);
    std::optional<FamilyVcfWriter> vcf;
    AnalysisState family;  // the simulated family of the last chromosome, for the FAM
    for (std::size_t c = 0; c < chromosomes.size(); ++c) {
        Loaded one = load(c);
        const bool disease = static_cast<int>(c) == dc;
        AnalysisState simulatedFamily;
        CalibrationReplicate simulated = one.simulator->simulateChromosome(
            founders, genomeMeiosisSeed(seed, -1, static_cast<int>(c)), disease ? position : -1,
            request.exportVcf.empty() ? nullptr : &simulatedFamily);
        if (!request.exportVcf.empty()) {
            if (!vcf) {
                std::vector<std::string> contigs;
                for (const auto& chromosome : chromosomes) contigs.push_back(chromosome.name);
                vcf.emplace(request.exportVcf, contigs, simulatedFamily, files);
            }
            vcf->append(simulatedFamily);
            family = std::move(simulatedFamily);
        }
        auto found = regionsOn(c, *one.simulator, simulated, &results.bed);
        results.regions.insert(results.regions.end(), found.begin(), found.end());
        results.extents.push_back(extentOf(c, one.data->start));
        founderSamples.push_back(std::move(one.founderSamples));
        if (disease) truth = std::move(simulated);
        if (null) {
            null->runChromosome(static_cast<int>(c), *one.simulator, workers, terminal);
            terminal.clear();
        }
    }
    sortRegions(results.regions);
    if (null) {
        results.null = null->finish();
        results.null->extents = results.extents;
        results.slice = !request.genome.null.has_value();
        NullProvenance made;
        made.detector = request.detector;
        made.detectErrorRate = request.detectErrorRate;
        made.window = request.window.value_or(std::to_string(kRunWindow));
        made.tolerance = request.delta.value_or(ComputeParameters{}.delta);
        made.models = modelsLine(request.run.model, request.run.meiosis, request.run.carrier, request.run.founderPool);
        made.pedigree = {pedigree};
        made.genotyped = {plainOrGzipped(children)};
        chromosomeFiles(chromosomes, true, made.maps, made.panel);
        results.null->settings = nullSettings(made);
    }
    writeGenomeResults(files, out, results);
    if (vcf) vcf->finish(family);
    if (!shared.quiet) reportGenomeResults(results);
    const int rank = dc >= 0 ? locusRank(results.regions, dc, position) : 0;
    if (!shared.quiet && dc >= 0) {
        std::cerr << "varnock: the true region is SNPs [" << truth.trueStart << ", " << truth.trueEnd << "]; "
                  << (rank > 0 ? "the region holding the locus ranks " + std::to_string(rank) + " of " +
                                     std::to_string(results.regions.size())
                               : std::string("no region holds the locus"))
                  << '\n';
    }
    if (!shared.summary.empty()) {
        // "version", as every other summary names it.
        std::string text = "{\n  \"version\": " + jsonString(versionString()) + ",\n  \"seed\": " +
                           std::to_string(seed) + ",\n  \"genome\": " + jsonString(request.genome.dir) +
                           runSettingsJson(request.detector, request.detectErrorRate,
                                           request.window.value_or(std::to_string(kRunWindow)),
                                           request.delta.value_or(ComputeParameters{}.delta), request.run.meiosis,
                                           request.run.model) +
                           ",\n  \"founder_samples\": " + founderSamplesJson(founderSamples, chromosomes) +
                           ",\n  \"command_line\": [";
        for (std::size_t i = 0; i < request.args.size(); ++i) text += (i ? ", " : "") + jsonString(request.args[i]);
        text += "],\n  \"disease\": {\"chrom\": " +
                (dc >= 0 ? jsonString(chromosomes[static_cast<std::size_t>(dc)].name)
                         : request.diseaseChrom ? jsonString(*request.diseaseChrom) : std::string("null")) +
                ", \"snp\": " + (dc >= 0 ? std::to_string(position) : "null") +
                ", \"scanned\": " + (dc >= 0 ? "true" : "false") +
                ", \"locus_rank\": " + (rank > 0 ? std::to_string(rank) : "null") + "},\n  " +
                genomeSummaryMembers(results) + "\n}\n";
        files.write(shared.summary, text);
    }
    if (!request.report.empty()) {
        ReportInputs report = genomeReport(request, seed, chromosomes);
        report.extents = results.extents;
        report.regions = results.regions;
        // A slice gives no p-values: its genomes are not a whole null.
        if (results.null && !results.slice) report.null = results.null;
        files.write(request.report, reportHtml(report));
    }
    files.commit();
    return kExitSuccess;
}

// ---- varnock combine-null ----------------------------------------------------------

int runCombineNull(const std::vector<std::string>& args) {
    std::string regionsPath, out = ".";
    std::vector<std::string> slices;
    CLI::App app{"varnock combine-null: join the slices of a null (null.tsv of runs with --null-seeds A:B, one "
                 "--seed) and give the real regions their genome-wide p-values, as one run with --null N would"};
    app.name("varnock combine-null");
    app.set_version_flag("--version", std::string("varnock ") + versionString());
    app.add_option("--regions", regionsPath, "the real family's regions.tsv (of any run on the same genome)")
        ->required();
    app.add_option("--out", out, "directory to write regions.tsv, null.tsv, thresholds.tsv, genome.svg and the evidence along "
                                 "the genome (evidence.bedGraph, lengths.bedGraph, evidence.svg) into");
    app.add_option("slices", slices, "the slices' null.tsv files, in any order")->required();
    bool quiet = false;
    app.add_flag("--quiet", quiet, "no report of the regions and thresholds on standard error");
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        return reportParseError(app, e);
    }
    try {
        auto readAll = [](const std::string& path) {
            std::ifstream in(path, std::ios::binary);
            if (!in) throw InputError(path, 0, "cannot open");
            std::ostringstream text;
            text << in.rdbuf();
            return text.str();
        };
        std::vector<std::string> texts;
        for (const auto& slice : slices) texts.push_back(readAll(slice));
        GenomeResults results;
        results.null = combineNull(texts, slices);
        results.extents = results.null->extents;
        results.regions = readRegionsTable(readAll(regionsPath), regionsPath, &results.detector);
        // The regions must be the statistic the null is of: one detector's.
        if (const Detector nullMade = nullDetector(*results.null); nullMade != results.detector) {
            throw InputError(regionsPath, 1,
                             std::string("these are regions of the ") + detectorName(results.detector) +
                                 " detector, but the null's slices are of the " + detectorName(nullMade) +
                                 " detector (expected the regions.tsv of a run with the slices' --detector)");
        }
        for (const GenomeRegion& r : results.regions) {
            if (std::none_of(results.extents.begin(), results.extents.end(),
                             [&](const ChromosomeExtent& e) { return e.name == r.chromosome; })) {
                throw Error(regionsPath + ": its region on chromosome " + r.chromosome +
                            " is on no chromosome of the null (expected regions and null of one genome)");
            }
        }
        std::error_code ec;
        std::filesystem::create_directories(out, ec);
        if (ec) throw Error(out + ": cannot create the results directory: " + ec.message());
        const ResultsLock lock(out, "run again when it has ended");
        noteFinishedRenames(lock, out);
        // regions.bed of the real run stays where it is: it is not rewritten.
        ResultSet files(out);
        files.input("--regions", regionsPath);
        for (const auto& slice : slices) files.input("a slice", slice);
        for (const char* name : {kRegionsFile, kNullFile, kThresholdsFile, kGenomePictureFile, kLengthsTrackFile,
                                 kEvidenceTrackFile, kEvidencePictureFile}) {
            files.output("the result file", inDirectory(out, name));
        }
        files.check();
        const NullSet& whole = *results.null;
        files.write(inDirectory(out, kRegionsFile), regionsTable(results.regions, &whole, results.detector));
        files.write(inDirectory(out, kNullFile), nullTable(whole));
        files.write(inDirectory(out, kThresholdsFile), thresholdsTable(whole));
        files.write(inDirectory(out, kGenomePictureFile), genomeSvg(results.extents, results.regions, &whole));
        writeEvidenceFiles(files, out, results);
        files.commit();
        if (!quiet) reportGenomeResults(results);
        return kExitSuccess;
    } catch (...) {
        const ErrorReport report = describeError(std::current_exception());
        std::cerr << "varnock combine-null: " << report.text << '\n';
        return report.status;
    }
}

}  // namespace varnock
