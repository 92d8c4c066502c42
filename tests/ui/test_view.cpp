// The window's commands through the view with a recording host: merge,
// extend, the gap match and the compute run, their drawing, messages and files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <sstream>

#include "detection/detect.h"
#include "engine/engine.h"
#include "platform/recorder.h"
#include "state/errors.h"
#include "state/loaders.h"
#include "tests/testlib.h"
#include "ui/view.h"

namespace varnock {
namespace {

using test::patterned;
using test::TempDir;

/// The view over a store with a headless host that keeps everything.
struct Harness {
    // The view is given state, host and options, the same objects the tests then change and
    // inspect. A test can therefore set h.state or h.options right before a command and read the
    // outcome from h.state and h.host afterwards.
    explicit Harness(AnalysisState s) : state(std::move(s)), view(state, host, options) {
        // The constructor body runs once all members exist, so the address of out can be taken
        // here although out is declared last.
        state.console = &out;
        // The handler captures this, and state.console points into the object as well, so a
        // Harness has to stay where it was built. A copy or a move would leave both pointing at
        // the old one.
        host.setPaintHandler([this](Surface& surface) { view.OnDraw(surface); });
    }
    using Line = test::DrawnLine;
    // Takes an index into host.calls. A test that notes calls.size() before a command can pass it
    // here to leave out whatever was drawn earlier.
    std::vector<Line> lines(std::size_t from = 0) const { return test::drawnLines(host.calls, from); }
    std::vector<std::string> texts() const { return test::drawnTexts(host.calls); }

