// The stages of a run: the shared allele codes, the evaluation, founder
// removal, merge and extension, and why nothing was detected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/pipeline.h"
#include "state/errors.h"
#include "state/text_io.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

using test::TempDir;

GenotypeRecord record(int status, const std::vector<std::string>& texts) {
    GenotypeRecord r;
    r.status = status;
    for (const auto& t : texts) r.genotypes.push_back({t[0], t[1]});
    return r;
}

TEST(SharedAlleleCodes, Table) {
    struct Case {
        std::vector<std::string> affected;
        int code;
    } cases[] = {
        {{}, 0},
        {{"AG", "AG", "AG"}, 0},
        {{"AA", "AA"}, 0},
        {{"AA", "AG"}, 1},
        {{"GG", "AG"}, 2},
        {{"AG", "AA"}, 1},
        {{"AG", "GG"}, 2},
        {{"AG", "AA", "AG", "AA"}, 1},
        {{"AA", "GG"}, -1},
        {{"AG", "AA", "GG"}, -1},
        {{"AG", "GG", "AA", "AG"}, -1},
        {{"AA", "CG"}, 0},
    };
    for (const auto& c : cases) {
        std::vector<GenotypeRecord> records;
        for (const auto& g : c.affected) records.push_back(record(0, {g}));
        records.push_back(record(1, {"TT"}));  // unaffected records are ignored
        EXPECT_EQ(computeSharedAlleleCodes(records, 1), std::vector<int>{c.code}) << ::testing::PrintToString(c.affected);
    }
}

TEST(SharedAlleleCodes, ShortAffectedGenotypesAreAnError) {
    std::vector<GenotypeRecord> records{record(0, {"AA"})};
    EXPECT_THROW(computeSharedAlleleCodes(records, 2), std::out_of_range);
    records[0].status = 1;  // never inspected
    EXPECT_EQ(computeSharedAlleleCodes(records, 2), (std::vector<int>{0, 0}));
}

TEST(Evaluation, Examples) {
    // Bounds 1000 and 3001 before the evaluation become 1001 and 3000.
    std::string row;
    appendEvaluationRow(row, 1001, 3000, Segment{2000, 4000}, 2000, false);
    EXPECT_EQ(row, "(1001, 3000)\t2000\t[2000, 4000)\t2000\t0.5005\t0.5005\n");
    row.clear();
    appendEvaluationRow(row, 1001, 3000, Segment{3001, 5000}, 1999, true);
    EXPECT_EQ(row, "[1001, 3000]\t2000\t[3001, 5000)\t1999\t0\t0\n");
    row.clear();
    appendEvaluationRow(row, 1001, 3000, Segment{1001, 3001}, 2000, true);
    EXPECT_EQ(row, "[1001, 3000]\t2000\t[1001, 3001)\t2000\t1\t1\n");
}

TEST(Evaluation, EveryLongestSegmentGetsAHeaderAndTheLastIsReturned) {
    TempDir dir;
    AnalysisState state;
    state.diseasedStart = 1000;
    state.diseasedEnd = 3001;
    state.segments = {{0, 500}, {900, 1400}, {5000, 5300}};
    Score score;
    {
        OutputFile out("eval.txt");
        score = evaluateLongestSegments(state, out);
        out.commit();
    }
    EXPECT_EQ(state.diseasedStart, 1001);
    EXPECT_EQ(state.diseasedEnd, 3000);
    EXPECT_EQ(dir.read("eval.txt"),
              std::string(kEvaluationHeader) + "(1001, 3000)\t2000\t[0, 500)\t500\t0\t0\n" + kEvaluationHeader +
                  "(1001, 3000)\t2000\t[900, 1400)\t500\t0.798\t0.1995\n");
    EXPECT_DOUBLE_EQ(score.precision, 399 / 500.0);
    EXPECT_DOUBLE_EQ(score.recall, 399 / 2000.0);
}

