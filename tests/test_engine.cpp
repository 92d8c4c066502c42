// The engine without any window: what each command reports to its observer
// and in which order, where it reads and writes its files, how failures are
// described for both front ends, and the meiosis stop's exit steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>

#include "engine/engine.h"
#include "engine/errors.h"
#include "simulation/descent.h"
#include "simulation/simulation.h"
#include "state/errors.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

/// Keeps every report as one line of text, in order.
class RecordingObserver : public Observer {
public:
    // Tests compare this list as a whole or by index, so both the wording and the order of reports
    // are checked.
    std::vector<std::string> events;

    // The caption is added in brackets only when there is one, so an expected line without
    // brackets also asserts that no caption was given.
    void message(std::string_view text, std::string_view caption) override {
        events.push_back("message " + std::string(text) + (caption.empty() ? "" : " [" + std::string(caption) + "]"));
    }
    void repaint() override { events.push_back("repaint"); }
    // Progress is counted and kept out of the event list, so the exact lists do not depend on how
    // often a step reports. A final report with done equal to total is allowed.
    void progress(std::string_view what, long done, long total) override {
        ++progressReports;
        EXPECT_LE(done, total) << what;
    }
    void drawDiseasedRegion(int start, int end) override {
        events.push_back("region " + std::to_string(start) + " " + std::to_string(end));
    }
    void drawSegments(const std::vector<Segment>& segments) override {
        std::string line = "segments";
        for (const auto& s : segments) line += " " + std::to_string(s.start) + "-" + std::to_string(s.end);
        events.push_back(line);
    }
    // The prefix tells the two result texts apart; anything other than Score is recorded as time.
    void drawResultText(ResultText which, std::string_view text) override {
        events.push_back((which == ResultText::Score ? "score " : "time ") + std::string(text));
    }
    // Clearing the events does not reset this, so reports made during start-up are included.
    int progressReports = 0;
};

// Names of the direct entries, subdirectories included. They are sorted because directory
// iteration has no defined order and the tests compare whole lists.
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
        for (const auto& entry : fs::directory_iterator(".")) {
            // The check for regular files keeps the two directories just created from being moved
            // into data/ themselves.
            if (entry.is_regular_file()) fs::rename(entry.path(), "data" / entry.path().filename());
        }
        // Taken before the engine runs, so that a later comparison shows whether a command added
        // or removed a file beside the inputs. Only names are compared, not contents.
        inputs = filesIn("data");

        options.dataDir = dir.path() + "/data";
        options.outDir = "out";  // relative names are fine too
        options.detection.threads = 2;
        state.console = &console;
        // Must come before startUp, which already draws the founders from this generator.
        state.random.setFixedSeed(9u);
        startUp(state, options, observer);
        state.computeParameters.diseasePosition = 1200;
        // Drops the start-up message, so that the first event a test sees comes from its own
        // command.
        observer.events.clear();
    }

    TempDir dir;
    std::vector<std::string> inputs;
    AnalysisState state;
    RunOptions options;
    RecordingObserver observer;
    std::ostringstream console;
};

TEST_F(EngineRun, StartUpReadsTheDataDirectory) {
    // A second state started with the same options and seed as the fixture's, so the founders
    // drawn by the two can be compared.
    AnalysisState fresh;
    RecordingObserver seen;
    fresh.random.setFixedSeed(9u);
    startUp(fresh, options, seen);
    EXPECT_EQ(seen.events, std::vector<std::string>{"message Reading data from file, please wait for a while... [varnock]"});
    EXPECT_EQ(fresh.members.size(), 50u);
    EXPECT_EQ(fresh.snpCount(), 2400u);
    EXPECT_EQ(fresh.founderIndices, state.founderIndices);  // the seed decides the draw
}

