// The run panel's rows and the files it saves.
#include <algorithm>

#include <gtest/gtest.h>

#include "ui/run_report.h"

namespace varnock {
namespace {

/// A panel of 10 SNPs at 100, 200, ... bp and 0.5, 1, ... cM, and a session
/// of a compute run (true region 2..6) followed by a merge.
struct Session {
    // SNP k of this panel lies at 100 * (k + 1) bp and 0.5 * (k + 1) cM, so index 2 is 300 bp and
    // 1.5 cM. The expected strings in the tests below are worked out from these two rules, and a
    // change to either moves nearly all of them.
    AnalysisState state;
    std::vector<CommandRecord> records;
    Session() {
        for (int i = 0; i < 10; ++i) {
            state.snpPositions.push_back(100 * (i + 1));
            state.geneticPositions.push_back(0.5 * (i + 1));
        }
        CommandRecord compute;
        compute.name = "compute";
        compute.run.seed = 15;
        // Segments are half-open: {1, 3} covers SNPs 1 and 2, so its row shows 2 SNPs ending at
        // 300 bp, the position of SNP 2.
        compute.run.detected = {{1, 3}, {4, 6}};
        compute.run.merged = {{1, 6}};
        compute.run.firstExtension = {{0, 7}};
        compute.run.secondExtension = {{0, 8}};
        // Unlike the segments, this pair is inclusive at both ends: 2 to 6 is five SNPs and is
        // reported with end_snp 7.
        compute.diseasedStart = 2;
        compute.diseasedEnd = 6;
        // Precision first, then recall. The two records differ in precision, 0.5 against 0.25, so
        // the text report's two score lines can be told apart.
        compute.score = {0.5, 1};
        CommandRecord merge;
        merge.name = "merge";
        merge.segments = {{0, 12}};  // runs past the panel: clipped
        merge.score = {0.25, 1};
        records = {compute, merge};
    }
};

TEST(RunReport, TsvHasTheTrueRegionThenEveryStageInSnpsBpAndCm) {
    Session s;
    // The bp and cM ends are those of the last SNP inside, end_snp - 1: merged 1 to 6 ends at SNP
    // 5, 600 bp and 3 cM. The merge's {0, 12} is cut to the 10 SNPs there are and ends at SNP 9,
    // 1000 bp.
    EXPECT_EQ(runReportTsv(s.state, s.records),
              "stage\tfirst_snp\tend_snp\tsnps\tstart_bp\tend_bp\tstart_cM\tend_cM\n"
              "true_region\t2\t7\t5\t300\t700\t1.5\t3.5\n"
              "detected\t1\t3\t2\t200\t300\t1\t1.5\n"
              "detected\t4\t6\t2\t500\t600\t2.5\t3\n"
              "merged\t1\t6\t5\t200\t600\t1\t3\n"
              "extended_250\t0\t7\t7\t100\t700\t0.5\t3.5\n"
              "extended_100\t0\t8\t8\t100\t800\t0.5\t4\n"
              "merged_3500\t0\t10\t10\t100\t1000\t0.5\t5\n");
}

// The saved report names the extension stages from the run's window, as the
// command line's linked_region_10f.bed does.
TEST(RunReport, StagesAreNamedFromTheRunsWindow) {
    Session s;
    // The two extension stages carry a half and a fifth of the window: 200 gives 100 and 40, where
    // the unchanged window gives 250 and 100.
    s.records[0].run.parameters.window = 200;
    std::vector<std::string> names;
    for (const ReportRow& row : reportRows(s.records)) {
        // A stage with several segments has several rows, as detected does here, so neighbouring
        // repeats are folded into one name.
        if (names.empty() || names.back() != row.stage) names.push_back(row.stage);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"detected", "merged", "extended_100", "extended_40", "merged_3500"}));
    const std::string bed = runReportBed(s.state, s.records);
    EXPECT_NE(bed.find("\textended_40\t"), std::string::npos) << bed;
    EXPECT_EQ(bed.find("extended_250"), std::string::npos) << bed;
}

TEST(RunReport, BedHasTheSameRowsAsBedLines) {
    Session s;
    const std::string bed = runReportBed(s.state, s.records);
    EXPECT_EQ(bed.substr(0, bed.find('\n')), "#chrom\tstart\tend\tname\tfirst_snp\tend_snp\tstart_cM\tend_cM");
    const std::string chrom = s.state.chromosomeName();
    // BED starts count from zero and ends are exclusive, so the true region's 300 to 700 bp is
    // written 299 to 700. The SNP and cM columns keep the TSV's values.
    EXPECT_NE(bed.find(chrom + "\t299\t700\ttrue_region\t2\t7\t1.5\t3.5\n"), std::string::npos) << bed;
    EXPECT_NE(bed.find(chrom + "\t99\t1000\tmerged_3500\t0\t10\t0.5\t5\n"), std::string::npos) << bed;
    // One header, the true region and the six stage rows.
    EXPECT_EQ(std::count(bed.begin(), bed.end(), '\n'), 8);
}

