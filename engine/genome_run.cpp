#include "engine/genome_run.h"

#include <random>
#include <tuple>

#include "engine/replicates.h"
#include "engine/shared_detector.h"
#include "engine/stage_chain.h"
#include "pipeline/bed.h"
#include "pipeline/pipeline.h"
#include "state/errors.h"
#include "state/loaders.h"
#include "state/pedigree_file.h"
#include "state/text_io.h"
#include "state/version.h"

namespace varnock {

int locusRank(const std::vector<GenomeRegion>& regions, int diseaseChromosome, int position) {
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const GenomeRegion& r = regions[i];
        if (r.chromosomeIndex == diseaseChromosome && r.segment.start <= position && position < r.segment.end) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

int genomeWindow(const AnalysisState& markers, const GenomeChromosome& chromosome,
                 const std::optional<std::string>& window) {
    try {
        const int snps = window ? parseRunWindow(markers, *window) : kRunWindow;
        checkRunWindow(snps, markers.snpCount(), window.value_or(""));
        return snps;
    } catch (const InputError&) {
        throw;
    } catch (const Error& e) {
        throw Error("chromosome " + chromosome.name + " (" + chromosome.dir + "): " + e.what());
    }
}

GenomeResults scanGenome(GenomeSource& source, const GenomeScan& scan, GenomeObserver& observer) {
    GenomeResults results;
    results.detector = scan.detector;
    std::optional<NullBuilder> null;
    if (scan.null) {
        const auto [first, last] = *scan.null;
        null.emplace(scan.seed, scan.names, first, last, scan.placeNull);
        observer.nullStarting(first, last, scan.seed, scan.workers);
        if (scan.checkFirst) {
            for (std::size_t c = 0; c < scan.names.size(); ++c) source.check(c);
        }
    }
    for (std::size_t c = 0; c < scan.names.size(); ++c) {
        ScannedChromosome one = source.scan(c);
        results.regions.insert(results.regions.end(), one.regions.begin(), one.regions.end());
        results.bed += one.bed;
        results.extents.push_back(std::move(one.extent));
        if (null) {
            null->runChromosome(static_cast<int>(c), *one.simulator, scan.workers, observer);
            observer.stepDone();
        }
    }
    sortRegions(results.regions);
    if (null) {
        results.null = null->finish();
        results.null->extents = results.extents;
        results.slice = scan.slice;
    }
    return results;
}

ScannedChromosome RealChromosomeScan::scan(AnalysisState& state, const GenomeChromosome& chromosome,
                                           std::size_t index, ReplicateFamily family,
                                           std::vector<Haplotype> fullPanel, Observer& observer) {
    simulator_.reset();
    const bool shared = settings_.detector == Detector::Shared;
    RunOptions options;
    options.detection.threads = settings_.threads;
    options.outDir = settings_.outDir;
    const int window = shared ? kRunWindow : genomeWindow(state, chromosome, settings_.window);
    const int c = static_cast<int>(index);
    ScannedChromosome one;
    if (shared) {
        const std::vector<SharedRegion> regions = detectSharedRegions(state, settings_.sharedModel);
        one.regions = sharedGenomeRegions(state, chromosome.name, c, regions, &state.genotypedIndividuals);
        appendSharedGenomeBed(one.bed, state, regions);
    } else {
        const CommandRecord record = detectStagesOnly(state, options, observer, window);
        one.regions = regionsOf(state, chromosome.name, c, state.segments, stageTable(record.run).back().name);
        appendStageBed(one.bed, state, record.run);
    }
    const auto& g = state.geneticPositions;
    one.extent = {chromosome.name, g.empty() ? 0.0 : g.front(), g.empty() ? 0.0 : g.back()};
    // Detection is done: only the simulation's inputs stay.
    std::vector<Haplotype>().swap(state.referencePanel);
    if (!settings_.forNull) return one;
    std::vector<GenotypeRecord> relatives;
    std::vector<std::vector<char>> missing;
    for (const auto& r : state.genotypedIndividuals) {
        relatives.push_back(GenotypeRecord{{}, r.status, r.id});
        auto& mask = missing.emplace_back(r.genotypes.size(), 0);
        for (std::size_t i = 0; i < r.genotypes.size(); ++i) mask[i] = isMissing(r.genotypes[i]) ? 1 : 0;
    }
    DetectionOptions perGenome = options.detection;
    perGenome.threads = 1;
    simulator_ = std::make_unique<StoreReplicateSimulator>(state, std::move(family), std::move(fullPanel),
                                                           std::move(relatives), state.runDelta, window, perGenome);
    simulator_->maskCalls(std::move(missing));
    if (shared) simulator_->useSharedDetector(settings_.sharedModel);
    one.simulator = simulator_.get();
    return one;
}

namespace {

ChromosomeExtent extentOf(const GenomeChromosome& chromosome, const AnalysisState& markers) {
    const auto& g = markers.geneticPositions;
    return ChromosomeExtent{chromosome.name, g.empty() ? 0.0 : g.front(), g.empty() ? 0.0 : g.back()};
}

/// The genome run's disease chromosome, as its request names it: its index
/// among the scanned ones, or none when the scan leaves it out (then every
/// scanned chromosome is unlinked, a family of the null). Looked up in the
/// whole genome ("chr2" and "2" alike; refused, naming the chromosomes
/// there are, when it has none such).
std::optional<int> namedDiseaseChromosome(const GenomeRunRequest& request) {
    std::string name;
    try {
        name = listGenome(request.genomeDir, *request.diseaseChrom).front().name;
    } catch (const Error& e) {
        const std::string text = e.what();
        throw Error(text.starts_with("--chrom: ") ? "--disease-chrom: " + text.substr(9) : text);
    }
    std::optional<int> index;
    for (std::size_t c = 0; c < request.chromosomes.size(); ++c) {
        if (request.chromosomes[c].name == name) index = static_cast<int>(c);
    }
    return index;
}

/// One chromosome of the simulated family's genome: its data and the
/// simulator that reads the data's store.
struct LoadedChromosome {
    std::unique_ptr<ReplicateData> data;
    std::unique_ptr<StoreReplicateSimulator> simulator;
    /// The panel individuals the real genome's founders are drawn from on
    /// this chromosome (its panel's names), for the summary.
    std::vector<std::string> founderSamples;
};

/// The simulated family's genome: the request resolved (which chromosome
/// bears the disease) and each chromosome loaded on demand.
class SimulatedGenome {
public:
    SimulatedGenome(const GenomeRunRequest& request, GenomeObserver& observer)
        : request_(request), observer_(observer), shared_(request.detector == Detector::Shared) {
        if (request.diseaseChrom) {
            diseaseChromosome_ = namedDiseaseChromosome(request);
            diseaseNamed_ = true;
        }
        if (request.position && !diseaseNamed_) {
            throw Error("--position names a SNP of the disease chromosome; give --disease-chrom C as well");
        }
    }

    bool diseaseNamed() const { return diseaseNamed_; }
    const std::optional<int>& diseaseChromosome() const { return diseaseChromosome_; }

    LoadedChromosome load(std::size_t c, bool withFounderSamples) const;

    /// The disease's place in the genome seeded `seed`: as named, else drawn
    /// uniformly over the scanned markers (`snps`: each chromosome's).
    std::pair<int, int> diseaseOf(std::uint32_t seed, const std::vector<std::size_t>& snps) const;

    /// The regions a simulated chromosome left, and with `bed` its BED lines.
    std::vector<GenomeRegion> regionsOn(std::size_t c, const StoreReplicateSimulator& simulator,
                                        const CalibrationReplicate& simulated, std::string* bed) const {
        const AnalysisState& markers = simulator.markers();
        if (bed && shared_) appendSharedGenomeBed(*bed, markers, simulated.shared);
        if (bed && !shared_) appendStageBed(*bed, markers, simulated.stages);
        return replicateRegions(simulator, request_.chromosomes[c].name, static_cast<int>(c), simulated,
                                shared_ ? std::string() : stageTable(simulated.stages).back().name, true);
    }

private:
    const GenomeRunRequest& request_;
    GenomeObserver& observer_;
    bool shared_;
    std::optional<int> diseaseChromosome_;  // index among the scanned; none: not scanned
    bool diseaseNamed_ = false;
};

LoadedChromosome SimulatedGenome::load(std::size_t c, bool withFounderSamples) const {
    const GenomeChromosome& chromosome = request_.chromosomes[c];
    observer_.chromosomeLoading(chromosome, c, request_.chromosomes.size());
    RunOptions options = request_.run;
    options.dataDir = chromosome.dir;
    options.outDir = request_.outDir;
    options.chromosome = chromosome.name;
    options.pedigreeFile = request_.pedigree;
    options.childrenFile = request_.children;
    LoadedChromosome one;
    one.data = std::make_unique<ReplicateData>();
    Observer silent;
    loadReplicateData(*one.data, options, request_.seed, silent);
    AnalysisState& start = one.data->start;
    // children.ped against the pedigree, as a compute run checks it (the
    // first chromosome refuses what is wrong); the list then names the
    // members as the pedigree names them.
    matchChildEntries(one.data->children, one.data->childrenName, memberAffections(start.members),
                      start.pedigreeName.empty() ? request_.pedigree : start.pedigreeName);
    // With nobody left to share, the window scan would call every chromosome
    // shared from end to end: refused, as one chromosome's compute refuses
    // it. (The shared-region detector needs two affected sharers and finds
    // nothing without them.)
    if (!shared_) checkSomeoneShares(start, one.data->children, one.data->childrenName);
    for (const auto& warning : start.warnings) observer_.warning(warning);
    start.warnings.clear();
    // The window scan's window on this chromosome; the shared-region
    // detector has none.
    const int window = shared_ ? kRunWindow : genomeWindow(start, chromosome, request_.window);
    if (request_.position && diseaseChromosome_ && *diseaseChromosome_ == static_cast<int>(c) &&
        (*request_.position < 0 || static_cast<std::size_t>(*request_.position) >= start.snpCount())) {
        throw Error("--position " + std::to_string(*request_.position) + " is not a SNP index of chromosome " +
                    chromosome.name + " (expected 0 to " + std::to_string(start.snpCount() - 1) + ")");
    }
    if (withFounderSamples) {
        // Drawn as the genome's simulator draws them (one draw for every
        // chromosome), named from this chromosome's panel.
        AnalysisState drawn;
        prepareReplicate(drawn, *one.data, genomeFounderSeed(request_.seed, -1), options);
        one.founderSamples = std::move(drawn.founderSamples);
    }
    ReplicateFamily family = familyOf(start, one.data->founderPool);
    DetectionOptions perGenome = options.detection;
    perGenome.threads = 1;
    const double delta = request_.delta.value_or(ComputeParameters{}.delta);
    one.simulator = std::make_unique<StoreReplicateSimulator>(start, std::move(family),
                                                              std::move(one.data->referencePanel),
                                                              childRecords(one.data->children), delta, window, perGenome);
    if (shared_) one.simulator->useSharedDetector(sharedModelOf(request_.run.model, request_.detectErrorRate));
    return one;
}

std::pair<int, int> SimulatedGenome::diseaseOf(std::uint32_t seed, const std::vector<std::size_t>& snps) const {
    if (diseaseNamed_ && !diseaseChromosome_) return {-1, -1};
    std::mt19937_64 draw(seed);
    if (diseaseChromosome_) {
        const auto c = static_cast<std::size_t>(*diseaseChromosome_);
        if (request_.position) return {*diseaseChromosome_, *request_.position};
        return {*diseaseChromosome_, static_cast<int>(std::uniform_int_distribution<std::size_t>(0, snps[c] - 1)(draw))};
    }
    std::size_t total = 0;
    for (std::size_t n : snps) total += n;
    std::size_t at = std::uniform_int_distribution<std::size_t>(0, total - 1)(draw);
    for (std::size_t c = 0; c < snps.size(); ++c) {
        if (at < snps[c]) return {static_cast<int>(c), static_cast<int>(at)};
        at -= snps[c];
    }
    return {-1, -1};
}

/// The real genome of the simulated family as a scan's source: each
/// chromosome loaded, the family dropped through it (the disease allele on
/// its chromosome), detected, and kept until the next.
class SimulatedSource : public GenomeSource {
public:
    SimulatedSource(const SimulatedGenome& genome, const GenomeRunRequest& request, GenomeObserver& observer,
                    GenomeComputeResult& out)
        : genome_(genome), request_(request), observer_(observer), out_(out) {}

    ScannedChromosome scan(std::size_t c) override {
        // The chromosome before is freed before the next is read: one is
        // held at a time.
        current_ = LoadedChromosome{};
        current_ = genome_.load(c, request_.founderSamples);
        const bool disease = static_cast<int>(c) == out_.diseaseChromosome;
        AnalysisState family;
        CalibrationReplicate simulated = current_.simulator->simulateChromosome(
            genomeFounderSeed(request_.seed, -1), genomeMeiosisSeed(request_.seed, -1, static_cast<int>(c)),
            disease ? out_.diseaseSnp : -1, request_.handFamilies ? &family : nullptr);
        if (request_.handFamilies) observer_.familySimulated(c, family);
        ScannedChromosome one;
        one.regions = genome_.regionsOn(c, *current_.simulator, simulated, &one.bed);
        one.extent = extentOf(request_.chromosomes[c], current_.data->start);
        one.simulator = current_.simulator.get();
        out_.founderSamples.push_back(std::move(current_.founderSamples));
        if (disease) {
            out_.trueStart = simulated.trueStart;
            out_.trueEnd = simulated.trueEnd;
        }
        return one;
    }

private:
    const SimulatedGenome& genome_;
    const GenomeRunRequest& request_;
    GenomeObserver& observer_;
    GenomeComputeResult& out_;
    LoadedChromosome current_;
};

/// How every row of the genome replicate table was made, after its earlier
/// columns.
constexpr const char* kGenomeProvenanceColumns =
    "detector\twindow\tdelta\tmeiosis\tinterference\terror_rate\tmissing_rate\tpenetrance\tphenocopy\t"
    "max_missing_affected\tversion";

std::string genomeProvenanceCells(const GenomeRunRequest& request) {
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

/// One replicate genome's row of the table.
std::string replicateRow(const GenomeRunRequest& request, const GenomeSimulators& genome, int replicate,
                         std::uint32_t seed, std::pair<int, int> disease, const std::vector<GenomeRegion>& regions,
                         const NullSet* whole, const std::string& provenance) {
    const auto [dc, position] = disease;
    const int rank = dc >= 0 ? locusRank(regions, dc, position) : 0;
    const auto chromosome = static_cast<std::size_t>(dc);
    return std::to_string(replicate) + "\t" + std::to_string(seed) + "\t" +
           (dc >= 0 ? genome.names[chromosome] : request.diseaseChrom.value_or("NA")) + "\t" +
           (dc >= 0 ? std::to_string(position) : "NA") + "\t" +
           (dc >= 0 ? std::to_string(
                          genome.chromosomes[chromosome]->markers().snpPositions[static_cast<std::size_t>(position)])
                    : "NA") +
           "\t" + std::to_string(regions.size()) + "\t" +
           (regions.empty() ? "NA\tNA" : regions.front().chromosome + "\t" + fixedText(regions.front().lengthCm, 4)) +
           "\t" + (rank > 0 ? std::to_string(rank) : "NA") + "\t" +
           (rank > 0 ? fixedText(regions[static_cast<std::size_t>(rank - 1)].lengthCm, 4) : "NA") + "\t" +
           (whole && !regions.empty() ? generalText(evidenceFor(regions.front().lengthCm, *whole).p) : "NA") + "\t" +
           provenance + "\n";
}

}  // namespace

GenomeComputeResult computeGenome(const GenomeRunRequest& request, GenomeObserver& observer) {
    const SimulatedGenome genome(request, observer);
    const std::size_t count = request.chromosomes.size();
    // A disease drawn over the whole genome needs every chromosome's SNP
    // count first. Every chromosome is looked at before any null genome runs
    // when the window scan's window must fit each (a window too large for
    // one is refused then, naming it, not after the null of the ones before
    // it).
    std::vector<std::size_t> snps(count, 0);
    const bool checkEvery = request.null.has_value() && request.detector != Detector::Shared;
    if (!genome.diseaseNamed() || checkEvery) {
        for (std::size_t c = 0; c < count; ++c) snps[c] = genome.load(c, false).data->start.snpCount();
    } else if (genome.diseaseChromosome() && !request.position) {
        const auto c = static_cast<std::size_t>(*genome.diseaseChromosome());
        snps[c] = genome.load(c, false).data->start.snpCount();
    }
    GenomeComputeResult out;
    std::tie(out.diseaseChromosome, out.diseaseSnp) = genome.diseaseOf(request.seed, snps);
    observer.diseasePlaced(out.diseaseChromosome, out.diseaseSnp, request.diseaseChrom.value_or("?"));

    GenomeScan scan;
    for (const auto& chromosome : request.chromosomes) scan.names.push_back(chromosome.name);
    scan.detector = request.detector;
    scan.null = request.null;
    scan.slice = !request.wholeNull;
    scan.seed = request.seed;
    scan.placeNull = request.placeNull;
    scan.workers = request.run.detection.threadCount();
    SimulatedSource source(genome, request, observer, out);
    out.results = scanGenome(source, scan, observer);
    if (out.diseaseChromosome >= 0) out.locusRank = locusRank(out.results.regions, out.diseaseChromosome, out.diseaseSnp);
    return out;
}

GenomeReplicates computeGenomeReplicates(const GenomeRunRequest& request, int replicates, GenomeObserver& observer) {
    const SimulatedGenome loader(request, observer);
    // Every replicate genome drops the family through all chromosomes at
    // once: they are all held.
    std::vector<std::unique_ptr<ReplicateData>> data;  // what the simulators read
    GenomeSimulators genome;
    std::vector<std::size_t> snps;
    std::vector<ChromosomeExtent> extents;
    for (std::size_t c = 0; c < request.chromosomes.size(); ++c) {
        LoadedChromosome one = loader.load(c, false);
        snps.push_back(one.data->start.snpCount());
        extents.push_back(extentOf(request.chromosomes[c], one.data->start));
        genome.names.push_back(request.chromosomes[c].name);
        genome.chromosomes.push_back(std::move(one.simulator));
        data.push_back(std::move(one.data));
    }
    GenomeReplicates out;
    std::optional<NullSet> null;
    if (request.null) {
        null = runNull(genome, request.seed, request.null->first, request.null->second,
                       request.run.detection.threadCount(), observer);
        null->extents = extents;
        observer.stepDone();
    }
    out.table = "replicate\tseed\tdisease_chrom\tdisease_snp\tdisease_bp\tregions\tlongest_chrom\tlongest_cM\t"
                "locus_rank\tlocus_region_cM\tlongest_p_value\t" + std::string(kGenomeProvenanceColumns) + "\n";
    const std::string provenance = genomeProvenanceCells(request);
    const NullSet* whole = null && request.wholeNull ? &*null : nullptr;
    for (int r = 0; r < replicates; ++r) {
        const std::uint32_t seed = request.seed + static_cast<std::uint32_t>(r);
        const auto disease = loader.diseaseOf(seed, snps);
        const auto simulated = simulateGenome(genome, seed, -1, disease.first, disease.second);
        std::vector<GenomeRegion> regions;
        for (std::size_t c = 0; c < simulated.size(); ++c) {
            auto found = loader.regionsOn(c, *genome.chromosomes[c], simulated[c], nullptr);
            regions.insert(regions.end(), found.begin(), found.end());
        }
        sortRegions(regions);
        out.table += replicateRow(request, genome, r, seed, disease, regions, whole, provenance);
        observer.progress("replicate genomes", r + 1, replicates);
    }
    observer.stepDone();
    if (whole) out.null = std::move(null);
    return out;
}

}  // namespace varnock