TEST_F(EngineRun, ComputeReportsItsStepsInOrderAndWritesOnlyIntoTheOutputDirectory) {
    const CommandRecord record = compute(state, options, observer);
    const RunRecord& run = record.run;
    // The rest of the test relies on this single segment, both in the expected event text and in
    // the longest length, so a different result stops here.
    ASSERT_EQ(state.segments, (std::vector<Segment>{{500, 1500}}));

    const std::string score = "score precision:" + std::to_string(run.score.precision) +
                              ",recall:" + std::to_string(run.score.recall);
    // Fatal on purpose: the lines below index the events up to 7.
    ASSERT_EQ(observer.events.size(), 8u);
    EXPECT_EQ(observer.events[0], "repaint");
    EXPECT_EQ(observer.events[1], "message computation is beginning:");
    EXPECT_EQ(observer.events[2],
              "region " + std::to_string(run.diseasedStart) + " " + std::to_string(run.diseasedEnd));
    EXPECT_EQ(observer.events[3], "segments 500-1500");
    EXPECT_EQ(observer.events[4], score);
    // Only the beginning is compared, since the elapsed time differs from run to run.
    EXPECT_EQ(observer.events[5].rfind("message end,and the time is:", 0), 0u);
    // "message " is 8 characters long, so substr(8) leaves the bare text: the drawn time must
    // repeat the message exactly, and the message must have no caption.
    EXPECT_EQ(observer.events[6], "time " + observer.events[5].substr(8));
    EXPECT_EQ(observer.events[7], "repaint");
    EXPECT_GT(observer.progressReports, 40);  // one per simulated member and more

    EXPECT_EQ(record.name, "compute");
    EXPECT_EQ(run.seed, 9u);
    EXPECT_EQ(record.segments, state.segments);
    // Segments are half-open, so [500, 1500) has length 1500 - 500 = 1000.
    EXPECT_EQ(record.longest, 1000);
    EXPECT_EQ(record.diseasedStart, run.diseasedStart + 1);  // the evaluation moves the bounds inward
    std::vector<std::string> stages;
    for (const auto& stage : run.stages) stages.push_back(stage.name);
    EXPECT_EQ(stages, (std::vector<std::string>{"simulation", "write", "read", "detection", "extension", "report"}));

    EXPECT_EQ(filesIn("data"), inputs);
    EXPECT_EQ(filesIn("out"), (std::vector<std::string>{"disease_haplotype.bed", "genotype.txt", "linked_region_10f.txt",
                                                        "test_of_meiosis.txt"}));
    // The working directory still holds just the two directories of the fixture, so no result was
    // written relative to it by mistake.
    EXPECT_EQ(filesIn("."), (std::vector<std::string>{"data", "out"}));
}

TEST_F(EngineRun, FollowUpCommandsReportAndRecordWhatTheyChanged) {
    // The follow-up commands work on the segments and diseased bounds that a compute leaves in the
    // state, so one has to run first.
    compute(state, options, observer);
    observer.events.clear();

    const CommandRecord merge = mergeCloseSegments(state, options, observer);
    EXPECT_FALSE(merge.changed);  // one segment: nothing to join
    // Merge draws the picture again even when it joins nothing. Its region comes from the bounds
    // in the state, while compute reported those of its run record.
    EXPECT_EQ(observer.events, (std::vector<std::string>{
                                   "region " + std::to_string(state.diseasedStart) + " " +
                                       std::to_string(state.diseasedEnd),
                                   "segments 500-1500", "message the end, and no segments can be merged [varnock]"}));

    observer.events.clear();
    const CommandRecord extend = extendSegments2000(state, options, observer);
    EXPECT_EQ(extend.segments, state.segments);
    EXPECT_EQ(observer.events.size(), 1u);  // extend2000 draws nothing

    observer.events.clear();
    // The range searched ends at 500, where the detected segment begins, so it does not overlap
    // that segment.
    state.zoomParameters.segmentStart = 0;
    state.zoomParameters.segmentEnd = 500;
    state.zoomParameters.times = 3;
    // The state's list of gap matches can already hold entries, so what this command found is
    // measured as growth from here.
    const std::size_t before = state.gapMatchSegments.size();
    const CommandRecord gap = gapMatch(state, options, observer);
    // Either outcome is accepted; what matters is that the flag, the recorded segments, the growth
    // of the list and the closing message all agree.
    EXPECT_EQ(gap.changed, !gap.segments.empty());
    EXPECT_EQ(gap.segments.size(), state.gapMatchSegments.size() - before);
    EXPECT_EQ(observer.events.back(), gap.changed ? "message new segment found the end [varnock]"
                                                  : "message no new segment found,the end [varnock]");

    EXPECT_EQ(filesIn("out"), (std::vector<std::string>{"disease_haplotype.bed", "gap_result.txt", "genotype.txt",
                                                        "linked_region_10f.txt",
                                                        "linked_region_10f_3500.txt",
                                                        "linked_region_10f_extend2000.txt", "test_of_meiosis.txt"}));
    EXPECT_EQ(filesIn("data"), inputs);
}

