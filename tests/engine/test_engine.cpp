// The engine without any window: what each command reports to its observer
// and in which order, where it reads and writes its files, the truths it
// scores against, the label drop of a null genome, and the window rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "engine/engine.h"
#include "engine/errors.h"
#include "detection/threads.h"
#include "simulation/crossovers.h"
#include "simulation/descent.h"
#include "simulation/simulation.h"
#include "state/version.h"
#include "state/errors.h"
#include "state/loaders.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

/// Keeps every report as one line of text, in order.
class RecordingObserver : public Observer {
public:
    // Progress calls are counted rather than stored, so a test can compare this list exactly
    // without depending on how often a step reports its advance.
    std::vector<std::string> events;

    void runStarted() override { events.push_back("run started"); }
    // The caption is added in brackets only when there is one: "computation is beginning:" stays
    // bare, while a captioned note ends in " [varnock]". Expected strings must follow this form.
    void note(std::string_view text, std::string_view caption) override {
        events.push_back("note " + std::string(text) + (caption.empty() ? "" : " [" + std::string(caption) + "]"));
    }
    void repaint() override { events.push_back("repaint"); }
    // The check runs inside the callback, so a count beyond its total is recorded as a failure
    // under the step's own name while the command carries on.
    void progress(std::string_view what, long done, long total) override {
        ++progressReports;
        EXPECT_LE(done, total) << what;
    }
    void regionKnown(int start, int end) override {
        events.push_back("region " + std::to_string(start) + " " + std::to_string(end));
    }
    // Bounds are printed as they are stored, so {500, 1500} becomes "500-1500". An empty list
    // still leaves the bare word "segments", which keeps a report of nothing distinct from no
    // report.
    void segmentsChanged(const std::vector<Segment>& segments) override {
        std::string line = "segments";
        for (const auto& s : segments) line += " " + std::to_string(s.start) + "-" + std::to_string(s.end);
        events.push_back(line);
    }
    void scored(const Score& score) override {
        events.push_back("score " + std::to_string(score.precision) + " " + std::to_string(score.recall));
    }
    // The duration differs from run to run and is left out of the text. A negative one changes the
    // wording instead, so the exact comparison of events fails on it.
    void finished(double minutes) override { events.push_back(minutes >= 0 ? "finished" : "finished before it began"); }
    int progressReports = 0;
};

// Directory iteration has no specified order, so the names are sorted before anything is compared
// with them. Subdirectories are listed too, which lets a test check the working directory for
// stray entries.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/// The golden dataset in data/, results into out/, the working directory
/// empty beside them: nothing may depend on where the process stands.
class EngineRun : public ::testing::Test {
protected:
    void SetUp() override {
        test::copyGoldenData(dir);
        fs::create_directory("data");
        fs::create_directory("out");
        // The two new directories are not regular files and stay where they are; everything the
        // golden copy put here moves into data/.
        for (const auto& entry : fs::directory_iterator(".")) {
            if (entry.is_regular_file()) fs::rename(entry.path(), "data" / entry.path().filename());
        }
        // Taken before the engine has run at all. Tests compare data/ with this list afterwards to
        // show that no command adds or removes a file there.
        inputs = filesIn("data");

        // An absolute data directory and a relative output directory are used together, so both
        // forms of path are exercised by each test of this fixture.
        options.dataDir = dir.path() + "/data";
        options.outDir = "out";  // relative names are fine too
        options.detection.threads = 2;
        state.console = &console;
        // The seed has to be set before start-up, because start-up already draws the founders'
        // indices from this generator.
        state.random.setFixedSeed(9u);
        startUp(state, options, observer);
        // The locus sits in the middle of the 2400 SNPs. It is set after start-up, and the events
        // are then cleared so that a test sees only what its own commands report.
        state.computeParameters.diseasePosition = 1200;
        observer.events.clear();
    }

    TempDir dir;
    std::vector<std::string> inputs;
    AnalysisState state;
    RunOptions options;
    RecordingObserver observer;
    std::ostringstream console;
};

// A second state goes through the same start-up with the same seed as the fixture's, so the two
// can be compared without fixed numbers for the founders drawn.
TEST_F(EngineRun, StartUpReadsTheDataDirectory) {
    AnalysisState fresh;
    RecordingObserver seen;
    fresh.random.setFixedSeed(9u);
    startUp(fresh, options, seen);
    EXPECT_EQ(seen.events, std::vector<std::string>{"note Reading data from file, please wait for a while... [varnock]"});
    EXPECT_EQ(fresh.members.size(), 50u);
    EXPECT_EQ(fresh.snpCount(), 2400u);
    EXPECT_EQ(fresh.founderIndices, state.founderIndices);  // the seed decides the draw
}