    // Members are initialised in the order of declaration, so state, host and options must stay
    // above view, whose constructor receives them.
    AnalysisState state;
    HeadlessHost host;
    RunOptions options;
    DozozeveDaza view;
    std::ostringstream out;
};

// ---- merge close segments ----------------------------------------------------

TEST(MergeCommand, JoinsWithin3500AndWritesItsFile) {
    // The commands write under plain relative names and dir.read finds the results, so a TempDir
    // has to be alive before a command runs and until its files have been read.
    TempDir dir;
    Harness h{AnalysisState{}};
    h.state.diseasedStart = 1001;
    h.state.diseasedEnd = 3000;
    // The gaps sit on either side of the limit. From 1000 to 4500 is exactly 3500 and is joined;
    // from 5000 to 8501 is 3501 and stays open.
    h.state.segments = {{0, 1000}, {4500, 5000}, {8501, 9000}};
    h.view.OnMergeCloseSegments();
    EXPECT_EQ(h.state.segments, (std::vector<Segment>{{0, 5000}, {8501, 9000}}));
    EXPECT_EQ(h.host.messages, std::vector<std::string>{"the end, and close segments are merged"});
    // The diseased region counts both ends, 3000 - 1001 + 1 = 2000 SNPs, while a segment leaves
    // out its end, 5000 - 0 = 5000. The first segment covers the whole region, so precision is
    // 2000 / 5000 = 0.4 and recall 2000 / 2000 = 1. The second, 499 long, misses it and gets 0 for
    // both.
    EXPECT_EQ(dir.read("linked_region_10f_3500.txt"),
              "new result after merging segments within distance of 3500 \n"
              "SNPs: 0-->5000\n"
              "SNPs: 8501-->9000\n"
              "diseased region\tdiseased_length\tget_region\tget_length\tprecision\trecall\n"
              "[1001, 3000]\t2000\t[0, 5000)\t5000\t0.4\t1\n"
              "\n"
              "[1001, 3000]\t2000\t[0, 5000)\t5000\t0.4\t1\n"
              "[1001, 3000]\t2000\t[8501, 9000)\t499\t0\t0\n");
    // Green diseased line, then one red line per segment, all width 4 on the client area.
    const auto lines = h.lines();
    // An ASSERT, because the lines below index into the vector and must not run on a shorter one.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (Harness::Line{20, 560, 42, 560, kGreen, 4, DrawCall::Target::Client}));
    EXPECT_EQ(lines[1], (Harness::Line{10, 580, 63, 580, kRed, 4, DrawCall::Target::Client}));
    EXPECT_EQ(lines[2], (Harness::Line{101, 580, 106, 580, kRed, 4, DrawCall::Target::Client}));

    h.view.OnMergeCloseSegments();  // again: nothing left to merge
    EXPECT_EQ(h.host.messages.back(), "the end, and no segments can be merged");
}

TEST(MergeCommand, ChainCollapsesAndEmptyStateWritesTitleOnly) {
    TempDir dir;
    Harness h{AnalysisState{}};
    // The gaps are 2000 and 3000. The third segment is 6000 away from the first one's old end at
    // 1000, so it only joins if its distance is measured from the end of the segment merged so
    // far, 4000.
    h.state.segments = {{0, 1000}, {3000, 4000}, {7000, 8000}};
    h.view.OnMergeCloseSegments();
    EXPECT_EQ(h.state.segments, (std::vector<Segment>{{0, 8000}}));

    Harness empty{AnalysisState{}};
    // Running in the same directory shows that a command with no segments still replaces the file
    // the previous one left, with the title and an empty line.
    empty.view.OnMergeCloseSegments();
    EXPECT_EQ(dir.read("linked_region_10f_3500.txt"), "new result after merging segments within distance of 3500 \n\n");
    EXPECT_EQ(empty.host.messages.back(), "the end, and no segments can be merged");
    EXPECT_EQ(empty.lines().size(), 1u);  // only the green line
}

// ---- extend2000 ------------------------------------------------------------------

TEST(ExtendCommand, LeftFlankWalksBackWithinReach) {
    struct Case {
        // Stretches whose windows the detection rejects; the rest of the patterned panel is
        // accepted. The flank examined is [8000, 10000), the 2000 SNPs before the segment.
        std::vector<std::pair<int, int>> bad;
        // Start of the segment afterwards. A found piece is taken when its end is at most 500 from
        // the current start, and the start then moves to that of the piece. In the second case
        // 9500 is reached first, and from there 9000 + 500 >= 9500 brings in the piece starting at
        // 8000.
        int start;
    } cases[] = {
        {{{8000, 9000}}, 9000},             // flank finds [9000, 10000)
        {{{9000, 9500}}, 8000},             // [8000, 9000) and [9500, 10000): 9500, then 8000
        {{{9000, 10000}}, 10000},           // only [8000, 9000): 9000 + 500 < 10000
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto bad = c.bad;
        // With the right flank rejected, the end cannot move, so the message below depends on the
        // left side alone.
        bad.push_back({12000, 16000});  // nothing on the right
        Harness h{patterned(16000, bad)};
        h.state.segments = {{10000, 12000}};
        h.view.OnExtendSegments();
        EXPECT_EQ(h.state.segments[0].start, c.start);
        // An unchanged start of 10000 marks the case in which nothing was extended, and that has a
        // message of its own.
        EXPECT_EQ(h.host.messages.back(), c.start == 10000 ? "the end, and no new valid egments are detected"
                                                           : "the end, and new valid segments are detected");
    }
}

TEST(ExtendCommand, RightFlankReachAndPanelEnd) {
    TempDir dir;
    {
        // The left flank is rejected throughout, so only the end can move. The right flank is
        // [12000, 14000), and its accepted piece starts at 12500, exactly 500 past the end.
        Harness h{patterned(16000, {{8000, 10000}, {12000, 12500}, {13000, 16000}})};
        h.state.segments = {{10000, 12000}};
        h.view.OnExtendSegments();
        EXPECT_EQ(h.state.segments[0].end, 13000);  // [12500, 13000) is within reach
    }
    {
        // Here the accepted piece starts at 13000, which is 1000 past the end at 12000. Nothing
        // lies between to bridge the distance, so the end stays.
        Harness h{patterned(16000, {{8000, 10000}, {12000, 13000}, {13500, 16000}})};
        h.state.segments = {{10000, 12000}};
        h.view.OnExtendSegments();
        EXPECT_EQ(h.state.segments[0].end, 12000);  // [13000, 13500) alone is too far
    }
    {
        // Ending 700 before the panel's end: windows of 500 and 200, both found.
        Harness h{patterned(10700, {{8000, 10000}})};
        h.state.segments = {{10000, 10000}};
        // A segment one SNP long is enough, since the flank is measured from its end. The 2000
        // SNPs after 10000 are cut to the 700 that the panel still has.
        h.state.segments[0] = {9999, 10000};
        h.view.OnExtendSegments();
        EXPECT_EQ(h.state.segments[0].end, 10700);
    }
}

TEST(ExtendCommand, LeftFlankNearTheStart) {
    TempDir dir;
    Harness h{patterned(5000, {{3000, 5000}})};
    // Only 1500 SNPs lie before the segment, so the left flank is cut at SNP 0 instead of starting
    // at -500. On the right, [2000, 3000) is accepted and the rest of the flank rejected.
    h.state.segments = {{1500, 2000}};
    h.view.OnExtendSegments();
    EXPECT_EQ(h.state.segments[0], (Segment{0, 3000}));  // [0, 1500) in windows of 500; right up to 3000
    Harness zero{patterned(5000, {{2000, 5000}})};
    // A segment that starts at SNP 0 has no left flank at all, and its right flank is rejected
    // from 2000 on, so it must come back unchanged.
    zero.state.segments = {{0, 2000}};
    zero.view.OnExtendSegments();
    EXPECT_EQ(zero.state.segments[0], (Segment{0, 2000}));
}

TEST(ExtendCommand, JoinsWithin500WithoutCountingAsExtension) {
    TempDir dir;
    Harness h{patterned(4000, {{0, 4000}})};  // every flank detection is empty
    // The gap from 1000 to 1400 is 400, within the joining distance of 500. The list gets shorter,
    // yet the message still reports no extension, because only pieces found in the flanks count as
    // one.
    h.state.segments = {{0, 1000}, {1400, 3000}};
    h.view.OnExtendSegments();
    EXPECT_EQ(h.state.segments, (std::vector<Segment>{{0, 3000}}));
    EXPECT_EQ(h.host.messages.back(), "the end, and no new valid egments are detected");
    Harness empty{AnalysisState{}};
    empty.view.OnExtendSegments();
    EXPECT_EQ(dir.read("linked_region_10f_extend2000.txt"),
              "new result after extending every valid segment to both ends by 2000\n\n");
}

// ---- gap match ------------------------------------------------------------------------

TEST(GapMatch, PassesShiftCumulatively) {
    TempDir dir;
    Harness h{patterned(3000, {})};
    auto& z = h.state.zoomParameters;
    // Pass i, counted from 0, moves the start by i times the shift, here 10, on top of the earlier
    // moves: 1000, then 1000 + 10 = 1010, then 1010 + 20 = 1030. The end stays at 2000.
    z.segmentStart = 1000;
    z.segmentEnd = 2000;
    z.times = 3;
    h.view.runGapMatch();
    // The start of the last pass is written back to the parameters, so running the command again
    // would continue from 1030 and not from 1000.
    EXPECT_EQ(z.segmentStart, 1030);
    EXPECT_EQ(dir.read("gap_result.txt"),
              "gap match result for the 1 time:\nSNPs: 1000-->2000\n"
              "gap match result for the 2 time:\nSNPs: 1010-->2000\n"
              "gap match result for the 3 time:\nSNPs: 1030-->2000\n");
    // The finds overlap almost entirely, yet each pass keeps its own. Joining happens within a
    // pass, not between passes.
    EXPECT_EQ(h.state.gapMatchSegments.size(), 3u);
    EXPECT_EQ(h.state.mergedSegments.size(), 3u);
    EXPECT_EQ(h.host.messages.back(), "new segment found the end");
}

TEST(GapMatch, JoinWithinThreeSteps) {
    TempDir dir;
    // Windows of 125 from 1000: [1250, 1500) rejected (gap 250 <= 375: joined).
    // [1750, 2250) rejected: a gap of 500 stays open.
    Harness h{patterned(3000, {{1250, 1500}, {1750, 2250}})};
    auto& z = h.state.zoomParameters;
    z.segmentStart = 1000;
    z.segmentEnd = 2500;
    h.view.runGapMatch();
    EXPECT_EQ(dir.read("gap_result.txt"), "gap match result for the 1 time:\nSNPs: 1000-->1750\nSNPs: 2250-->2500\n");
    EXPECT_EQ(h.state.gapMatchSegments, (std::vector<Segment>{{1000, 1750}, {2250, 2500}}));
    // Exactly 375 is joined.
    Harness exact{patterned(3000, {{1250, 1625}})};
    exact.state.zoomParameters.segmentStart = 1000;
    exact.state.zoomParameters.segmentEnd = 2000;
    exact.view.runGapMatch();
    EXPECT_EQ(exact.state.gapMatchSegments, (std::vector<Segment>{{1000, 2000}}));
}

TEST(GapMatch, NoPassesAndRefusedStep) {
    TempDir dir;
    Harness h{patterned(3000, {})};
    // Running no passes is a valid request: the file is still written, but empty, and the message
    // says that nothing was found.
    h.state.zoomParameters.times = 0;
    h.view.runGapMatch();
    EXPECT_EQ(dir.read("gap_result.txt"), "");
    EXPECT_EQ(h.host.messages.back(), "no new segment found,the end");

    // A marker text shows whether the file was touched. An empty file would not do, as that is
    // what the run above leaves.
    dir.write("gap_result.txt", "kept");
    h.state.zoomParameters.times = 1;
    // A step of 0 would never advance through the stretch, so it is refused instead of searched.
    h.state.zoomParameters.step = 0;
    h.view.runGapMatch();
    EXPECT_EQ(dir.read("gap_result.txt"), "kept");  // refused before anything is touched
    EXPECT_NE(h.host.messages.back().find("at least 1"), std::string::npos);
}

TEST(GapMatch, PassStartsNeverWrapAndStopOutsideTheStretch) {
    // Every window of the patterned store is accepted, so each pass searched
    // reports [its start, to) under its own number.
    constexpr int kMax = std::numeric_limits<int>::max();
    const struct Case {
        const char* what;
        // Several cases pass the largest int as times. They can only finish in reasonable time if
        // the search stops at the first pass that leaves the stretch and does not count through
        // the rest.
        int from, to, shift, times;
        std::vector<std::pair<int, int>> passes;  // (pass number, start) of the passes searched
        // This is the start of the last pass that was searched, not of the one that fell outside.
        // With 0, 3000 and a shift of 1000, the third pass would start at 1000 + 2000 = 3000,
        // which is no longer below the end, so 1000 remains. If no pass was searched, the start
        // keeps its old value.
        int lastStart;                            // segmentStart afterwards
    } cases[] = {
        // Starts 1000 + 51 * (0 + 1 + ... + i) pass 2400 at pass 8; pass 126495
        // used to wrap around 2^32 to 395, left of the stretch.
        {"a run that once wrapped", 1000, 2400, 51, 126495,
         {{1, 1000}, {2, 1051}, {3, 1153}, {4, 1306}, {5, 1510}, {6, 1765}, {7, 2071}}, 2071},
        {"as many passes as there can be", 0, 3000, 1000, kMax, {{1, 0}, {2, 1000}}, 1000},
        {"a shift that leaves at once", 0, 3000, kMax, kMax, {{1, 0}}, 0},
        // Negative shifts move left, out of the stretch's start, as they always
        // did, and stop once below SNP 0.
        {"moving left", 2000, 2500, -300, 5, {{1, 2000}, {2, 1700}, {3, 1100}, {4, 200}}, 200},
        {"moving left for ever", 10, 100, -1, kMax, {{1, 10}, {2, 9}, {3, 7}, {4, 4}, {5, 0}}, 0},
        // A start left of SNP 0 (a zoom pick left of its margin) is shifted in.
        {"from left of the panel", -8, 500, 10, 3, {{2, 2}, {3, 22}}, 22},
        {"no shift: the same stretch each pass", 100, 200, 0, 3, {{1, 100}, {2, 100}, {3, 100}}, 100},
        {"from >= to searches nothing", 500, 500, 10, kMax, {}, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Harness h{patterned(3000, {})};
        auto& z = h.state.zoomParameters;
        z.segmentStart = c.from;
        z.segmentEnd = c.to;
        z.shiftUnit = c.shift;
        z.times = c.times;
        h.view.runGapMatch();
        std::string expected;
        std::vector<Segment> found;
        // The pass number comes from the case and not from the position in the list, because a
        // skipped pass still uses up its number. From -8 with a shift of 10, pass 1 is not
        // searched, pass 2 starts at 2 and pass 3 at 2 + 20 = 22.
        for (auto [pass, start] : c.passes) {
            expected += "gap match result for the " + std::to_string(pass) + " time:\nSNPs: " + std::to_string(start) +
                        "-->" + std::to_string(c.to) + "\n";
            found.push_back({start, c.to});
        }
        EXPECT_EQ(dir.read("gap_result.txt"), expected);
        EXPECT_EQ(h.state.gapMatchSegments, found);
        EXPECT_EQ(z.segmentStart, c.lastStart);
        EXPECT_EQ(h.host.messages.back(), found.empty() ? "no new segment found,the end" : "new segment found the end");
    }
}

TEST(GapMatch, AStretchPastThePanelIsRefusedBeforeAnythingChanges) {
    const struct {
        int from, to;
        // Compared as the beginning of the message, so a case may leave out the closing hint. The
        // end is an exclusive bound, which is why 3000 is allowed in a panel whose last SNP is
        // 2999.
        const char* message;
    } cases[] = {
        {0, 999999,
         "the stretch [0, 999999) of the gap match ends outside the panel, which has 3000 SNPs (expected an end from "
         "0 to 3000)"},
        {-8, -3, "the stretch [-8, -3) of the gap match ends outside the panel, which has 3000 SNPs"},
        {3001, 10,
         "the stretch [3001, 10) of the gap match starts past the end of the panel, which has 3000 SNPs (expected a "
         "start of at most 3000)"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("gap_result.txt", "kept");
        Harness h{patterned(3000, {})};
        h.state.zoomParameters.segmentStart = c.from;
        h.state.zoomParameters.segmentEnd = c.to;
        try {
            h.view.runGapMatch();
            // Reached only if the call did not throw; without it, a stretch wrongly accepted would
            // show up only indirectly in the checks below.
            ADD_FAILURE() << "accepted [" << c.from << ", " << c.to << ")";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
        EXPECT_EQ(dir.read("gap_result.txt"), "kept");
        EXPECT_TRUE(h.state.gapMatchSegments.empty());
        // A refusal travels as an exception only, so the host must not have been shown a closing
        // message as well.
        EXPECT_TRUE(h.host.messages.empty());
    }
    // The whole panel is a stretch like any other.
    TempDir dir;
    Harness h{patterned(3000, {})};
    h.state.zoomParameters.segmentEnd = 3000;
    h.view.runGapMatch();
    EXPECT_EQ(h.state.gapMatchSegments, (std::vector<Segment>{{0, 3000}}));
}

/// Asks to cancel when polled for the (k + 1)-th time, after pass k.
class CancelAfter : public Observer {
public:
    explicit CancelAfter(int passes) : passes_(passes) {}
    // Keeps the text and drops the second argument, so the tests can compare plain strings.
    void note(std::string_view text, std::string_view) override { messages.emplace_back(text); }
    // Compares before counting, so with passes_ = 2 the polls return false, false, true. After
    // that it would return false again, so a search that ignored the request would run on and show
    // up in the poll count.
    bool cancelRequested() override { return polls++ == passes_; }
    std::vector<std::string> messages;
    int polls = 0;

private:
    int passes_;
};

TEST(GapMatch, CancelBetweenPassesChangesNothing) {
    // With 0 the request comes before the first pass, with 2 after two of the five, when there are
    // finds that have to be thrown away.
    for (int passes : {0, 2}) {
        SCOPED_TRACE(passes);
        TempDir dir;
        dir.write("gap_result.txt", "kept");
        AnalysisState state = patterned(3000, {});
        // Earlier results that differ from anything this search would find, since all of its finds
        // end at 2000. If they are still there afterwards, the new ones were neither stored nor
        // added.
        state.gapMatchSegments = {{5, 10}};
        state.mergedSegments = {{0, 10}, {5, 10}};
        auto& z = state.zoomParameters;
        z.segmentStart = 1000;
        z.segmentEnd = 2000;
        z.times = 5;
        CancelAfter observer(passes);
        // Called directly and not through the view, so that the test can supply its own observer.
        const CommandRecord record = gapMatch(state, RunOptions{}, observer);
        // The search polls once before each pass and never again after the request has been
        // granted.
        EXPECT_EQ(observer.polls, passes + 1);
        EXPECT_EQ(observer.messages, std::vector<std::string>{kGapMatchCancelled});
        EXPECT_EQ(dir.read("gap_result.txt"), "kept");
        EXPECT_EQ(state.gapMatchSegments, (std::vector<Segment>{{5, 10}}));
        EXPECT_EQ(state.mergedSegments, (std::vector<Segment>{{0, 10}, {5, 10}}));
        // The start is moved only when a search completes. A cancelled one can therefore be
        // repeated with the same stretch.
        EXPECT_EQ(z.segmentStart, 1000);
        EXPECT_FALSE(record.changed);
        EXPECT_TRUE(record.segments.empty());
        // Output is first written under a .part name, and a cancelled search must not leave such a
        // file behind.
        EXPECT_FALSE(dir.exists("gap_result.txt.part"));
    }
}

// ---- the compute run ---------------------------------------------------------------------

class ComputeRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The golden dataset: 2,400 SNPs with real sharing; seed 9 finds
        // the segment [500, 1500) around the disease at SNP 1200.
        test::copyGoldenData(dir);
        // The seed is fixed before the data is loaded and any run begins. The expected segment
        // [500, 1500) holds for this seed and for the disease position set below, so changing
        // either means new expected values.
        harness.state.random.setFixedSeed(9u);
        HostObserver observer(harness.host, harness.state);
        startUp(harness.state, harness.options, observer);
        harness.state.computeParameters.diseasePosition = 1200;
    }
    // Declared before harness, so that the directory exists before the harness is built and
    // outlives it.
    TempDir dir;
    Harness harness{AnalysisState{}};
};

TEST_F(ComputeRun, StepsDrawingAndMessagesInOrder) {
    Harness& h = harness;
    // Remembers how much was drawn before the run, so that only the drawing of the run itself is
    // examined.
    const std::size_t before = h.host.calls.size();
    h.view.OnStartCompute();
    // The last message contains the elapsed time, which cannot be predicted, so it is compared
    // with itself. This line fixes the number of messages and the first two texts; the line below
    // checks how the last one begins.
    EXPECT_EQ(h.host.messages, (std::vector<std::string>{"Reading data from file, please wait for a while...",
                                                         "computation is beginning:",
                                                         h.host.messages.back()}));
    EXPECT_EQ(h.host.messages.back().rfind("end,and the time is:", 0), 0u);
    EXPECT_EQ(h.host.dialogs, std::vector<int>{StepInput::kId});

    // What the run drew on the client area: the green diseased line at 560,
    // then a red line at 580 per final segment.
    std::vector<Harness::Line> runLines;
    for (const auto& line : h.lines(before)) {
        if (line.target == DrawCall::Target::Client && (line.y0 == 560 || line.y0 == 580)) runLines.push_back(line);
        // Stops after one diseased line and one line per segment, so later drawing at the same
        // heights, such as a repaint, does not add to the list.
        if (runLines.size() == 1 + h.state.segments.size()) break;
    }
    ASSERT_EQ(h.state.segments, (std::vector<Segment>{{500, 1500}}));
    ASSERT_EQ(runLines.size(), 1 + h.state.segments.size());
    const auto& record = h.view.lastRun();
    // The record holds the diseased start counted from 0, as ViewScale takes it here. The state
    // holds the same start plus one, which is checked further down.
    EXPECT_EQ(runLines[0], (Harness::Line{ViewScale(h.state.snpCount()).x(record.diseasedStart), 560, ViewScale(h.state.snpCount()).x(record.diseasedEnd), 560, kGreen, 4,
                                          DrawCall::Target::Client}));
    for (std::size_t k = 0; k < h.state.segments.size(); ++k) {
        EXPECT_EQ(runLines[k + 1].color, kRed);
        EXPECT_EQ(runLines[k + 1].x0, ViewScale(h.state.snpCount()).x(h.state.segments[k].start));
    }
    // Both texts in red at their places; the result layer is on screen after
    // the final repaint (the third paint of the run).
    const auto texts = h.texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](auto& t) { return t.rfind("400,85:precision:", 0) == 0; }));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](auto& t) { return t.rfind("650,85:end,and the time is:", 0) == 0; }));
    EXPECT_EQ(h.view.viewState().drawCount, 3);
    EXPECT_EQ(record.diseasedStart + 1, h.state.diseasedStart);
    EXPECT_EQ(h.state.mergedSegments, record.merged);
    EXPECT_EQ(h.state.referencePanel.size(), 320u);
    EXPECT_EQ(h.state.genotypedIndividuals.size(), 10u);
    EXPECT_TRUE(dir.exists("linked_region_10f.txt"));
}

