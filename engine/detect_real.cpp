/*
 * Runs the staged segment detection on loaded genotypes and calibrates its result by simulation.
 * detectStagesOnly detects on the caller's state, and detectStages adds the BED file. For
 * calibration, familyOf and calibrationSimulator build a StoreReplicateSimulator whose run() draws
 * founders from the panel, passes them down the pedigree, turns the relatives' alleles into
 * genotypes and detects on those. calibrate runs many such replicates, possibly on several
 * workers, and tallies them in replicate order; calibrationTable then prints the tallies beside
 * the real segments. Replicates share the simulator's recombination map, prepared panel and letter
 * counts, each built once on first use, while everything else in a replicate lives in its own
 * AnalysisState.
 */
#include "engine/detect_real.h"

#include <optional>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

#include "engine/worker_pool.h"
#include "engine/replicates.h"
#include "engine/shared_detector.h"
#include "engine/stage_chain.h"
#include "pipeline/bed.h"
#include "simulation/call_errors.h"
#include "simulation/crossovers.h"
#include "simulation/founders.h"
#include "simulation/simulation.h"
#include "state/errors.h"
#include "state/loaders.h"
#include "state/result_set.h"
#include "state/text_io.h"

namespace varnock {

// Detects first, then writes the segments left in `state` as a BED file. The clock here starts
// after detection, which has timed itself, so adding the two gives the whole time without counting
// any part twice.
CommandRecord detectStages(AnalysisState& state, const RunOptions& options, Observer& observer, int window) {
    CommandRecord command = detectStagesOnly(state, options, observer, window);
    const auto started = std::chrono::steady_clock::now();
    ResultSet files(options.outDir);
    files.output("the result file", options.output(kDetectBedFile));
    OutputFile& bed = files.open(options.output(kDetectBedFile));
    appendBedHeader(bed.buffer());
    appendStageBed(bed.buffer(), state, command.run);
    // Commit only once the header and every row are in the buffer. An exception thrown earlier
    // leaves this function before the commit.
    files.commit();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Added after the rows are written, so the run record handed to appendStageBed does not yet
    // hold this stage.
    command.run.stages.push_back({"report", seconds});
    command.seconds += seconds;
    return command;
}

// Leaves its results in two places: `state` keeps the segments, the window and the shared allele
// codes for later steps, while the returned record holds a copy of the segments with their longest
// length and the top ones by centimorgans.
CommandRecord detectStagesOnly(AnalysisState& state, const RunOptions& options, Observer& observer, int window) {
    const auto started = std::chrono::steady_clock::now();
    // Checked before anything in `state` is changed, so a window refused by an exception leaves
    // the loaded state as it was.
    checkRunWindow(window, state.snpCount());
    CommandRecord command;
    command.name = "detect";
    RunRecord& record = command.run;
    record.parameters.delta = static_cast<int>(state.runDelta);
    record.parameters.window = window;
    state.runWindow = window;
    const RunWindows windows = runWindows(window);
    state.diseasedRegionKnown = false;
    // Must come before the stage chain, which receives the genotypes' shared codes only through
    // `state`. Codes left from an earlier set of genotypes would not match the present ones.
    state.sharedAlleleCodes = computeSharedAlleleCodes(state.genotypedIndividuals, state.snpCount());

    StageClock clock(record);
    // Both detection passes get the same options here; a calibration replicate differs, giving its
    // first pass a prepared panel.
    runStageChain(state, windows, options.detection, options.detection, record, observer, &clock);

    command.segments = state.segments;
    command.longest = longestLength(state.segments);
    command.top = topByCentimorgans(state.segments, state.geneticPositions);
    command.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return command;
}

}  // namespace varnock