TEST(RunStages, FounderRemovalTakesTheFoundersColumnPairs) {
    AnalysisState state;
    for (int h = 0; h < 340; ++h) {
        state.referencePanel.emplace_back();
        state.referencePanel.back().name = std::to_string(h);
    }
    state.founderIndices = {0, 3, 4, 50, 51, 100, 120, 150, 168, 169};
    removeFounderHaplotypes(state);
    ASSERT_EQ(state.referencePanel.size(), 320u);
    EXPECT_EQ(state.referencePanel[0].name, "2");
    EXPECT_EQ(state.referencePanel[1].name, "3");
    EXPECT_EQ(state.referencePanel[2].name, "4");
    EXPECT_EQ(state.referencePanel[3].name, "5");
    EXPECT_EQ(state.referencePanel[4].name, "10");
    EXPECT_EQ(state.referencePanel.back().name, "335");
    state.referencePanel.resize(300);
    EXPECT_THROW(removeFounderHaplotypes(state), Error);
}

TEST(RunStages, MergeClosesGapsUpTo1500) {
    AnalysisState state;
    state.segments = {{100, 200}, {1700, 1800}, {3301, 3400}};
    mergeSegmentsWithinGap(state);
    EXPECT_EQ(state.segments, (std::vector<Segment>{{100, 1800}, {3301, 3400}}));
}

/// A state where detection accepts every window (no records, one panel
/// haplotype), so extension runs until its limits.
AnalysisState extensionState(int snps, std::vector<Segment> segments) {
    AnalysisState state;
    state.snpPositions.assign(snps, 0);
    state.referencePanel.push_back(Haplotype(std::string(snps, 'A')));
    state.segments = std::move(segments);
    return state;
}

TEST(RunStages, ExtensionStopsAtNeighboursAndEnds) {
    {
        AnalysisState state = extensionState(10000, {{180, 400}});
        extendSegments(state, 250);
        EXPECT_EQ(state.segments, (std::vector<Segment>{{0, 10000}}));  // 9600 left: ends stepping then snaps
    }
    {
        AnalysisState state = extensionState(10000, {{300, 1000}, {2000, 2500}, {3000, 9800}});
        extendSegments(state, 250);
        // First: 300 -> 50 -> 0; right: gap to 2000 is 1000 -> 1250 -> 1500 -> 1750 (gap 250 still
        // tested) -> stop at gap 0. Second: left gap 0 stops; right gap 500 -> 2750 -> 3000.
        // Last: left gap 0; right 9800 snaps to 10000 (200 < 250).
        EXPECT_EQ(state.segments, (std::vector<Segment>{{0, 2000}, {2000, 3000}, {3000, 10000}}));
    }
    {
        // Nothing is found anywhere: with no panel the segments only snap to the ends.
        AnalysisState state = extensionState(1000, {{100, 500}, {700, 900}});
        state.referencePanel.clear();
        extendSegments(state, 250);
        EXPECT_EQ(state.segments, (std::vector<Segment>{{0, 500}, {700, 1000}}));
    }
}

TEST(RunStages, NeighbourAtExactlyOneStepIsStillTested) {
    AnalysisState exact = extensionState(2000, {{0, 500}, {750, 1000}});
    extendSegments(exact, 250);
    EXPECT_EQ(exact.segments[0].end, 750);  // a gap of exactly 250 is tested and closed
    AnalysisState closer = extensionState(2000, {{0, 500}, {749, 1000}});
    extendSegments(closer, 250);
    EXPECT_EQ(closer.segments[0].end, 500);  // 249: not tested, from either side
    EXPECT_EQ(closer.segments[1].start, 749);
}

// ---- Why nothing was detected -----------------------------------------------------------

/// Four windows of 10 SNPs, one reference haplotype of A:
///   window 0  affected AA, unaffected CC   accepted
///   window 1  affected AA, unaffected AA   the unaffected fits too
///   window 2  affected CC                  the affected is not explained
///   window 3  a SNP with shared allele code -1
AnalysisState rejectionStore() {
    AnalysisState state;
    state.snpPositions.assign(40, 0);
    state.referencePanel.push_back(Haplotype(std::string(40, 'A')));
    GenotypeRecord affected, unaffected;
    affected.status = 0;
    unaffected.status = 1;
    for (int i = 0; i < 40; ++i) {
        affected.genotypes.push_back(i >= 20 && i < 30 ? Genotype{'C', 'C'} : Genotype{'A', 'A'});
        unaffected.genotypes.push_back(i < 10 ? Genotype{'C', 'C'} : Genotype{'A', 'A'});
    }
    state.genotypedIndividuals = {affected, unaffected};
    state.runInputCount = 2;
    state.sharedAlleleCodes.assign(40, 0);
    state.sharedAlleleCodes[35] = -1;
    return state;
}