TEST_F(EngineRun, ComputeReportsItsStepsInOrderAndWritesOnlyIntoTheOutputDirectory) {
    const CommandRecord record = compute(state, options, observer);
    const RunRecord& run = record.run;
    // The expected events and lengths below are written for this one segment, so the test stops
    // here if detection gives another.
    ASSERT_EQ(state.segments, (std::vector<Segment>{{500, 1500}}));

    // Data, not texts: the front ends word them.
    const std::string score = "score " + std::to_string(run.score.precision) + " " + std::to_string(run.score.recall);
    // The whole list is compared, so an extra, missing or swapped report fails. The region event
    // carries the bounds of the run record, from before the evaluation moves them.
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{"run started", "repaint", "note computation is beginning:",
                                        "region " + std::to_string(run.diseasedStart) + " " +
                                            std::to_string(run.diseasedEnd),
                                        "segments 500-1500", score, "finished", "repaint"}));
    EXPECT_GT(observer.progressReports, 40);  // one per simulated member and more

    EXPECT_EQ(record.name, "compute");
    EXPECT_EQ(run.seed, 9u);
    EXPECT_EQ(record.segments, state.segments);
    // The length is end minus start of the half-open segment: 1500 - 500 = 1000.
    EXPECT_EQ(record.longest, 1000);
    EXPECT_EQ(record.diseasedStart, run.diseasedStart + 1);  // the evaluation moves the bounds inward
    std::vector<std::string> stages;
    for (const auto& stage : run.stages) stages.push_back(stage.name);
    EXPECT_EQ(stages, (std::vector<std::string>{"simulation", "write", "read", "detection", "extension", "report"}));

    // Together the three listings cover each place a run could write to: data/ is unchanged, out/
    // holds exactly the six results, and the working directory holds nothing but the two
    // directories.
    EXPECT_EQ(filesIn("data"), inputs);
    EXPECT_EQ(filesIn("out"), (std::vector<std::string>{"disease_haplotype.bed", "diseased_region.bed", "genotype.txt",
                                                        "linked_region_10f.bed", "linked_region_10f.txt",
                                                        "test_of_meiosis.txt"}));
    EXPECT_EQ(filesIn("."), (std::vector<std::string>{"data", "out"}));
}

TEST_F(EngineRun, FollowUpCommandsReportAndRecordWhatTheyChanged) {
    compute(state, options, observer);
    observer.events.clear();

    // The follow-up commands work on the segments and bounds that compute left in the state, so
    // compute must come first. The region reported here is the state's, not the one in the run
    // record.
    const CommandRecord merge = mergeCloseSegments(state, options, observer);
    EXPECT_FALSE(merge.changed);  // one segment: nothing to join
    EXPECT_EQ(observer.events, (std::vector<std::string>{
                                   "region " + std::to_string(state.diseasedStart) + " " +
                                       std::to_string(state.diseasedEnd),
                                   "segments 500-1500", "note the end, and no segments can be merged [varnock]"}));

    observer.events.clear();
    const CommandRecord extend = extendSegments2000(state, options, observer);
    EXPECT_EQ(extend.segments, state.segments);
    EXPECT_EQ(observer.events.size(), 1u);  // extend2000 draws nothing

    observer.events.clear();
    // The gap match takes its range and its factor from the state, not from arguments, so they
    // must be set before the call.
    state.zoomParameters.segmentStart = 0;
    state.zoomParameters.segmentEnd = 500;
    state.zoomParameters.times = 3;
    // New gap segments are appended to those of earlier calls. The size before the call is needed
    // to tell how many this one added.
    const std::size_t before = state.gapMatchSegments.size();
    const CommandRecord gap = gapMatch(state, options, observer);
    // Whether the gap match finds anything is left open here. The flag, the list of segments and
    // the closing note must agree in either case.
    EXPECT_EQ(gap.changed, !gap.segments.empty());
    EXPECT_EQ(gap.segments.size(), state.gapMatchSegments.size() - before);
    EXPECT_EQ(observer.events.back(), gap.changed ? "note new segment found the end [varnock]"
                                                  : "note no new segment found,the end [varnock]");

    // Six files come from compute, and each of the three follow-up commands adds a .txt and a
    // .bed. The merge writes its pair even though it joined nothing.
    EXPECT_EQ(filesIn("out"),
              (std::vector<std::string>{"disease_haplotype.bed", "diseased_region.bed", "gap_result.bed",
                                        "gap_result.txt", "genotype.txt",
                                        "linked_region_10f.bed", "linked_region_10f.txt", "linked_region_10f_3500.bed",
                                        "linked_region_10f_3500.txt", "linked_region_10f_extend2000.bed",
                                        "linked_region_10f_extend2000.txt", "test_of_meiosis.txt"}));
    EXPECT_EQ(filesIn("data"), inputs);
}

/// The BED lines' names and SNP index columns, "name first end" each.
std::vector<std::string> bedSpans(const std::string& text) {
    std::vector<std::string> spans;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Header and comment lines begin with '#' and carry no span, so they are passed over along
        // with blank lines.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string chrom, start, end, name, first, stop;
        // Fields are split at white space, which works because the names hold no blanks.
        // Chromosome and base positions are read only to reach the name and the two SNP indices
        // behind them.
        fields >> chrom >> start >> end >> name >> first >> stop;
        spans.push_back(name + " " + first + " " + stop);
    }
    return spans;
}

