// Numbers that mean what they say: one overlap measured in SNPs, base pairs
// and cM alike wherever it is reported (replicate table, summary, score), the
// window named as typed, and refusals that keep earlier results.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "cli/score.h"
#include "engine/detect_real.h"
#include "picture/calibration_picture.h"
#include "engine/replicates.h"
#include "pipeline/bp_score.h"
#include "pipeline/metrics.h"
#include "state/errors.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

using test::TempDir;

std::vector<std::string> split(const std::string& line, char by) {
    std::vector<std::string> out;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, by)) out.push_back(cell);
    return out;
}

TEST(UnitScores, OneOverlapInThreeUnits) {
    // Five SNPs at uneven base pairs and map positions.
    const std::vector<int> bp = {100, 110, 200, 400, 800};
    const std::vector<double> cM = {0.0, 0.5, 1.0, 1.5, 4.0};
    struct Case {
        const char* what;
        std::vector<Segment> found;
        int regionStart, regionEnd;
        // precision and recall in SNPs, bp, cM; NaN for "no value".
        double expected[6];
    };
    const double na = std::nan("");
    const Case cases[] = {
        // Found SNPs 1-3 against region 2-4: SNPs 2/3 and 2/3; bp [109, 400)
        // vs [199, 800): 201/291, 201/601; cM [0.5, 1.5] vs [1, 4]: 0.5/1, 0.5/3.
        {"partial overlap", {{1, 4}}, 2, 4, {2.0 / 3, 2.0 / 3, 201.0 / 291, 201.0 / 601, 0.5, 0.5 / 3}},
        {"found inside", {{2, 3}}, 0, 4, {1, 0.2, 1, 1.0 / 701, na, 0}},
        {"disjoint", {{0, 1}}, 3, 4, {0, 0, 0, 0, na, 0}},
        // Overlapping segments count once; the part past the panel is cut.
        {"overlaps and clipping", {{0, 2}, {1, 9}}, 0, 4, {1, 1, 1, 1, 1, 1}},
        {"nothing found", {}, 0, 4, {na, 0, na, 0, na, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UnitScores s = unitScores(c.found, c.regionStart, c.regionEnd, bp, cM);
        const std::optional<double> got[] = {s.snps.precision, s.snps.recall, s.bp.precision,
                                             s.bp.recall,      s.cM.precision,  s.cM.recall};
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE(k);
            if (std::isnan(c.expected[k])) {
                EXPECT_FALSE(got[k].has_value());
            } else {
                ASSERT_TRUE(got[k].has_value());
                EXPECT_NEAR(*got[k], c.expected[k], 1e-12);
            }
        }
    }
    // Without a map the cM scores stay empty.
    EXPECT_FALSE(unitScores({{1, 4}}, 2, 4, bp, {}).cM.recall.has_value());
}

TEST(ReplicateTable, MapPositionsAndScoresInEachUnitAgainstBothTruths) {
    TempDir dir;
    test::copyGoldenData(dir);
    const auto run = test::runCommand({"--quiet", "--dir", dir.path(), "--seed", "5", "--meiosis", "interval",
                                       "--replicates", "3", "--table", "rows.tsv", "compute", "--position", "1200",
                                       "merge"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = split(dir.read("rows.tsv"), '\n');
    const auto header = split(rows.at(0), '\t');
    const std::vector<std::string> tail = {"region_start_cM", "region_end_cM", "longest_start_cM", "longest_end_cM",
                                           "precision_snps",  "recall_snps",   "precision_bp",     "recall_bp",
                                           "precision_cM",    "recall_cM"};
    // After carriers (column 28), before the later additions.
    ASSERT_GT(header.size(), 29 + tail.size());
    EXPECT_EQ(std::vector<std::string>(header.begin() + 29, header.begin() + 29 + static_cast<long>(tail.size())), tail);
    EXPECT_EQ(header.at(0), "replicate");
    EXPECT_EQ(header.at(24), "distance_bp");  // the earlier columns stay where they were

    AnalysisState state;
    Observer none;
    RunOptions options;
    options.dataDir = dir.path();
    startUp(state, options, none);
    int detecting = 0;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const auto cells = split(rows[r], '\t');
        ASSERT_EQ(cells.size(), header.size());
        std::map<std::string, std::string> row;
        for (std::size_t k = 0; k < header.size(); ++k) row[header[k]] = cells[k];
        const auto cMAt = [&](const std::string& snp) { return state.geneticPositions.at(std::stoul(snp)); };
        EXPECT_DOUBLE_EQ(std::stod(row["region_start_cM"]), cMAt(row["region_start"]));
        EXPECT_DOUBLE_EQ(std::stod(row["region_end_cM"]), cMAt(row["region_end"]));
        if (row["segments"] == "0") {
            for (const char* na : {"longest_start_cM", "precision_snps", "recall_cM"}) EXPECT_EQ(row[na], "NA");
            continue;
        }
        ++detecting;
        EXPECT_DOUBLE_EQ(std::stod(row["longest_start_cM"]), cMAt(row["longest_start"]));
        EXPECT_DOUBLE_EQ(std::stod(row["longest_end_cM"]), cMAt(std::to_string(std::stoi(row["longest_end"]) - 1)));
        // The SNP score is the one the result files give.
        EXPECT_EQ(row["precision_snps"], row["precision"]);
        EXPECT_EQ(row["recall_snps"], row["recall"]);
        // bp as BED lines count it: the region's first SNP - 1 to its last.
        const double regionBp = std::stod(row["region_end_bp"]) - std::stod(row["region_start_bp"]) + 1;
        const double from = std::max(std::stod(row["longest_start_bp"]), std::stod(row["region_start_bp"]));
        const double to = std::min(std::stod(row["longest_end_bp"]), std::stod(row["region_end_bp"]));
        EXPECT_NEAR(std::stod(row["recall_bp"]), std::max(0.0, to - from + 1) / regionBp, 1e-12);
        // The same longest segment against the detectable truth, in SNPs.
        ASSERT_NE(row["detectable_start"], "NA");
        const int ds = std::stoi(row["detectable_start"]), de = std::stoi(row["detectable_end"]);
        EXPECT_DOUBLE_EQ(std::stod(row["detectable_start_cM"]), cMAt(row["detectable_start"]));
        const int s0 = std::stoi(row["longest_start"]), s1 = std::stoi(row["longest_end"]);
        const double overlap = std::max(0, std::min(de, s1 - 1) - std::max(ds, s0) + 1);
        EXPECT_NEAR(std::stod(row["detectable_precision_snps"]), overlap / (s1 - s0), 1e-12);
        EXPECT_NEAR(std::stod(row["detectable_recall_snps"]), overlap / (de - ds + 1), 1e-12);
    }
    EXPECT_GT(detecting, 0) << "the fixture should detect something";
}

/// Two of varnock's own BED lines, columns 5 to 8 included.
constexpr const char* kTruthBed = "#chrom\tstart\tend\tname\tfirst_snp\tend_snp\tstart_cM\tend_cM\n"
                                  "20\t999\t2000\tregion\t10\t20\t1\t2\n";
constexpr const char* kFoundBed = "chr20\t1499\t3000\tdetected\t15\t30\t1.5\t5\n";

TEST(Score, VarnocksOwnFilesAreScoredInEveryUnit) {
    TempDir dir;
    dir.write("truth.bed", kTruthBed);
    dir.write("found.bed", kFoundBed);
    dir.write("plain.bed", "20\t1499\t3000\n");
    const auto own = test::runCommand({"score", "--truth", "truth.bed", "--found", "found.bed"});
    ASSERT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(own.out,
              "truth_bp\tfound_bp\toverlap_bp\tprecision\trecall\ttruth_snps\tfound_snps\toverlap_snps\tprecision_snps"
              "\trecall_snps\ttruth_cM\tfound_cM\toverlap_cM\tprecision_cM\trecall_cM\n"
              "1001\t1501\t501\t0.33377748167888077\t0.5004995004995005\t10\t15\t5\t0.3333333333333333\t0.5\t1\t3.5\t"
              "0.5\t0.14285714285714285\t0.5\n");
    // Another tool's file has base pairs only.
    const auto plain = test::runCommand({"score", "--json", "--truth", "truth.bed", "--found", "plain.bed"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.out.find("\"precision\": 0.33377748167888077"), std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.find("snps"), std::string::npos) << plain.out;
}

TEST(Score, ChromosomeNamesMustMeet) {
    TempDir dir;
    dir.write("truth.bed", "20\t100\t200\n");
    dir.write("other.bed", "chr21\t100\t200\n");
    dir.write("some.bed", "20\t100\t200\nchr21\t100\t200\n");
    const auto none = test::runCommand({"score", "--truth", "truth.bed", "--found", "other.bed"});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    for (const char* named : {"other.bed", "truth.bed", "21", "20"}) {
        EXPECT_NE(none.err.find(named), std::string::npos) << named << " in: " << none.err;
    }
    const auto some = test::runCommand({"score", "--truth", "truth.bed", "--found", "some.bed"});
    EXPECT_EQ(some.status, 0) << some.err;
    EXPECT_NE(some.err.find("warning: chromosome(s) 21 of some.bed are not in truth.bed"), std::string::npos)
        << some.err;
    EXPECT_NE(some.out.find("\n100\t200\t100\t0.5\t1\n"), std::string::npos) << some.out;
}

TEST(GapMatch, AReversedOrEmptyStretchIsRefusedAndTheLastFindKept) {
    TempDir dir;
    test::copyGoldenData(dir);
    const auto first = test::runCommand(
        {"--quiet", "--dir", dir.path(), "--seed", "9", "compute", "--position", "1200", "gap-match", "--from", "0",
         "--to", "500"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string before = dir.read("gap_result.txt"), bedBefore = dir.read("gap_result.bed");
    const std::string resultBefore = dir.read("linked_region_10f.txt");
    struct Case {
        const char* what;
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
    options.dataDir = options.outDir = dir.path();
    Observer none;
    startUp(state, options, none);
    state.zoomParameters.segmentStart = 980;
    state.zoomParameters.segmentEnd = 960;
    EXPECT_THROW(gapMatch(state, options, none), Error);
    EXPECT_EQ(dir.read("gap_result.txt"), before);
}

TEST(Summary, ComputeParametersNameTheWindowAsTyped) {
    TempDir dir;
    test::copyGoldenData(dir);
    struct Case {
        std::vector<std::string> window;
        const char* expected;
    };
    // The golden map spans 6.581 cM over 2401 SNPs: 0.5 cM is 182 SNPs.
    const Case cases[] = {
        {{}, "\"delta\": 10, \"window\": 500, \"window_as_typed\": \"500\", \"step\": 500, \"step_used\": false}"},
        {{"--window", "0.5cM"},
         "\"delta\": 10, \"window\": 182, \"window_as_typed\": \"0.5cM\", \"step\": 500, \"step_used\": false}"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--quiet", "--dir", dir.path(), "--seed", "3", "--summary", "s.json",
                                         "compute", "--position", "1200"};
        args.insert(args.end(), c.window.begin(), c.window.end());
        const auto run = test::runCommand(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string summary = dir.read("s.json");
        EXPECT_NE(summary.find(c.expected), std::string::npos) << summary.substr(0, 900);
        EXPECT_NE(summary.find("\"longest_by_unit\": {\"snps\": {\"precision\": "), std::string::npos);
    }
    // A window in cM too small for the panel is named as typed and in SNPs.
    const auto small = test::runCommand({"--quiet", "--dir", dir.path(), "--seed", "3", "compute", "--position", "1200", "--window", "0.02cM"});
    EXPECT_EQ(small.status, 2);
    EXPECT_NE(small.err.find("window 0.02cM (7 SNPs on this map) does not fit"), std::string::npos) << small.err;
}

/// Replicates whose disease SNP and true region are given, to count per
/// real segment.
class FixedReplicates : public ReplicateSimulator {
public:
    CalibrationReplicate simulate(std::uint32_t, int position) override {
        // A true region far wider than any real segment: none contains it.
        return {{{position - 5, position + 5}}, position - 400, position + 400};
    }
};

TEST(Calibration, EachRealSegmentCountsTheReplicatesWhoseLocusItHolds) {
    FixedReplicates simulator;
    Observer none;
    const std::vector<Segment> real = {{100, 200}, {500, 520}};
    const Calibration c = calibrate(simulator, real, 1000, 4, 150, 1, none);
    EXPECT_EQ(c.holdingLocus, (std::vector<int>{4, 0}));
    AnalysisState state;
    for (int i = 0; i < 1000; ++i) {
        state.snpPositions.push_back(1000 + 10 * i);
        state.geneticPositions.push_back(0.01 * i);
    }
    const std::string table = calibrationTable(c, real, state);
    EXPECT_NE(table.find("real longest segment: 100 SNPs, 991 bp, 0.9900 cM\n"), std::string::npos) << table;
    EXPECT_NE(table.find("[100, 200)\t100\t991\t0.9900\t4 (1.000)\n"), std::string::npos) << table;
    const std::string svg = calibrationSvg(c, real);
    for (const char* mark : {">0.50</text>", ">1.00</text>", "disease SNP"}) {
        EXPECT_NE(svg.find(mark), std::string::npos) << mark;
    }
}

}  // namespace
}  // namespace varnock