namespace varnock {

// Copies only what a replicate needs of the pedigree, not the genotypes. `founderPool` is how many
// individuals, counted from the start of the panel, the founders may be drawn from.
ReplicateFamily familyOf(const AnalysisState& loaded, int founderPool) {
    ReplicateFamily family;
    family.members = loaded.members;
    family.founderMembers = loaded.founderMembers;
    family.carrierMember = loaded.carrierMember;
    family.carriersDrawn = loaded.carriersDrawn;
    family.carrierSampler = loaded.carrierSampler;
    family.founderPool = founderPool;
    return family;
}

StoreReplicateSimulator::StoreReplicateSimulator(const AnalysisState& markers, ReplicateFamily family,
                                                 std::vector<Haplotype> fullPanel,
                                                 std::vector<GenotypeRecord> relatives, double delta, int window,
                                                 DetectionOptions options)
    : markers_(markers),
      family_(std::move(family)),
      panel_(std::move(fullPanel)),
      relatives_(std::move(relatives)),
      delta_(delta),
      windows_(runWindows(window)),
      options_(options) {
    // The panel holds two haplotypes per individual, at columns 2i and 2i + 1.
    const std::size_t individuals = panel_.size() / 2;
    // The pool must lie within the panel and be no smaller than the number of founders. With 200
    // haplotypes there are 100 individuals: a pool of 101 is refused, and so is a pool of 3 for a
    // family of 4 founders.
    if (family_.founderPool < 1 || static_cast<std::size_t>(family_.founderPool) > individuals ||
        family_.founderMembers.size() > static_cast<std::size_t>(family_.founderPool)) {
        throw Error("calibration draws " + std::to_string(family_.founderMembers.size()) + " founders from the first " +
                    std::to_string(family_.founderPool) + " of the panel's " + std::to_string(individuals) +
                    " individuals, which cannot be done");
    }
    for (auto& r : relatives_) {
        // Only the id and status of a relative are used; run() fills in simulated genotypes on its
        // own copy.
        r.genotypes.clear();
        const bool member = std::any_of(family_.members.begin(), family_.members.end(),
                                        [&](const PedigreeMember& m) { return m.id == r.id; });
        // run() looks each relative up by id and uses the resulting index, which relies on this
        // check.
        if (!member) throw Error("calibration: the genotyped relative " + quoted(r.id) + " is not in the pedigree");
    }
}

// One seed governs the whole replicate: without a meiosis seed, run() reseeds the generator after
// the founders are drawn.
CalibrationReplicate StoreReplicateSimulator::simulate(std::uint32_t seed, int position) {
    return run(seed, std::nullopt, position);
}

// Two seeds let the founders and the meioses vary apart: the same founder seed with another
// meiosis seed passes the same founders down differently. A non-null `kept` receives the
// replicate's whole state.
CalibrationReplicate StoreReplicateSimulator::simulateChromosome(std::uint32_t founderSeed, std::uint32_t meiosisSeed,
                                                                 int position, AnalysisState* kept) {
    return run(founderSeed, meiosisSeed, position, kept);
}

// The masks are indexed [relative][marker], relatives in the order given to the constructor, and a
// nonzero entry makes that call missing in every later replicate. Both dimensions are checked
// before the assignment, so a refused mask leaves the former one in place.
void StoreReplicateSimulator::maskCalls(std::vector<std::vector<char>> missing) {
    if (missing.size() != relatives_.size()) throw Error("maskCalls: one mask per genotyped relative expected");
    for (const auto& m : missing) {
        if (m.size() != markers_.snpCount()) throw Error("maskCalls: one entry per marker expected");
    }
    masked_ = std::move(missing);
}

void StoreReplicateSimulator::useSharedDetector(const SharedModel& model) { sharedModel_ = model; }

// Simulates one replicate and detects on it. `position` is the disease SNP, or negative for a
// chromosome without the disease. calibrate may call this from several threads at once, so the
// replicate works on a local state and the members it fills lazily are guarded by call_once.
CalibrationReplicate StoreReplicateSimulator::run(std::uint32_t founderSeed, std::optional<std::uint32_t> meiosisSeed,
                                                  int position, AnalysisState* kept) {
    const std::uint32_t seed = founderSeed;
    AnalysisState s;
    s.members = family_.members;
    s.founderMembers = family_.founderMembers;
    s.carrierMember = family_.carrierMember;
    s.carriersDrawn = family_.carriersDrawn;
    s.carrierSampler = family_.carrierSampler;
    // The real run's disease model: its replicates detect under the same
    // rules (who may be left unexplained, who vetoes).
    s.diseaseModel = markers_.diseaseModel;
    // Seeded as a compute run of a fresh process is: at start-up (the
    // founders' draw) and again when the run begins (the meioses), so a
    // replicate with a run's seed and position is that run.
    seedAndDrawFounders(s, seed, family_.founderPool);
    if (meiosisSeed) {
        s.random.seed(*meiosisSeed);
    } else {
        s.random.reseed();
    }
    // Only a run handed back needs the SNPs' names.
    if (kept) s.rsIds = markers_.rsIds;
    s.snpPositions = markers_.snpPositions;
    s.geneticPositions = markers_.geneticPositions;
    // The genetic map is the same for every replicate, so the first to arrive computes the
    // probabilities and draw limits while others wait; each then copies them into its own state.
    std::call_once(mapping_, [&] {
        recombination_ = recombinationProbabilities(s.geneticPositions);
        drawLimits_ = Random::drawLimits(recombination_);
    });
    s.recombinationProbabilities = recombination_;
    s.crossoverDrawLimits = drawLimits_;
    s.maleGeneticPositions = markers_.maleGeneticPositions;
    s.femaleGeneticPositions = markers_.femaleGeneticPositions;
    s.meiosisSettings = markers_.meiosisSettings;
    const std::size_t n = s.snpCount();
    const int snps = static_cast<int>(n);
    s.runPeopleCount = static_cast<int>(s.members.size());
    s.runDiseasePosition = position;
    s.runDelta = delta_;
    std::ostringstream quiet;
    s.console = &quiet;
    Observer silent;

    std::vector<std::size_t> genotyped;
    for (const auto& record : relatives_) {
        const auto member = std::find_if(s.members.begin(), s.members.end(),
                                         [&](const PedigreeMember& m) { return m.id == record.id; });
        // An index, not a pointer, because it also selects the member's entry in the labels and in
        // callChanges.
        genotyped.push_back(static_cast<std::size_t>(member - s.members.begin()));
    }
    // A chromosome without the disease whose run is not handed back needs
    // only the genotyped members' alleles: the family passes founder labels
    // down and those members' alleles are copied from the founders at the
    // end. Call errors pick their wrong letter among the whole family's, so
    // they take the full simulation.
    const auto founderColumn = [&](std::size_t column) -> const std::vector<char>& { return panel_[column].alleles; };
    std::optional<std::vector<std::array<LabelHaplotype, 2>>> labels;
    // Copying by label reads a founder's column at any SNP of the map, so every panel haplotype
    // must have exactly n alleles; otherwise the full simulation is taken.
    const bool panelFits = std::all_of(panel_.begin(), panel_.end(), [&](const Haplotype& h) { return h.alleles.size() == n; });
    if (position < 0 && !kept && !s.meiosisSettings.callErrors() && panelFits) labels = dropUnlinkedLabels(s, n);
    if (labels) {
        // A label names one founder haplotype: label / 2 is the founder's place in the draw and
        // label % 2 which of the two haplotypes. Label 5 is founder 2, second haplotype; if that
        // founder was drawn as panel individual 7, its alleles are column 2 * 7 + 1 = 15.
        const auto labelColumn = [&](int label) -> const std::vector<char>& {
            const auto j = static_cast<std::size_t>(label / 2);
            return founderColumn(2 * static_cast<std::size_t>(s.founderIndices.at(j)) + static_cast<std::size_t>(label % 2));
        };
        for (std::size_t g : genotyped) {
            if (g >= s.members.size()) continue;
            PedigreeMember& member = s.members[g];
            member.haplotype1.alleles.clear();
            member.haplotype2.alleles.clear();
            materialise((*labels)[g][0], labelColumn, member.haplotype1.alleles);
            materialise((*labels)[g][1], labelColumn, member.haplotype2.alleles);
        }
    } else {
        placeFounders(s, founderColumn);
        if (position >= 0) {
            simulateFamily(s, silent);
        } else {
            simulateUnlinked(s);
        }
    }
    // Keeps the order of relatives_, so the index r below fits the records, `genotyped` and the
    // masks alike.
    s.genotypedIndividuals = relatives_;
    // Genotyping errors and missing calls at the rates asked for, drawn as
    // a compute run with this seed draws them.
    drawCallErrors(s, genotyped, callErrorSeed(meiosisSeed ? *meiosisSeed : seed));
    for (std::size_t r = 0; r < genotyped.size(); ++r) {
        GenotypeRecord& record = s.genotypedIndividuals[r];
        const PedigreeMember* member = &s.members[genotyped[r]];
        record.genotypes.resize(n);
        const char* first = member->haplotype1.alleles.data();
        const char* second = member->haplotype2.alleles.data();
        Genotype* calls = record.genotypes.data();
        for (std::size_t i = 0; i < n; ++i) {
            // orderedGenotype without a branch: the letters as signed bytes.
            const auto a = static_cast<signed char>(first[i]), b = static_cast<signed char>(second[i]);
            // The smaller letter goes first, so a call does not depend on which parent gave which
            // allele: G with A and A with G both become A, G.
            calls[i] = {static_cast<char>(std::min(a, b)), static_cast<char>(std::max(a, b))};
        }
        // Call changes overwrite the true genotypes just written, so they have to follow the loop
        // above.
        if (!s.callChanges.empty()) {
            for (const CallChange& change : s.callChanges[genotyped[r]]) record.genotypes[change.snp] = change.shown;
        }
        // Applied after the call changes, so a masked marker is missing even where an error was
        // drawn for it.
        if (!masked_.empty()) {
            for (std::size_t i = 0; i < s.snpCount(); ++i) {
                if (masked_[r][i]) record.genotypes[i] = kMissingGenotype;
            }
        }
        // A status the pedigree leaves unknown, as the compute run reads it.
        if (s.carriersDrawn) record.statusKnown = member->affectionKnown;
    }
    shareReferencePanel(s, panel_);
    CalibrationReplicate out;
    // The two detectors report differently: the shared one fills out.shared and leaves
    // out.segments empty, while the stage chain fills out.stages and out.segments.
    if (sharedModel_) {
        std::call_once(counting_, [&] { counts_ = std::make_unique<PanelLetterCounts>(panel_, s.snpCount()); });
        out.detector = Detector::Shared;
        out.shared = detectSharedRegions(s, *sharedModel_, counts_.get());
    } else {
        s.sharedAlleleCodes = computeSharedAlleleCodes(s.genotypedIndividuals, s.snpCount());
        // Prepared once for all SNPs and this simulator's window, then read by every replicate's
        // first pass unless the options ask for the plain one.
        std::call_once(preparing_, [&] { prepared_ = std::make_unique<PreparedPanel>(panel_, 0, snps, windows_.window); });
        DetectionOptions firstPass = options_;
        if (!firstPass.plain) firstPass.prepared = prepared_.get();
        out.stages.parameters.window = windows_.window;
        runStageChain(s, windows_, firstPass, options_, out.stages, silent);
        out.segments = s.segments;
    }
    // Scored as the compute run scores: against the region its evaluation
    // leaves, one SNP inward at each end.
    out.trueStart = 0;
    // Start 0 with end -1 is an empty region, the answer for a chromosome without the disease.
    // With a disease and a diseased region of 100 to 200, the scored one is 101 to 199.
    out.trueEnd = -1;
    if (position >= 0) {
        out.trueStart = s.diseasedStart + 1;
        out.trueEnd = s.diseasedEnd - 1;
    }
    // Has to stay last, since moving `s` out leaves nothing to read from it; the segments in `out`
    // are a copy.
    if (kept) {
        s.chromosome = markers_.chromosome;
        *kept = std::move(s);
    }
    return out;
}

// Replicate k uses seed + k and position k, both fixed before any job starts, so its outcome does
// not depend on the number of workers or their order. A negative `position` asks for a random
// disease SNP per replicate, any other value is used for all.
Calibration calibrate(ReplicateSimulator& simulator, const std::vector<Segment>& real, int snpCount, int replicates,
                      int position, std::uint32_t seed, Observer& observer, int workers) {
    Calibration c;
    c.replicates = replicates;
    c.realLongest = longestLength(real);
    c.holdingLocus.assign(real.size(), 0);
    const auto count = static_cast<std::size_t>(std::max(replicates, 0));
    // The positions in replicate order, drawn before any replicate runs, so
    // the replicates may run in any order.
    std::mt19937 draw(seed);
    // The upper bound is held at 0 because the distribution needs a range that is not reversed, as
    // 0 to -1 would be for no SNPs.
    std::uniform_int_distribution<int> uniform(0, std::max(snpCount - 1, 0));
    for (std::size_t k = 0; k < count; ++k) c.positions.push_back(position >= 0 ? position : uniform(draw));

    handBackIdlePages();
    std::vector<CalibrationReplicate> outcomes(count);
    observer.progress("calibrating", 0, replicates);
    // Each job writes only its own slot of `outcomes`, which was sized beforehand, so the jobs
    // need no lock. The tallies wait until all have run.
    runJobs(
        count, workers,
        [&](std::size_t k) { outcomes[k] = simulator.simulate(seed + static_cast<std::uint32_t>(k), c.positions[k]); },
        [&](std::size_t k) { observer.progress("calibrating", static_cast<long>(k) + 1, replicates); });
    for (std::size_t k = 0; k < count; ++k) {
        const CalibrationReplicate& o = outcomes[k];
        c.detected.push_back(o.segments.empty() ? 0 : 1);
        c.detectedCount += o.segments.empty() ? 0 : 1;
        // The test for emptiness matters when the real data gave no segment: realLongest is then
        // 0, and a replicate that found nothing would otherwise count as at least as long.
        if (!o.segments.empty() && longestLength(o.segments) >= c.realLongest) ++c.atLeastAsLong;
        const Score score = scoreLongest(o.segments, o.trueStart, o.trueEnd);
        // Pushed for every replicate, even one without segments, so that precision, recall and
        // `detected` share the index k.
        c.precision.push_back(score.precision);
        c.recall.push_back(score.recall);
        for (std::size_t j = 0; j < real.size(); ++j) {
            // Segments are half-open: [10, 20) holds SNPs 10 to 19 but not 20. This compares the
            // replicate's disease SNP with the real segments, whatever the replicate itself
            // detected.
            if (real[j].start <= c.positions[k] && c.positions[k] < real[j].end) ++c.holdingLocus[j];
        }
    }
    observer.progress("calibrating", replicates, replicates);
    return c;
}

std::unique_ptr<StoreReplicateSimulator> calibrationSimulator(const AnalysisState& state, ReplicateFamily family,
                                                              std::vector<Haplotype> fullPanel, int window) {
    std::vector<GenotypeRecord> relatives;
    // The real genotypes are left out; only status and id go to the simulator.
    for (const auto& r : state.genotypedIndividuals) relatives.push_back(GenotypeRecord{{}, r.status, r.id});
    // Replicates side by side, each detecting on one thread: the simulation
    // and the stages around detection run on one anyway.
    DetectionOptions perReplicate;
    perReplicate.threads = 1;
    return std::make_unique<StoreReplicateSimulator>(state, std::move(family), std::move(fullPanel),
                                                     std::move(relatives), state.runDelta, window, perReplicate);
}

namespace {

double quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t i = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
    return values[i];
}

std::string fixed(double v, int digits = 3) { return fixedText(v, digits); }

/// A segment's length in SNPs, bp (first SNP - 1 to last, as its BED line)
/// and cM (first to last SNP); NA where the panel or the map does not reach.
struct Lengths {
    std::string snps, bp, cM;
};

Lengths lengthsOf(const AnalysisState& state, const Segment& s) {
    // Starts with NA for bp and cM, so each early return or skipped step below leaves a printable
    // answer.
    Lengths out{std::to_string(s.length()), "NA", "NA"};
    const long long first = s.start, last = static_cast<long long>(s.end) - 1;
    // Refuses an empty segment and one reaching outside the panel before any position is read.
    if (first < 0 || first > last || last >= static_cast<long long>(state.snpCount())) return out;
    const auto at = [](auto& v, long long i) { return v[static_cast<std::size_t>(i)]; };
    // Both end SNPs count: from position 1000 to 5000 is 4001 bp.
    out.bp = std::to_string(static_cast<long long>(at(state.snpPositions, last)) - at(state.snpPositions, first) + 1);
    // The genetic map may be shorter than the list of SNP positions; since first <= last, checking
    // the last index covers both.
    if (last < static_cast<long long>(state.geneticPositions.size())) {
        out.cM = fixed(at(state.geneticPositions, last) - at(state.geneticPositions, first), 4);
    }
    return out;
}

}  // namespace