/// The traced truth against the simulation's own bookkeeping, over several
/// seeds: a haplotype carries at the disease position exactly when meiosis
/// labelled it disease-carrying, and the diseased region the run scores
/// against lies inside one carrier stretch of every such haplotype. (The
/// meioses' own bounds are the first SNPs where a copy switched away, one
/// further out on each side; the evaluation moves them inward.) The run's
/// disease_haplotype.bed holds one line per stretch, and bedtools reads it.
TEST_F(EngineRun, DiseaseStretchesAgreeWithTheSimulation) {
    for (const std::uint32_t seed : {9u, 1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Needed before each compute, which reseeds the generator from the fixed seed. The state
        // itself is reused, so every round also checks that the previous run's truth was replaced.
        state.random.setFixedSeed(seed);
        const CommandRecord run = compute(state, options, observer);
        ASSERT_EQ(run.diseasedStart, run.run.diseasedStart + 1);
        const int position = state.runDiseasePosition;
        const auto stretches = diseaseStretches(state);
        // Fatal because the loop uses one index for both lists.
        ASSERT_EQ(stretches.size(), state.members.size());
        // Stretches are totalled over both haplotypes of all members for the line count of the
        // file; checked counts the carriers whose bounds were really compared.
        std::size_t lines = 0, checked = 0;
        for (std::size_t i = 0; i < stretches.size(); ++i) {
            const PedigreeMember& member = state.members[i];
            for (int h = 0; h < 2; ++h) {
                const auto& runs = h == 0 ? stretches[i].haplotype1 : stretches[i].haplotype2;
                lines += runs.size();
                const auto at = std::find_if(runs.begin(), runs.end(),
                                             [&](const Segment& r) { return r.start <= position && position < r.end; });
                // The label is 0 or 1 for the one haplotype that carries the disease and 2 for
                // both, so h = 0 is labelled by 0 or 2. Other values label neither.
                const bool labelled = member.diseaseHaplotype == h || member.diseaseHaplotype == 2;
                EXPECT_EQ(at != runs.end(), labelled) << member.id << " haplotype " << h + 1;
                // Without a label there are no bounds to compare, and a labelled haplotype without
                // a stretch has just been reported as a failure; its iterator must not be
                // dereferenced.
                if (!labelled || at == runs.end()) continue;
                EXPECT_LE(at->start, run.diseasedStart) << member.id;
                // The stretch's end is exclusive and diseasedEnd is inclusive, hence the strict
                // comparison: an end of 1540 covers a diseasedEnd of 1539 but not one of 1540.
                EXPECT_GT(at->end, run.diseasedEnd) << member.id;
                // Affection 0 means affected. Counting these members guards against a loop that
                // passes because it compared nothing.
                if (member.affection == 0 && member.diseaseHaplotype != 2) ++checked;
            }
        }
        EXPECT_GT(checked, 10u);  // most affected members carry one copy

        const std::string bed = dir.read("out/disease_haplotype.bed");
        // The file has two lines more than there are stretches.
        EXPECT_EQ(static_cast<std::size_t>(std::count(bed.begin(), bed.end(), '\n')), lines + 2);
    }
    // Skipping comes after the loop, so the comparisons for all seeds are made even where bedtools
    // is missing. The file read below is the one from the last seed.
    if (std::system("bedtools --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "bedtools not installed";
    // A shell pipeline returns the status of its last command, here the merge, so the output is
    // also checked for being non-empty.
    EXPECT_EQ(std::system("bedtools sort -i out/disease_haplotype.bed | bedtools merge -i - > merged.bed"), 0);
    EXPECT_NE(dir.read("merged.bed"), "");
}

TEST_F(EngineRun, GenotypesAreReadBackFromTheOutputDirectory) {
    // A stale genotype.txt beside the inputs must not be read.
    std::ofstream("data/genotype.txt") << "not a genotype file\n";
    // The unnamed stream above is closed at the end of its statement, so the stale file is
    // complete on disk by now. Reading it instead of the fresh one would fail, as its text is no
    // genotype data.
    EXPECT_NO_THROW(compute(state, options, observer));
    EXPECT_EQ(state.genotypedIndividuals.size(), 10u);
}

TEST_F(EngineRun, AMeiosisStopLeavesTheStoreAndTheFilesAsTheyWere) {
    // A successful run first, so that there are segments and a result file which the failing run
    // could damage.
    compute(state, options, observer);
    const std::string result = dir.read("out/linked_region_10f.txt");
    const auto segments = state.segments;
    // An affected child of two healthy founders: neither parent can pass
    // on the disease allele.
    ASSERT_EQ(state.members[kFounderCount].fatherId, "f0");
    state.members[kFounderCount].affection = 0;
    try {
        compute(state, options, observer);
        ADD_FAILURE() << "no stop";
    } catch (const MeiosisStop& stop) {
        EXPECT_EQ(stop.text().rfind("ERROR:\t", 0), 0u) << stop.text();
    }
    // The failed compute must not have cleared or replaced the segments before it stopped.
    EXPECT_EQ(state.segments, segments);
    EXPECT_EQ(dir.read("out/linked_region_10f.txt"), result);
}

TEST(MeiosisStopExit, TextThenTheWindowThenThePromptAndStatusOne) {
    std::ostringstream console;
    std::string shownAfter;
    // The callback copies the console's content at the moment it is called. The part before the
    // bar therefore shows the error line already printed and the prompt not yet, which proves the
    // order.
    const int status = runMeiosisStopExit(
        MeiosisStop("ERROR:\tp cannot generate a diseased haplotype!"), console,
        [&](const std::string& text) { shownAfter = console.str() + "|" + text; }, false);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(console.str(), "ERROR:\tp cannot generate a diseased haplotype!\nPlease press any key to exit...\n");
    EXPECT_EQ(shownAfter, "ERROR:\tp cannot generate a diseased haplotype!\n|ERROR:\tp cannot generate a diseased haplotype!");
}

TEST(DescribeError, UserErrorsAndBugsAreToldApart) {
    struct Case {
        // An exception_ptr can hold any thrown type, so unrelated exceptions and even a plain int
        // fit in one table.
        std::exception_ptr error;
        std::string text;  // the start of the description
        int status;
    };
    // Standard exceptions fall on both sides: out_of_range is reported as bad input and
    // length_error as an internal error, although both derive from logic_error, so their common
    // base cannot decide the status.
    const Case cases[] = {
        {std::make_exception_ptr(InputError("children.ped", 3, "expected 3 fields")),
         "error: children.ped:3: expected 3 fields", kExitBadInput},
        {std::make_exception_ptr(OutputError("out/x.txt", "No space left on device")),
         "error: out/x.txt: cannot write: No space left on device", kExitBadInput},
        {std::make_exception_ptr(Error("people No. 40 does not match")), "error: people No. 40", kExitBadInput},
        {std::make_exception_ptr(std::out_of_range("member index 3 is outside")), "error: member index 3",
         kExitBadInput},
        {std::make_exception_ptr(std::bad_alloc()), "error: out of memory", kExitBadInput},
        {std::make_exception_ptr(InternalError("internal error at a.cpp:7: x > 0")), "internal error at a.cpp:7: x > 0",
         kExitInternal},
        {std::make_exception_ptr(std::length_error("vector")), "internal error: vector", kExitInternal},
        {std::make_exception_ptr(42), "internal error: an unknown exception", kExitInternal},
    };
    for (const auto& c : cases) {
        const ErrorReport report = describeError(c.error);
        EXPECT_EQ(report.text.rfind(c.text, 0), 0u) << report.text;
        EXPECT_EQ(report.status, c.status) << report.text;
        const bool asksForReport = report.text.find("please report") != std::string::npos;
        // Checked in both directions: an internal error must ask for a report, and an error the
        // user can correct must not.
        EXPECT_EQ(asksForReport, c.status == kExitInternal) << report.text;
    }
}

}  // namespace
}  // namespace varnock