TEST(RunReport, TextTellsSeedRegionScoresAndRows) {
    Session s;
    // A fifth of 46 is 9.2, cut to the whole number in extended_9. The typed text is shown beside
    // the SNP count it came to.
    s.records[0].run.parameters.window = 46;
    s.records[0].run.parameters.windowAsTyped = "0.5cM";
    const std::string text = runReportText(s.state, s.records, "varnock --seed 15 compute");
    for (const char* part : {"seed 15 (a window session repeats it with VARNOCK_SEED=15)",
                             "\nrepeat with: varnock --seed 15 compute\n", "delta 10, window 0.5cM (46 SNPs); step 500 unused",
                             "true region: SNPs 2-6 (inclusive), bp 300-700, cM 1.5-3.5",
                             "longest segment after merged_3500: precision 0.25, recall 1",
                             "longest segment of the run: precision 0.5, recall 1", "extended_9"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
    // Two detected segments and one each for merged, both extensions and the later merge; the true
    // region is not among these rows.
    EXPECT_EQ(reportRows(s.records).size(), 6u);
    // Commands before the last compute run are not its stages.
    s.records.insert(s.records.begin(), s.records[1]);
    EXPECT_EQ(reportRows(s.records).size(), 6u);
    EXPECT_TRUE(reportRows({}).empty());
    EXPECT_NE(runReportText(s.state, {}).find("No compute run yet"), std::string::npos);
}

TEST(RunReport, TheRepeatCommandNamesWhatDiffersFromTheDefaults) {
    RunRecord run;
    run.seed = 7;
    run.parameters.diseasePosition = 1500;
    RunOptions options;
    options.dataDir = "data";
    MeiosisSettings map;
    map.model = CrossoverModel::Map;
    const std::string compute = " compute --position 1500 --delta 10 --window ";
    EXPECT_EQ(repeatCommand(run, options, map, DiseaseModel{}),
              "varnock --seed 7 --dir data --meiosis map --interference 4" + compute + "500");

    // Everything the window can change, and words a shell would split.
    run.parameters.windowAsTyped = "0.5cM";
    // The space makes the directory need quotes, and the apostrophe in the pedigree name has to
    // close the quotes, be escaped and open them again.
    options.dataDir = "my data";
    options.pedigreeFile = "it's.fam";
    options.carrier = "g2";
    options.founderPool = 40;
    MeiosisSettings interval;
    interval.model = CrossoverModel::Interval;
    interval.errorRate = 0.01;
    DiseaseModel model;
    model.penetrance = 0.8;
    model.maxMissingAffected = 1;
    EXPECT_EQ(repeatCommand(run, options, interval, model),
              "varnock --seed 7 --dir 'my data' --pedigree 'it'\\''s.fam' --carrier g2 --founder-pool 40 --meiosis "
              "interval --error-rate 0.01 --penetrance 0.8 --max-missing-affected 1" + compute + "0.5cM");
}

TEST(RunReport, TheSessionLineHoldsEveryCommandOneLineCanRepeat) {
    // Only the ends and the repeat count are set, so step, d and shift in the expected words are
    // the defaults.
    ZoomParameters zoom;
    zoom.segmentStart = 40000;
    zoom.segmentEnd = 42000;
    zoom.times = 3;
    const std::string gap = gapMatchWords(zoom);
    EXPECT_EQ(gap, "gap-match --from 40000 --to 42000 --step 125 --d 7 --shift 10 --times 3");
    const SessionStep one{"varnock --seed 7 --dir /d", "compute --position 1"};
    const SessionStep two{"varnock --seed 8 --dir /d", "compute --position 2"};
    // An empty first part marks a command that starts no run of its own and works on what the
    // session already holds.
    const SessionStep merge{{}, "merge"}, extend{{}, "extend"}, gapMatch{{}, gap};
    const struct {
        std::vector<SessionStep> steps;
        std::string line;
    } cases[] = {
        {{}, ""},
        {{merge, gapMatch}, ""},
        {{one, merge, extend, gapMatch}, "varnock --seed 7 --dir /d compute --position 1 merge extend " + gap},
        // Commands before the first run belong to the session too.
        {{gapMatch, one, merge}, "varnock --seed 7 --dir /d " + gap + " compute --position 1 merge"},
        {{one, merge, one, extend}, "varnock --seed 7 --dir /d compute --position 1 merge compute --position 1 extend"},
        // Another seed (or data, or model) cannot share the line: from the run that can.
        {{one, merge, two, extend}, "varnock --seed 8 --dir /d compute --position 2 extend"},
        {{two, merge, one, extend, one}, "varnock --seed 7 --dir /d compute --position 1 extend compute --position 1"},
    };
    // The last run's first part decides the line. Going back from it, steps join until a run with
    // a different first part: in one, merge, two, extend the seed 7 run and its merge drop out.
    // With no run at all the line is empty.
    for (const auto& c : cases) EXPECT_EQ(sessionCommand(c.steps), c.line) << c.line;
}

}  // namespace
}  // namespace varnock