TEST_F(EngineRun, BedFilesHoldEveryStageAndTheTrueRegion) {
    const CommandRecord record = compute(state, options, observer);
    ASSERT_EQ(record.run.detected, (std::vector<Segment>{{500, 1500}}));
    const std::string stages = dir.read("out/linked_region_10f.bed");
    // Searching backwards from position 0 can match only at the very beginning, so a result of 0
    // means the text starts with this header.
    EXPECT_EQ(stages.rfind("#chrom\tstart\tend\tname\t", 0), 0u);
    // BED counts bases from 0 and leaves its end out. The start is therefore the position of SNP
    // 500 less one, and the end is the unchanged position of SNP 1499, the last one inside the
    // half-open segment 500 to 1500.
    const std::string first = "unknown\t" + std::to_string(state.snpPositions[500] - 1) + "\t" +
                              std::to_string(state.snpPositions[1499]) + "\tdetected\t500\t1500\t";
    EXPECT_EQ(stages.substr(stages.find('\n') + 1, first.size()), first);
    // Each stage writes its own lines even when it changes nothing, so a single unaltered segment
    // shows up four times under four names.
    EXPECT_EQ(bedSpans(stages), (std::vector<std::string>{"detected 500 1500", "merged 500 1500",
                                                           "extended_250 500 1500", "extended_100 500 1500"}));
    // The region the result files score against, after the evaluation.
    EXPECT_EQ(bedSpans(dir.read("out/diseased_region.bed")),
              std::vector<std::string>{"diseased_region " + std::to_string(record.diseasedStart) + " " +
                                       std::to_string(std::min<int>(record.diseasedEnd + 1, 2400))});

    // Only 100 SNPs lie between 1500 and 1600, well within the merge's reach of 3500, so the two
    // segments must become one from 500 to 1700.
    state.segments.push_back({1600, 1700});
    mergeCloseSegments(state, options, observer);
    EXPECT_EQ(bedSpans(dir.read("out/linked_region_10f_3500.bed")), std::vector<std::string>{"merged_3500 500 1700"});
    extendSegments2000(state, options, observer);
    EXPECT_EQ(bedSpans(dir.read("out/linked_region_10f_extend2000.bed")).size(), state.segments.size());
    // The parameters are reset as a whole first, so that no field keeps a value from earlier use;
    // then the three this call needs are filled in.
    state.zoomParameters = {};
    state.zoomParameters.segmentStart = 400;
    state.zoomParameters.segmentEnd = 1600;
    state.zoomParameters.times = 2;
    const CommandRecord gap = gapMatch(state, options, observer);
    // The checks below take the first element of both lists, so an empty result has to end the
    // test here.
    ASSERT_FALSE(gap.segments.empty());
    const auto gapSpans = bedSpans(dir.read("out/gap_result.bed"));
    EXPECT_EQ(gapSpans.size(), gap.segments.size());
    // The names in the file count from 1 while the vector counts from 0: gap_match_1 belongs to
    // segments[0].
    EXPECT_EQ(gapSpans.front(), "gap_match_1 " + std::to_string(gap.segments[0].start) + " " +
                                    std::to_string(gap.segments[0].end));
}

TEST_F(EngineRun, TheChromosomeComesFromTheOptionsElseItsFile) {
    // Without an option and without a chromosome file, the name falls back to "unknown", the same
    // word that stands in the first column of the BED files.
    const std::pair<std::string, std::string> cases[] = {{"", "unknown"}, {"chr5", "chr5"}};
    for (const auto& [given, expected] : cases) {
        AnalysisState fresh;
        options.chromosome = given;
        startUp(fresh, options, observer);
        EXPECT_EQ(fresh.chromosomeName(), expected);
    }
    // From here on the data directory names a chromosome itself. The line break at its end must
    // not become part of the name.
    std::ofstream("data/chromosome.txt") << "chr20\n";
    // The option wins over the file, and its spelling is kept: "20" stays "20" and gets no "chr"
    // in front.
    for (const auto& [given, expected] : {std::pair<std::string, std::string>{"", "chr20"}, {"20", "20"}}) {
        AnalysisState fresh;
        options.chromosome = given;
        startUp(fresh, options, observer);
        EXPECT_EQ(fresh.chromosome, expected);
    }
    AnalysisState fresh;
    // A name with a blank inside is refused at start-up, before any file could carry it as a
    // column.
    options.chromosome = "chr 5";
    EXPECT_THROW(startUp(fresh, options, observer), Error);
}