TEST_F(ComputeRun, SecondRunStartsLikeTheFirst) {
    Harness& h = harness;
    h.view.OnStartCompute();
    const std::string first = dir.read("linked_region_10f.txt");
    const std::string firstOut = h.out.str();
    h.out.str("");
    h.view.OnStartCompute();  // the same fixed seed
    const std::string second = dir.read("linked_region_10f.txt");
    const auto timing = first.find("the times is");
    // The result file ends with a time that differs between runs, so the comparison stops where
    // that text begins.
    EXPECT_EQ(second.substr(0, second.find("the times is")), first.substr(0, timing));
    EXPECT_EQ(h.out.str(), firstOut);
    // Still 320 and 10 as after one run: a second run must replace the loaded panel and
    // individuals and not append to them.
    EXPECT_EQ(h.state.referencePanel.size(), 320u);
    EXPECT_EQ(h.state.genotypedIndividuals.size(), 10u);
}

TEST_F(ComputeRun, AFailedRunLeavesThePreviousResults) {
    Harness& h = harness;
    h.view.OnStartCompute();
    const auto segments = h.state.segments;
    const auto region = std::pair{h.state.diseasedStart, h.state.diseasedEnd};
    const auto panelSize = h.state.referencePanel.size();
    // One member's alleles stand for the simulated data. A failed run must not leave new genotypes
    // in memory beside the old segments.
    const auto member40 = h.state.members[40].haplotype1.alleles;
    const char* const files[] = {"test_of_meiosis.txt", "genotype.txt", "linked_region_10f.txt"};
    std::vector<std::string> previous;
    // Read after the successful run, so these are the exact texts that each failed run has to
    // leave in place.
    for (const char* name : files) previous.push_back(dir.read(name));
    const std::string panel = dir.read(kReferencePanelFile);
    const std::string children = dir.read("children.ped");
    // children.ped is checked before the data files are written, the panel
    // while they are: neither leaves the new data files beside the old result.
    const std::pair<const char*, std::string> broken[] = {
        {"children.ped", "m40 1 0\nm41 1\n"},  // broken on line 2
        {kReferencePanelFile, panel.substr(0, panel.find('\n') + 1) + "rs1 x A\n"},
    };
    // With the old seed a run would write the same data again, and files replaced by mistake would
    // go unnoticed.
    h.state.random.setFixedSeed(4u);  // another run than the one on disk
    for (int threads : {1, 2}) {
        h.options.detection.threads = threads;
        for (const auto& [name, text] : broken) {
            SCOPED_TRACE(std::string(name) + ", threads " + std::to_string(threads));
            dir.write(name, text);
            EXPECT_THROW(h.view.OnStartCompute(), InputError);
            // The sound inputs go back before the checks, so the next round has exactly one broken
            // file.
            dir.write("children.ped", children);
            dir.write(kReferencePanelFile, panel);
            EXPECT_EQ(h.state.segments, segments);
            EXPECT_EQ(std::pair(h.state.diseasedStart, h.state.diseasedEnd), region);
            EXPECT_EQ(h.state.referencePanel.size(), panelSize);
            EXPECT_EQ(h.state.genotypedIndividuals.size(), 10u);
            EXPECT_EQ(h.state.members[40].haplotype1.alleles, member40);
            for (std::size_t k = 0; k < std::size(files); ++k) EXPECT_EQ(dir.read(files[k]), previous[k]) << files[k];
        }
    }
}

