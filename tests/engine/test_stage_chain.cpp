// The stage table: the four stages named from the run's own window, in the
// order they ran, and every writer (the stage BED, the summary, the plot)
// naming them from the table; and the chain's hooks, which the window
// draws from, each seeing its stage as the record keeps it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/stage_chain.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

using test::TempDir;

std::vector<std::string> tableNames(int window) {
    RunRecord run;
    run.parameters.window = window;
    std::vector<std::string> names;
    for (const NamedStage& stage : stageTable(run)) names.push_back(stage.name);
    return names;
}

/// Whether each of `names` occurs in `text` (as `before` name `after`), in order.
bool inOrder(const std::string& text, const std::vector<std::string>& names, const std::string& before,
             const std::string& after) {
    std::size_t at = 0;
    for (const std::string& name : names) {
        at = text.find(before + name + after, at);
        if (at == std::string::npos) return false;
    }
    return true;
}

TEST(StageTable, NamedFromTheRunsWindowAndEveryWriterFollowsIt) {
    // The default window gives the names the result files have always had;
    // another window renames the extensions after their steps.
    EXPECT_EQ(tableNames(500), (std::vector<std::string>{"detected", "merged", "extended_250", "extended_100"}));
    const std::vector<std::string> names = tableNames(200);
    EXPECT_EQ(names, (std::vector<std::string>{"detected", "merged", "extended_100", "extended_40"}));

    TempDir dir;
    test::copyGoldenData(dir);
    const auto run = test::runCommand({"--quiet", "--dir", dir.path(), "--seed", "9", "--summary", "s.json", "--plot",
                                       "p.svg", "compute", "--position", "1200", "--window", "200"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The stage BED: every stage's lines under the table's name, in its order.
    std::vector<std::string> bedNames;
    std::istringstream bed(dir.read("linked_region_10f.bed"));
    std::string line;
    while (std::getline(bed, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string chrom, start, end, name;
        fields >> chrom >> start >> end >> name;
        if (bedNames.empty() || bedNames.back() != name) bedNames.push_back(name);
    }
    EXPECT_EQ(bedNames, names) << "the fixture finds a segment at every stage";
    EXPECT_TRUE(inOrder(dir.read("s.json"), names, "\"", "\": ["));
    // The plot labels its rows for reading, with the table's steps.
    RunRecord record;
    record.parameters.window = 200;
    const std::vector<NamedStage> table = stageTable(record);
    EXPECT_TRUE(inOrder(dir.read("p.svg"),
                        {"detected (", "merged (gap " + std::to_string(table[1].step) + ") (",
                         "extended, step " + std::to_string(table[2].step) + " (",
                         "extended, step " + std::to_string(table[3].step) + " ("},
                        ">", ""));
}

TEST(StageChain, EachHookSeesItsStageAsTheRecordKeepsIt) {
    // Windows of 20 SNPs, merge within 60, extensions by 10 and 4: the bad
    // SNPs cut detection into pieces that the later stages join and widen.
    AnalysisState state = test::patterned(400, {{100, 140}, {170, 180}, {260, 300}});
    const RunWindows windows = runWindows(20);
    std::vector<std::vector<Segment>> seen;
    StageHooks hooks;
    hooks.afterDetection = [&] { seen.push_back(state.segments); };
    hooks.afterMerge = [&] { seen.push_back(state.segments); };
    hooks.afterFirstExtension = [&] { seen.push_back(state.segments); };
    RunRecord record;
    Observer quiet;
    runStageChain(state, windows, DetectionOptions{}, DetectionOptions{}, record, quiet, nullptr, hooks);

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], record.detected);
    EXPECT_EQ(seen[1], record.merged);
    EXPECT_EQ(seen[2], record.firstExtension);
    EXPECT_EQ(state.mergedSegments, record.merged);
    EXPECT_EQ(state.segments, record.secondExtension);
    // The stages did something: merging joins detected pieces.
    EXPECT_LT(record.merged.size(), record.detected.size());
}

}  // namespace
}  // namespace varnock