/// The traced truth against the simulation's own bookkeeping, over several
/// seeds: a haplotype carries at the disease position exactly when meiosis
/// labelled it disease-carrying, and the diseased region the run scores
/// against lies inside one carrier stretch of every such haplotype. (The
/// meioses' own bounds are the first SNPs where a copy switched away, one
/// further out on each side; the evaluation moves them inward.) The run's
/// disease_haplotype.bed holds one line per stretch, and bedtools reads it.
TEST_F(EngineRun, DiseaseStretchesAgreeWithTheSimulation) {
    // One state serves all the seeds, so this also shows that a compute run starts afresh on a
    // state that already holds the results of the run before.
    for (const std::uint32_t seed : {9u, 1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        state.random.setFixedSeed(seed);
        const CommandRecord run = compute(state, options, observer);
        // The containment checks below use the bounds moved inward. If the evaluation had not
        // moved them, those checks would test something else, so the seed loop stops here.
        ASSERT_EQ(run.diseasedStart, run.run.diseasedStart + 1);
        const int position = state.runDiseasePosition;
        const auto stretches = diseaseStretches(state);
        ASSERT_EQ(stretches.size(), state.members.size());
        std::size_t lines = 0, checked = 0;
        for (std::size_t i = 0; i < stretches.size(); ++i) {
            const PedigreeMember& member = state.members[i];
            // The label names the haplotype carrying the disease: 0 for the first, 1 for the
            // second, 2 for both, and a negative value for neither.
            for (int h = 0; h < 2; ++h) {
                const auto& runs = h == 0 ? stretches[i].haplotype1 : stretches[i].haplotype2;
                lines += runs.size();
                // Stretches are half-open, so one that ends at the disease position does not hold
                // it. At most the one stretch around the position is looked for; others of the
                // same haplotype may lie elsewhere.
                const auto at = std::find_if(runs.begin(), runs.end(),
                                             [&](const Segment& r) { return r.start <= position && position < r.end; });
                const bool labelled = member.diseaseHaplotype == h || member.diseaseHaplotype == 2;
                EXPECT_EQ(at != runs.end(), labelled) << member.id << " haplotype " << h + 1;
                // A mismatch has already been recorded above, and without a stretch there is
                // nothing to dereference. Haplotypes that rightly carry nothing are skipped as
                // well.
                if (!labelled || at == runs.end()) continue;
                EXPECT_LE(at->start, run.diseasedStart) << member.id;
                // The stretch's end is exclusive while the region's end is its last SNP, hence
                // strictly greater: a region ending at 1300 needs a stretch ending at 1301 or
                // later.
                EXPECT_GT(at->end, run.diseasedEnd) << member.id;
                // An affection of 0 means affected. With label 2 left out, exactly one haplotype
                // of such a member gets this far, so each member is counted once.
                if (member.affection == 0 && member.diseaseHaplotype != 2) ++checked;
            }
        }
        EXPECT_GT(checked, 10u);  // most affected members carry one copy

        const std::string bed = dir.read("out/disease_haplotype.bed");
        // Each stretch takes one line, and the file has two lines besides them. Counting line
        // breaks also shows that the last line is finished.
        EXPECT_EQ(static_cast<std::size_t>(std::count(bed.begin(), bed.end(), '\n')), lines + 2);
    }
    // The checks above have run by now, so a machine without bedtools loses only the reading of
    // the file by an outside program.
    if (std::system("bedtools --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "bedtools not installed";
    // The sort is required, since bedtools merge expects its input in order of chromosome and
    // start.
    EXPECT_EQ(std::system("bedtools sort -i out/disease_haplotype.bed | bedtools merge -i - > merged.bed"), 0);
    EXPECT_NE(dir.read("merged.bed"), "");
}

/// The detectable truth by brute force: each genotyped affected member's
/// descent traced SNP by SNP up its origin flags to a founder, then the run
/// around the disease SNP grown one SNP at a time while every one of them
/// who carries at the disease SNP carries there too.
std::optional<Segment> detectableByBruteForce(const AnalysisState& state) {
    // Only members standing before the child are searched, as a parent has to be made before its
    // child. An unknown parent, or one standing later, yields nothing.
    auto firstWithId = [&](const std::string& id, std::size_t before) -> std::optional<std::size_t> {
        for (std::size_t j = 0; j < before; ++j) {
            if (state.members[j].id == id) return j;
        }
        return std::nullopt;
    };
    // The lambda calls itself, which needs a named type to capture; hence std::function rather
    // than auto. It answers whether haplotype h of member m comes from the disease copy at this
    // one SNP.
    std::function<bool(std::size_t, int, std::size_t)> descends = [&](std::size_t m, int h, std::size_t snp) {
        const PedigreeMember& member = state.members[m];
        // The trace ends at a founder. Only the first haplotype of the one carrier founder counts
        // as the disease copy; every other founder haplotype answers no.
        if (std::find(state.founderMembers.begin(), state.founderMembers.end(), m) != state.founderMembers.end()) {
            return m == state.carrierMember && h == 0;
        }
        // The first haplotype comes from the father and the second from the mother, so h chooses
        // the parent to follow.
        const auto parent = firstWithId(h == 0 ? member.fatherId : member.motherId, m);
        if (!parent) return false;
        // The origin flag says which of the parent's two haplotypes gave this SNP, and the trace
        // goes on there. The parent's index is always below m, so the recursion must end.
        return descends(*parent, (h == 0 ? member.haplotype1 : member.haplotype2).origin(snp), snp);
    };
    auto carries = [&](std::size_t m, std::size_t snp) { return descends(m, 0, snp) || descends(m, 1, snp); };
    const auto p = static_cast<std::size_t>(state.runDiseasePosition);
    std::vector<std::size_t> sharing;
    for (std::size_t r = 0; r < state.genotypedIndividuals.size(); ++r) {
        const GenotypeRecord& record = state.genotypedIndividuals[r];
        // Three things are asked: affected, status known, and carrying at the disease SNP. The
        // last one leaves out phenocopies, who would otherwise shrink the shared run to nothing.
        // Records and members are matched through inputMembers.
        if (record.status == 0 && record.statusKnown && carries(state.inputMembers.at(r), p)) {
            sharing.push_back(state.inputMembers[r]);
        }
    }
    // With nobody sharing, the test over all members would be true at every SNP and the run would
    // grow to the whole panel, so the empty case must leave before that.
    if (sharing.empty()) return std::nullopt;
    auto all = [&](std::size_t snp) {
        return std::all_of(sharing.begin(), sharing.end(), [&](std::size_t m) { return carries(m, snp); });
    };
    // The run begins as the disease SNP alone, which everyone in the list carries by selection,
    // and grows to each side until someone stops carrying. If all carry at SNPs 1100 to 1299, the
    // result is {1100, 1300}.
    std::size_t start = p, end = p + 1;
    while (start > 0 && all(start - 1)) --start;
    while (end < state.snpCount() && all(end)) ++end;
    return Segment{static_cast<int>(start), static_cast<int>(end)};
}

// Member by member against the brute force, on the golden family of 50 and
// on the small PLINK family under reduced penetrance and phenocopies (an
// affected member who does not carry the allele shares nothing by descent).
// Written to detectable_region.bed only when asked.
TEST_F(EngineRun, TheDetectableTruthIsWhatTheGenotypedAffectedShareByDescent) {
    // These counts show afterwards that the seeds really produced the cases the test is about;
    // agreement on easy families alone would prove little.
    int differs = 0, none = 0, runs = 0, phenocopies = 0;
    auto check = [&](std::uint32_t seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        state.random.setFixedSeed(seed);
        const CommandRecord run = compute(state, options, observer);
        ++runs;
        const std::optional<Segment> expected = detectableByBruteForce(state);
        // The optionals are compared whole, so a run that reports a region where none is shared
        // fails just as a wrong bound does.
        EXPECT_EQ(run.run.detectable, expected);
        if (!expected) {
            ++none;
        } else if (expected->start != run.run.diseasedStart || expected->end != run.run.diseasedEnd + 1) {
            ++differs;
        }
        for (std::size_t r = 0; r < state.genotypedIndividuals.size(); ++r) {
            const std::size_t m = state.inputMembers.at(r);
            // An affected person without the disease label fell ill independently of the allele.
            // These are the people the detectable truth must leave out.
            if (state.genotypedIndividuals[r].status == 0 && state.members[m].diseaseHaplotype < 0) ++phenocopies;
        }
    };
    for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) check(seed);
    // Six runs with the option left at its default must not have written the file, so this has to
    // be checked before the option is turned on below.
    EXPECT_FALSE(fs::exists("out/detectable_region.bed"));

    // The PLINK family: children before parents, four founders.
    test::copyGoldenFamily(dir);
    // The family files were copied into the working directory, but the run is to find them with
    // the other inputs.
    for (const char* name : {"family.fam", "children.ped"}) fs::rename(name, fs::path("data") / name);
    options.pedigreeFile = dir.path() + "/data/family.fam";
    options.model.penetrance = 0.6;
    options.model.phenocopy = 0.3;
    options.writeDetectableRegion = true;
    // The old state still holds the golden family. A new one needs its console, seed and start-up
    // again, and the disease position must follow start-up as in the fixture.
    state = AnalysisState{};
    state.console = &console;
    state.random.setFixedSeed(3u);
    startUp(state, options, observer);
    state.computeParameters.diseasePosition = 1200;
    state.computeParameters.window = 200;
    for (std::uint32_t seed = 1; seed <= 12; ++seed) check(seed);
    EXPECT_GT(differs, 0) << "the detectable truth never differed from the true region: the test shows nothing";
    EXPECT_GT(phenocopies, 0) << "no affected non-carrier was drawn";
    // At least one run must have had a shared region, or the comparison would only ever have
    // matched nothing with nothing.
    EXPECT_LT(none, runs);

    // The file of the last run: its region, or none.
    const std::string bed = dir.read("out/detectable_region.bed");
    // The state still holds the family of the last run, seed 12, so the brute force can be
    // repeated to learn which region the file should show.
    const std::optional<Segment> last = detectableByBruteForce(state);
    // How it was made first: the version, the last run's seed, the models.
    EXPECT_EQ(bed.find(std::string("# varnock ") + versionString() + "; seed 12\n# model: penetrance 0.6; phenocopy 0.3; meiosis "),
              0u)
        << bed;
    EXPECT_NE(bed.find("\n# the detectable truth"), std::string::npos) << bed;
    if (last) {
        // The tabs on both sides keep a number from matching inside a longer one, such as 500
        // within 1500.
        EXPECT_NE(bed.find("\t" + std::to_string(last->start) + "\t" + std::to_string(last->end) + "\t"),
                  std::string::npos)
            << bed;
    } else {
        EXPECT_NE(bed.find("no region"), std::string::npos) << bed;
    }
}

TEST_F(EngineRun, GenotypesAreReadBackFromTheOutputDirectory) {
    // A stale genotype.txt beside the inputs must not be read.
    std::ofstream("data/genotype.txt") << "not a genotype file\n";
    // If the run read the copy beside the inputs, this text could not give the ten genotyped
    // individuals expected below.
    EXPECT_NO_THROW(compute(state, options, observer));
    EXPECT_EQ(state.genotypedIndividuals.size(), 10u);
}

TEST_F(EngineRun, AMeiosisStopLeavesTheStoreAndTheFilesAsTheyWere) {
    // A complete run comes first so that there are segments and a result file which the stopped
    // run could damage.
    compute(state, options, observer);
    const std::string result = dir.read("out/linked_region_10f.txt");
    const auto segments = state.segments;
    // An affected child of two healthy founders: neither parent can pass
    // on the disease allele.
    ASSERT_EQ(state.members[kFounderCount].fatherId, "f0");
    // This member is the first after the founders. Setting the affection to 0 makes it affected,
    // which its parents cannot explain under the default model, so meiosis has to give up.
    state.members[kFounderCount].affection = 0;
    try {
        compute(state, options, observer);
        ADD_FAILURE() << "no stop";
    } catch (const MeiosisStop& stop) {
        EXPECT_EQ(stop.text().rfind("ERROR:\t", 0), 0u) << stop.text();
    }
    // The stop must come before the new run replaces anything: neither the segments in memory nor
    // the result file of the earlier run may change.
    EXPECT_EQ(state.segments, segments);
    EXPECT_EQ(dir.read("out/linked_region_10f.txt"), result);
}

TEST_F(EngineRun, UnreadableRunFilesSayWhy) {
    const struct {
        const char* file;
        std::function<void(const std::string&)> spoil;
        const char* reason;
    } cases[] = {
        {kChildrenFile, [](const std::string& path) { fs::remove(path); }, "No such file or directory"},
        {kReferencePanelFile,
         [](const std::string& path) {
             // Opening a link that points to itself fails for any user and with another system
             // error than a missing file, so the message must carry the real reason and not a
             // fixed text.
             fs::remove(path);
             fs::create_symlink(path, path);  // a link to itself
         },
         "Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        // The files are spoilt after start-up has succeeded, so the failure shows that compute
        // opens them again itself. The message must name this full path.
        const std::string path = options.input(c.file);
        const std::string saved = dir.read("data/" + std::string(c.file));
        c.spoil(path);
        try {
            compute(state, options, observer);
            ADD_FAILURE() << "ran without " << c.file;
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()), path + ": cannot open: " + c.reason +
                                                 " (the compute run reads this file from the data directory)");
        }
        // The looping link has to go before the contents are written back, as writing through it
        // would fail too. For the file already removed, this call does nothing.
        fs::remove(path);
        dir.write("data/" + std::string(c.file), saved);
    }
}

/// Lets `gAllowedThreads` threads start, then refuses like a system at its
/// process limit; counts the refusals.
int gAllowedThreads = 0;
// Counted so that the test can tell whether a start was refused at all; without a refusal, equal
// results would say nothing.
int gRefusedThreads = 0;
std::jthread limitedThreads(std::function<void()> work) {
    if (gAllowedThreads > 0) {
        // The allowance counts starts over the whole run and is not given back when a thread ends.
        // With one allowed, the first to ask gets it and each later request is refused.
        --gAllowedThreads;
        return std::jthread(std::move(work));
    }
    ++gRefusedThreads;
    // The same exception type and error code that the standard thread constructor gives when the
    // system has no room for another thread, so callers meet what they would meet in earnest.
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

TEST_F(EngineRun, RefusedThreadsLeaveFewerThreadsAndTheSameResults) {
    // Joins the three text results into one string, leaving out lines that begin with "the times
    // is", so those need not agree between runs. A file that cannot be opened adds nothing and so
    // shows up as a difference.
    auto results = [] {
        std::string text;
        for (const char* name : {"test_of_meiosis.txt", "genotype.txt", "linked_region_10f.txt"}) {
            std::ifstream in(std::string("out/") + name);
            for (std::string line; std::getline(in, line);) {
                if (line.rfind("the times is", 0) != 0) text += line + "\n";
            }
        }
        return text;
    };
    options.detection.threads = 4;
    // The reference result comes from four threads and the ordinary starter; each restricted run
    // below must reproduce it from the same fixed seed.
    const std::vector<Segment> segments = compute(state, options, observer).segments;
    const std::string expected = results();
    // The literal detection starts no thread: then only the reference panel's
    // reader asks for one.
    for (auto [plain, allowed] : {std::pair{true, 0}, std::pair{false, 0}, std::pair{false, 1}}) {
        SCOPED_TRACE(std::string(plain ? "literal" : "fast") + " detection, threads allowed: " + std::to_string(allowed));
        // The earlier results are deleted, or a run that wrote nothing would be compared with the
        // files of the one before and pass.
        fs::remove_all("out");
        fs::create_directory("out");
        options.detection.plain = plain;
        gAllowedThreads = allowed;
        gRefusedThreads = 0;
        // The starter is shared by the whole process. The non-fatal check around compute lets
        // control reach the line that puts the old one back, so later tests do not inherit the
        // limit.
        const ThreadStarter previous = setThreadStarter(limitedThreads);
        CommandRecord record;
        EXPECT_NO_THROW(record = compute(state, options, observer));
        setThreadStarter(previous);
        EXPECT_GT(gRefusedThreads, 0);
        EXPECT_EQ(record.segments, segments);
        EXPECT_EQ(results(), expected);
    }
}

// A disease locus at or past SNP 110000 (where the region's end starts for
// lower loci) on a longer panel: the true region must hold the locus and the
// scores lie in [0, 1]. A store of 120,000 SNPs built in memory, with a
// pedigree of twelve and a narrow reference panel, keeps the run small.
TEST(DiseasedRegion, HoldsTheLocusAnywhereOnALongPanel) {
    constexpr int kSnps = 120000;
    TempDir dir;
    // Ten founders, then f2's child c10 and c10's child c11. The last column is 0 for these three
    // only, so the disease passes down a single line.
    dir.write("pedigree.ped",
              "f0 0 0 1 1\nf1 0 0 2 1\nf2 0 0 1 0\nf3 0 0 2 1\nf4 0 0 1 1\nf5 0 0 2 1\nf6 0 0 1 1\n"
              "f7 0 0 2 1\nf8 0 0 1 1\nf9 0 0 2 1\nc10 f2 f3 1 0\nc11 c10 f4 2 0\n");
    dir.write("children.ped", "c10 1 0\nc11 1 0\n");
    std::string reference = "rsID pos";
    for (int h = 0; h < 24; ++h) reference += " h" + std::to_string(h);
    reference += '\n';
    for (int i = 0; i < kSnps; ++i) {
        reference += "rs" + std::to_string(i) + ' ' + std::to_string(1000 + 10 * i);
        // The letter is C where h + i is divisible by 3 and A elsewhere. Of the 24 columns, 8 hold
        // C and 16 hold A in each row, so no SNP of the panel is without variation.
        for (int h = 0; h < 24; ++h) reference += (h + i) % 3 ? " A" : " C";
        reference += '\n';
    }
    dir.write(kReferencePanelFile, reference);

    // One below the boundary, the boundary itself, one beyond it, and the very last SNP, 119999,
    // where there is nothing to the right of the locus.
    for (int position : {109999, 110000, 115000, kSnps - 1}) {
        SCOPED_TRACE(position);
        AnalysisState state;
        std::ostringstream console;
        state.console = &console;
        state.runPeopleCount = 12;
        loadPedigree(state, kPedigreeFile);
        for (int i = 0; i < kSnps; ++i) {
            state.rsIds.push_back("rs" + std::to_string(i));
            // These positions and names repeat those of the panel file written above; the two must
            // be changed together.
            state.snpPositions.push_back(1000 + 10 * i);
            state.geneticPositions.push_back(i * 0.001);
        }
        // Probabilities belong to the intervals between neighbouring SNPs, so there is one fewer
        // than there are SNPs.
        state.recombinationProbabilities.assign(kSnps - 1, 0.001);
        for (int j = 0; j < kFounderCount; ++j) {
            state.founderIndices[static_cast<std::size_t>(j)] = j;
            // The second string is the first shifted by one letter, so a founder's two haplotypes
            // differ at every SNP: founder 0 has A and C, founder 3 has T and A.
            state.members[j].haplotype1 = Haplotype(std::string(kSnps, "ACGT"[j % 4]));
            state.members[j].haplotype2 = Haplotype(std::string(kSnps, "CGTA"[j % 4]));
        }
        // The values are matched to the fields by order alone; the third is the disease position
        // under test. A change in the order of the struct's fields would change this case without
        // notice.
        state.computeParameters = {12, 2, position, 10, 500, 500, {}};
        state.random.setFixedSeed(5u);
        RecordingObserver observer;
        RunOptions options;
        options.detection.threads = 1;
        const CommandRecord record = compute(state, options, observer);
        const RunRecord& run = record.run;
        EXPECT_LE(run.diseasedStart, position);
        EXPECT_GE(run.diseasedEnd, position);
        // For 109999 the end may not pass its starting value of 110000. From 110000 on that start
        // no longer applies, and the last SNP, 119999, is the limit.
        EXPECT_LE(run.diseasedEnd, position < kInitialDiseasedEnd ? kInitialDiseasedEnd : kSnps - 1);
        for (double score : {record.score.precision, record.score.recall, run.score.precision, run.score.recall}) {
            EXPECT_GE(score, 0.0);
            EXPECT_LE(score, 1.0);
        }
    }
}

/// A null genome's family passes founder labels down instead of alleles:
/// each member's alleles copied from its labels must be what the simulation
/// of alleles gives it, member by member, with the generator left where the
/// simulation leaves it, under both crossover models and sex-specific maps.
TEST(LabelDrop, GivesEveryMemberTheAllelesOfTheUnlinkedSimulation) {
    TempDir dir;
    dir.write("pedigree.ped", test::makePedigree());
    constexpr int kSnps = 700;
    // This generator makes only the test's inputs and has a fixed seed, so each trial can be
    // repeated. The state's own generator is seeded separately below.
    std::mt19937 rng(31);
    // The settings turn on the trial number modulo 2, 3 and 4, which repeats after 12, so 24
    // trials run each combination twice with different maps and alleles.
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        AnalysisState base;
        std::ostringstream console;
        base.console = &console;
        loadPedigree(base, kPedigreeFile);
        base.runPeopleCount = static_cast<int>(base.members.size());
        // Maps with stretches of no length and stretches of several
        // chiasmata per interval.
        const auto map = [&](double scale) {
            std::vector<double> cM{0.0};
            // The map is a running sum and so never falls. About a third of the steps add nothing;
            // the others add less than half of the scale, at most 999 / 2000 of it.
            for (int i = 1; i < kSnps; ++i) cM.push_back(cM.back() + (rng() % 3 == 0 ? 0.0 : scale * (rng() % 1000) / 2000.0));
            return cM;
        };
        for (int i = 0; i < kSnps; ++i) base.snpPositions.push_back(1000 + 10 * i);
        base.geneticPositions = map(1.0);
        // Odd trials have separate maps for the two sexes; even ones leave these empty and have
        // the common map alone.
        if (trial % 2) {
            base.maleGeneticPositions = map(0.7);
            base.femaleGeneticPositions = map(1.3);
        }
        base.recombinationProbabilities = recombinationProbabilities(base.geneticPositions);
        base.meiosisSettings.model = trial % 3 == 0 ? CrossoverModel::Interval : CrossoverModel::Map;
        base.meiosisSettings.interference = static_cast<int>(rng() % 4);
        base.meiosisSettings.recordCrossovers = trial % 4 == 1;
        std::vector<std::vector<char>> columns;
        // Founder j's haplotypes go into columns 2j and 2j + 1, so label 7 is the second haplotype
        // of founder 3. The labels handed down must use this same numbering.
        for (std::size_t j = 0; j < base.founderMembers.size(); ++j) {
            base.founderIndices[j] = static_cast<int>(j);
            for (Haplotype* h : {&base.memberAt(base.founderMembers[j]).haplotype1,
                                 &base.memberAt(base.founderMembers[j]).haplotype2}) {
                std::string letters;
                for (int i = 0; i < kSnps; ++i) letters += "ACGT"[rng() % 4];
                *h = Haplotype(letters);
                columns.push_back(h->alleles);
            }
        }
        // The seeding comes before the copies are made, so both states start at the same place in
        // the random sequence.
        base.random.seed(static_cast<std::uint32_t>(1000 + trial));

        AnalysisState alleles = base, labels = base;
        simulateUnlinked(alleles);
        const auto dropped = dropUnlinkedLabels(labels, kSnps);
        ASSERT_TRUE(dropped.has_value());
        // The return type is spelled out because a lambda would otherwise return a copy of the
        // whole column. The bounds check in at() catches a label that no founder has.
        const auto column = [&](int label) -> const std::vector<char>& { return columns.at(static_cast<std::size_t>(label)); };
        for (std::size_t m = 0; m < base.members.size(); ++m) {
            std::vector<char> first, second;
            // Index 0 is the member's first haplotype and index 1 the second. Each label run is
            // replaced by the founder column it names and compared with the simulated letters.
            materialise((*dropped)[m][0], column, first);
            materialise((*dropped)[m][1], column, second);
            EXPECT_EQ(first, alleles.members[m].haplotype1.alleles) << base.members[m].id;
            EXPECT_EQ(second, alleles.members[m].haplotype2.alleles) << base.members[m].id;
        }
        // If either way had drawn one number more or less, the next draws would part here. That
        // matters because whatever follows continues with the same generator.
        EXPECT_EQ(labels.random.next(), alleles.random.next());
        // The sizes must agree before the entries are compared by index. Recording is on only in
        // some trials, and in the others both sides must still agree.
        ASSERT_EQ(labels.crossovers.size(), alleles.crossovers.size());
        for (std::size_t c = 0; c < labels.crossovers.size(); ++c) {
            EXPECT_EQ(labels.crossovers[c].interval, alleles.crossovers[c].interval);
            EXPECT_EQ(labels.crossovers[c].child, alleles.crossovers[c].child);
        }
    }
}

TEST(LabelDrop, LeavesAFamilyItCannotFollowToTheSimulationWithoutADraw) {
    TempDir dir;
    dir.write("pedigree.ped",
              "f0 0 0 1 1\nf1 0 0 2 1\nf2 0 0 1 0\nf3 0 0 2 1\nf4 0 0 1 1\nf5 0 0 2 1\nf6 0 0 1 1\n"
              "f7 0 0 2 1\nf8 0 0 1 1\nf9 0 0 2 1\nc10 f2 f3 1 0\nc11 c10 f4 2 0\n");
    AnalysisState state;
    std::ostringstream console;
    state.console = &console;
    loadPedigree(state, kPedigreeFile);
    // c10's mother made c11, who stands after it: meiosis would copy her
    // still empty haplotypes.
    ASSERT_EQ(state.members[10].id, "c10");
    // With c11 at index 11 as the mother of c10 at index 10, the parent no longer stands before
    // the child.
    state.members[10].motherId = "c11";
    state.runPeopleCount = static_cast<int>(state.members.size());
    state.snpPositions = {1000, 2000, 3000};
    state.geneticPositions = {0, 1, 2};
    state.recombinationProbabilities = recombinationProbabilities(state.geneticPositions);
    state.random.seed(7u);
    // Copied before the attempt, this state keeps the generator as it was. Equal next numbers then
    // show that the refusal came before any draw, leaving the ordinary simulation its full
    // sequence.
    AnalysisState untouched = state;
    EXPECT_FALSE(dropUnlinkedLabels(state, 3).has_value());
    EXPECT_EQ(state.random.next(), untouched.random.next());
}

TEST(RunWindow, RuleAndCentimorgans) {
    struct Case {
        int window, merge, first, second;
    } rules[] = {{500, 1500, 250, 100}, {10, 30, 5, 2}, {99, 297, 49, 19}, {2401, 7203, 1200, 480}};
    // The merge gap is three windows and the steps are a half and a fifth, rounded down: 99 gives
    // 297, 49 from 49.5 and 19 from 19.8.
    for (const auto& c : rules) {
        const RunWindows w = runWindows(c.window);
        EXPECT_EQ(w.window, c.window);
        EXPECT_EQ(w.mergeGap, c.merge);
        EXPECT_EQ(w.firstStep, c.first);
        EXPECT_EQ(w.secondStep, c.second);
    }
    // 1000 SNPs over 2 cM to 12 cM: 100 SNPs per cM.
    AnalysisState state;
    state.snpPositions.resize(1000);
    state.geneticPositions.assign(1000, 2.0);
    // Only the two ends of the map differ here, all other SNPs lying at 2 cM, so the expected
    // density rests on the total length and not on local spacing.
    state.geneticPositions.back() = 12.0;
    EXPECT_EQ(windowFromCentimorgans(state, 0.5), 50);
    EXPECT_EQ(windowFromCentimorgans(state, 0.0155), 2);  // 1.55 -> at least 2
    EXPECT_EQ(windowFromCentimorgans(state, 0.129), 12);  // truncated
    EXPECT_NE(test::errorOf([&] { windowFromCentimorgans(state, -1); }), "");
    // All SNPs now lie at one point. There is no length to divide by, so the conversion must
    // report an error that says the map needs some distance.
    state.geneticPositions.back() = 2.0;
    EXPECT_NE(test::errorOf([&] { windowFromCentimorgans(state, 0.5); }).find("spans some distance"), std::string::npos);
}

}  // namespace
}  // namespace varnock