TEST(EmptyDetection, WindowsAreCountedByWhyTheyWereTurnedDown) {
    const AnalysisState state = rejectionStore();
    const WindowRejections counts = countWindowRejections(state, 10, 10.0);
    EXPECT_EQ(counts.windows, 4);
    EXPECT_EQ(counts.accepted, 1);
    EXPECT_EQ(counts.unaffectedFits, 1);
    EXPECT_EQ(counts.affectedUnexplained, 1);
    EXPECT_EQ(counts.conflict, 1);
}

// The note must say which way the tolerance helps: a larger one explains
// more affected individuals, a smaller one keeps unaffected ones out. It must
// not blame conflicts that only some windows hold.
TEST(EmptyDetection, TheNoteSaysWhichWayTheToleranceHelps) {
    AnalysisState state = rejectionStore();
    state.snpPositions.assign(2000, 0);  // four windows of the run's 500 SNPs
    for (auto& record : state.genotypedIndividuals) {
        std::vector<Genotype> wide;
        for (int i = 0; i < 2000; ++i) wide.push_back(record.genotypes[static_cast<std::size_t>(i / 50)]);
        record.genotypes = wide;
    }
    state.referencePanel[0] = Haplotype(std::string(2000, 'A'));
    state.sharedAlleleCodes.assign(2000, 0);
    state.sharedAlleleCodes[1750] = -1;
    state.runDelta = 10;
    state.genotypedIndividuals[0].id = "a";
    state.genotypedIndividuals[1].id = "u";
    const auto reasons = explainEmptyDetection(state);
    ASSERT_EQ(reasons.size(), 4u);
    EXPECT_EQ(reasons[0].rfind("1 of 4 windows of 500 SNPs had a reference haplotype that every affected", 0), 0u);
    EXPECT_NE(reasons[0].find("a smaller --delta keeps unaffected individuals out"), std::string::npos);
    EXPECT_NE(reasons[1].find("a larger --delta accepts more there"), std::string::npos) << reasons[1];
    EXPECT_EQ(reasons[2].rfind("1 of 4 windows of 500 SNPs hold a SNP where affected individuals are homozygous", 0), 0u);
    // Without the unaffected 'u' the window it fits passes, and so does the
    // conflict's (one affected holds no conflict); without the affected 'a'
    // none does ('u' still fits the only candidate there).
    EXPECT_EQ(reasons[3].rfind("windows that one member alone stopped (they pass without it): 'u' (unaffected) 2 of 4 "
                               "windows of 500 SNPs;", 0),
              0u) << reasons[3];

    // Every window conflicts (one phenocopy does that): the note still says
    // who stopped them, and points at the file the statuses came from.
    state.sharedAlleleCodes.assign(2000, -1);
    const auto conflicts = explainEmptyDetection(state);
    ASSERT_EQ(conflicts.size(), 2u);
    EXPECT_EQ(conflicts[0].rfind("every window holds a SNP where affected individuals are homozygous", 0), 0u);
    EXPECT_TRUE(conflicts[0].ends_with("check the affection codes in children.ped and that its lines follow the "
                                       "genotype columns"))
        << conflicts[0];
    EXPECT_EQ(conflicts[1].rfind("windows that one member alone stopped (they pass without it): 'a' (affected) 1, "
                                 "'u' (unaffected) 3 of 4 windows",
                                 0),
              0u)
        << conflicts[1];
    const auto byId = explainEmptyDetection(state, {}, StatusSource{"family.fam", false});
    EXPECT_TRUE(byId[0].ends_with("check the affection codes in family.fam")) << byId[0];

    state.genotypedIndividuals[0].status = 1;
    EXPECT_EQ(explainEmptyDetection(state), std::vector<std::string>{"no individual in children.ped has status 0 (affected)"});
}

}  // namespace
}  // namespace varnock