TEST_F(ComputeRun, AFollowUpCommandReplacesItsTextAndBedTogether) {
    // A BED target that cannot be written leaves the command's text file as
    // it was, not a new text beside an old BED.
    Harness& h = harness;
    h.view.OnStartCompute();
    // Needed by the gap match only: the two other commands work on the segments that the run
    // found.
    h.state.zoomParameters.segmentStart = 500;
    h.state.zoomParameters.segmentEnd = 1500;
    struct Case {
        const char* text;
        const char* bed;
        void (DozozeveDaza::*run)();
    } cases[] = {
        {"linked_region_10f_3500.txt", "linked_region_10f_3500.bed", &DozozeveDaza::OnMergeCloseSegments},
        {"linked_region_10f_extend2000.txt", "linked_region_10f_extend2000.bed", &DozozeveDaza::OnExtendSegments},
        {"gap_result.txt", "gap_result.bed", &DozozeveDaza::runGapMatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dir.write(c.text, "kept");
        // A directory under the name of the BED file makes writing that file fail, whatever
        // permissions the test runs with.
        std::filesystem::create_directory(c.bed);
        EXPECT_THROW((h.view.*c.run)(), OutputError);
        EXPECT_EQ(dir.read(c.text), "kept");
    }
}

TEST_F(ComputeRun, AWindowCommandIsRefusedWhileAnotherProcessWritesResults) {
    Harness& h = harness;
    // Holds the result lock of this directory under another process id, which the message has to
    // name.
    test::LockHolder holder(dir.path());
    try {
        h.view.OnMergeCloseSegments();
        ADD_FAILURE() << "the command ran";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "another varnock process (pid " + std::to_string(holder.pid()) +
                                             ") is writing results in the current directory; run the command "
                                             "again when it has ended");
    }
    EXPECT_FALSE(dir.exists("linked_region_10f_3500.txt"));
    holder.release();
    // The same view and state succeed once the lock is gone, so the refusal left nothing behind
    // that blocks a later command.
    h.view.OnMergeCloseSegments();
    EXPECT_TRUE(dir.exists("linked_region_10f_3500.txt"));
}