// `real` must be the same list, in the same order, that calibrate was given, because holdingLocus
// is read by its index.
std::string calibrationTable(const Calibration& c, const std::vector<Segment>& real, const AnalysisState& state) {
    // Dividing by 1 when there are no replicates prints shares of 0.000 instead of dividing zero
    // by zero.
    const double n = c.replicates > 0 ? c.replicates : 1;
    std::string out = "calibration: " + std::to_string(c.replicates) + " simulated replicates\n";
    std::optional<Segment> longest;
    // Each visit overwrites the one before, so among several visited segments the last is
    // reported.
    forEachLongest(real, [&](const Segment& s) { longest = s; });
    if (longest) {
        const Lengths l = lengthsOf(state, *longest);
        out += "real longest segment: " + l.snps + " SNPs, " + l.bp + " bp, " + l.cM + " cM\n";
    } else {
        out += "real longest segment: 0 SNPs\n";
    }
    out += "replicates detecting any segment: " + std::to_string(c.detectedCount) + " (" +
           fixed(c.detectedCount / n) + ")\n";
    out += "replicates detecting a segment at least as long: " + std::to_string(c.atLeastAsLong) + " (" +
           fixed(c.atLeastAsLong / n) + ")\n";
    // Over the replicates that detected something: the others have no
    // precision or recall, and counting them as 0 would mix misses with
    // false finds.
    out += "measure (over the " + std::to_string(c.detectedCount) + " detecting)\tmean\tq10\tmedian\tq90\n";
    for (const auto& [name, all] : {std::pair{"precision", &c.precision}, std::pair{"recall", &c.recall}}) {
        std::vector<double> values;
        for (std::size_t k = 0; k < all->size(); ++k) {
            if (k < c.detected.size() && c.detected[k]) values.push_back((*all)[k]);
        }
        // Without a detecting replicate there is nothing to average, so the row says NA and the
        // division by the count is never reached.
        if (values.empty()) {
            out += std::string(name) + "\tNA\tNA\tNA\tNA\n";
            continue;
        }
        double sum = 0;
        for (double v : values) sum += v;
        out += std::string(name) + "\t" + fixed(sum / static_cast<double>(values.size())) + "\t" +
               fixed(quantile(values, 0.1)) + "\t" + fixed(quantile(values, 0.5)) + "\t" +
               fixed(quantile(values, 0.9)) + "\n";
    }
    out += "real segment\tlength_snps\tlength_bp\tlength_cM\treplicates whose disease SNP it holds\n";
    for (std::size_t j = 0; j < real.size(); ++j) {
        const Lengths l = lengthsOf(state, real[j]);
        out += "[" + std::to_string(real[j].start) + ", " + std::to_string(real[j].end) + ")\t" + l.snps + "\t" +
               l.bp + "\t" + l.cM + "\t" + std::to_string(c.holdingLocus[j]) + " (" + fixed(c.holdingLocus[j] / n) +
               ")\n";
    }
    return out;
}

}  // namespace varnock