// The reference panel may be read on a second thread while the results are
// written; what the run reports must not depend on it: the first broken file
// in reading order, its warnings after the genotype file's.
TEST_F(ComputeRun, ErrorsAndWarningsComeInReadingOrderOnAnyThreadCount) {
    Harness& h = harness;
    const std::string panel = dir.read(kReferencePanelFile);
    const std::string children = dir.read("children.ped");
    const std::size_t headerEnd = panel.find('\n') + 1;
    const std::string brokenPanel = panel.substr(0, headerEnd) + "rs1 x A\n";
    // Returns the text of an input error, or a fixed text if the run succeeds. Other exceptions
    // are not caught and fail the test.
    auto messageOf = [&] {
        try {
            h.view.OnStartCompute();
        } catch (const InputError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    for (int threads : {1, 2}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        h.options.detection.threads = threads;
        // With both files broken, the panel may fail first on its own thread, yet the error
        // reported has to be the one in children.ped.
        dir.write(kReferencePanelFile, brokenPanel);
        dir.write("children.ped", "m40 1 0\nm41 1\n");
        EXPECT_EQ(messageOf().find("children.ped:2:"), 0u);
        dir.write("children.ped", children);
        EXPECT_EQ(messageOf().find(std::string(kReferencePanelFile) + ":2:"), 0u);

        // The panel warns of a row past the SNPs (genotype.txt holds exactly
        // the columns children.ped names, so it has nothing to warn of).
        dir.write(kReferencePanelFile, panel + panel.substr(headerEnd, panel.find('\n', headerEnd) + 1 - headerEnd));
        // Warnings pile up in the state, so the list is emptied before exactly one is expected.
        h.state.warnings.clear();
        h.view.OnStartCompute();
        ASSERT_EQ(h.state.warnings.size(), 1u);
        EXPECT_EQ(h.state.warnings[0].rfind(kReferencePanelFile, 0), 0u) << h.state.warnings[0];
        dir.write("children.ped", children);
        dir.write(kReferencePanelFile, panel);
    }
}

TEST_F(ComputeRun, CancelChangesNothing) {
    Harness& h = harness;
    // Every dialog is answered with Cancel, so the run ends at its input dialog, before anything
    // is simulated or written.
    h.host.onDialog = [](DialogModel&) { return DialogResult::Cancel; };
    h.view.OnStartCompute();
    EXPECT_FALSE(dir.exists("linked_region_10f.txt"));
    EXPECT_FALSE(dir.exists("test_of_meiosis.txt"));
    EXPECT_TRUE(h.state.segments.empty());
    EXPECT_EQ(h.state.diseasedEnd, 110000);
}

TEST_F(ComputeRun, RunValuesTheDataCannotServeAreRefused) {
    struct Case {
        // Each case has one value that does not fit the 50 members and 2,400 SNPs of the dataset:
        // fewer people than the pedigree holds, 51 inputs out of 50 people, a negative count, or
        // index 2400 where the last one is 2399.
        int people, inputs, position;
        const char* message;
    } cases[] = {
        {40, 10, 1200, "people No. 40 does not match the pedigree, which has 50 members"},
        {50, 51, 1200, "input individuals No. 51 must lie between 0 and people No. 50"},
        {50, -1, 1200, "input individuals No. -1"},
        {50, 10, 2400, "diseased position 2400 is not a SNP index of the panel (expected 0 to 2399)"},
    };
    for (const auto& c : cases) {
        // All three values are set anew for each case, so nothing from the one before carries
        // over.
        auto& p = harness.state.computeParameters;
        p.peopleCount = c.people;
        p.inputCount = c.inputs;
        p.diseasePosition = c.position;
        try {
            harness.view.OnStartCompute();
            ADD_FAILURE() << c.message;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
        EXPECT_FALSE(dir.exists("test_of_meiosis.txt"));
    }
}

TEST(GapMatch, AReversedOrEmptyStretchIsRefusedAndTheLastFindKept) {
    TempDir dir;
    test::copyGoldenData(dir);
    // One command line runs a compute and then a gap match, which gives the files that the refused
    // commands below must leave alone.
    const auto first = test::runCommand(
        {"--quiet", "--dir", dir.path(), "--seed", "9", "compute", "--position", "1200", "gap-match", "--from", "0",
         "--to", "500"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string before = dir.read("gap_result.txt"), bedBefore = dir.read("gap_result.bed");
    const std::string resultBefore = dir.read("linked_region_10f.txt");
    struct Case {
        const char* what;
        // Appended to the common options. A chain that starts with compute shows that a wrong
        // stretch further along stops the whole command line.
        std::vector<std::string> chain;
        const char* message;
    };
    const Case cases[] = {
        {"given reversed", {"gap-match", "--from", "980", "--to", "960"}, "--from 980 lies past --to 960"},
        {"after a compute",
         {"compute", "--position", "1200", "gap-match", "--from", "980", "--to", "960"},
         "--from 980 lies past --to 960"},
        // Empty: it would search nothing, yet empty the last find's files.
        {"empty", {"gap-match", "--from", "960", "--to", "960"}, "--from 960 equals --to 960"},
        {"empty after a compute",
         {"compute", "--position", "1200", "gap-match", "--from", "0", "--to", "0"},
         "--from 0 equals --to 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--quiet", "--dir", dir.path(), "--seed", "9"};
        args.insert(args.end(), c.chain.begin(), c.chain.end());
        const auto run = test::runCommand(args);
        // Exit status 2 stands for a refused command line, as opposed to 0 for the run above.
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(dir.read("gap_result.txt"), before);
        EXPECT_EQ(dir.read("gap_result.bed"), bedBefore);
    }
    // Refused before anything ran at all.
    EXPECT_EQ(dir.read("linked_region_10f.txt"), resultBefore);

    // The window's zoom dialog reaches the search without the command line:
    // the search itself refuses a reversed stretch before opening a file.
    AnalysisState state;
    RunOptions options;
    // Input and output both point at the prepared directory, because this state is set up without
    // the command line's --dir.
    options.dataDir = options.outDir = dir.path();
    Observer none;
    startUp(state, options, none);
    // Both ends lie inside the 2,400 SNPs, so only their order can cause the refusal. An empty
    // stretch, by contrast, is refused on the command line but accepted by the search itself,
    // which then finds nothing.
    state.zoomParameters.segmentStart = 980;
    state.zoomParameters.segmentEnd = 960;
    EXPECT_THROW(gapMatch(state, options, none), Error);
    EXPECT_EQ(dir.read("gap_result.txt"), before);
}

}  // namespace
}  // namespace varnock
