#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>

#include "pipeline/bed.h"
#include "pipeline/metrics.h"
#include "pipeline/pipeline.h"
#include "state/errors.h"
#include "state/text_io.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

using test::TempDir;

/// SNP i at base pair 1000 + 100 i and 0.5 i cM, on "chr7".
AnalysisState locatedPanel(int snps) {
    AnalysisState state;
    state.chromosome = "chr7";
    for (int i = 0; i < snps; ++i) {
        state.snpPositions.push_back(1000 + 100 * i);
        state.geneticPositions.push_back(0.5 * i);
    }
    return state;
}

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

TEST(Bed, LinesGiveBasePairsIndicesAndCm) {
    AnalysisState state = locatedPanel(10);
    struct Case {
        Segment segment;
        const char* line;  // "" for no line
    } cases[] = {
        {{2, 5}, "chr7\t1199\t1400\tx\t2\t5\t1\t2\n"},  // SNPs 2..4: one SNP before 1200, up to 1400
        {{0, 1}, "chr7\t999\t1000\tx\t0\t1\t0\t0\n"},
        {{-3, 20}, "chr7\t999\t1900\tx\t0\t10\t0\t4.5\n"},  // clipped to the panel
        {{9, 110001}, "chr7\t1899\t1900\tx\t9\t10\t4.5\t4.5\n"},
        {{4, 4}, ""},
        {{12, 15}, ""},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(appendBedLine(out, state, c.segment, "x"), *c.line != '\0');
        EXPECT_EQ(out, c.line) << c.segment.start << " " << c.segment.end;
    }
    // No chromosome recorded, a SNP at base pair 0, no map: still a line a
    // BED reader takes.
    AnalysisState bare;
    bare.snpPositions = {0, 50};
    std::string out;
    appendBedHeader(out);
    appendBedLine(out, bare, {0, 2}, "y");
    EXPECT_EQ(out, "#chrom\tstart\tend\tname\tfirst_snp\tend_snp\tstart_cM\tend_cM\nunknown\t0\t50\ty\t0\t2\tNA\tNA\n");
}

TEST(Metrics, OverlapAndDistanceOfAllSegments) {
    const AnalysisState state = locatedPanel(100);  // SNP i at 1000 + 100 i
    using Opt = std::optional<double>;
    using Dist = std::optional<long long>;
    struct Case {
        std::vector<Segment> segments;
        int regionStart, regionEnd, position;
        Opt precision, recall;
        std::optional<bool> inside;
        Dist snps, bp;
    } cases[] = {
        // Nothing detected: no value anywhere, never a 0.
        {{}, 10, 19, 15, {}, {}, {}, {}, {}},
        {{{200, 300}}, 10, 19, 15, {}, {}, {}, {}, {}},  // outside the panel is nothing too
        // One segment over half the region, the position inside it.
        {{{10, 15}}, 10, 19, 12, 1.0, 0.5, true, 0, 0},
        // Two segments, one outside the region; the union counts, overlaps once.
        {{{15, 25}, {12, 18}}, 10, 19, 11, 8.0 / 13, 0.8, false, 1, 100},
        // The position after every segment: distance to the last SNP of the nearest.
        {{{0, 5}, {30, 40}}, 10, 19, 27, 0.0, 0.0, false, 3, 300},
        {{{0, 5}, {30, 40}}, 10, 19, 45, 0.0, 0.0, false, 6, 600},
        // A region past the panel is clipped to it; a position outside it has no distance.
        {{{90, 100}}, 95, 110000, 150, 0.5, 1.0, {}, {}, {}},
        // An empty region (the evaluation can cross the bounds): no recall.
        {{{5, 8}}, 7, 6, 5, 0.0, {}, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("region " + std::to_string(c.regionStart) + "-" + std::to_string(c.regionEnd) + ", position " +
                     std::to_string(c.position) + ", segments " + std::to_string(c.segments.size()));
        const RegionMetrics m = regionMetrics(c.segments, c.regionStart, c.regionEnd, c.position, state.snpPositions);
        EXPECT_EQ(m.overlapPrecision.has_value(), c.precision.has_value());
        if (m.overlapPrecision && c.precision) {
            EXPECT_DOUBLE_EQ(*m.overlapPrecision, *c.precision);
        }
        EXPECT_EQ(m.overlapRecall.has_value(), c.recall.has_value());
        if (m.overlapRecall && c.recall) {
            EXPECT_DOUBLE_EQ(*m.overlapRecall, *c.recall);
        }
        EXPECT_EQ(m.positionInSegment, c.inside);
        EXPECT_EQ(m.distanceSnps, c.snps);
        EXPECT_EQ(m.distanceBp, c.bp);
    }
}

TEST(ShortestReal, ReadsBackExactly) {
    const std::pair<double, const char*> cases[] = {
        {0.92, "0.92"}, {1, "1"}, {0, "0"}, {0.96899224806201545, "0.9689922480620154"}, {1e-7, "1e-07"},
        {-2.5, "-2.5"}, {std::nan(""), "null"}, {INFINITY, "null"},
    };
    for (const auto& [value, text] : cases) {
        std::string out;
        appendShortestReal(out, value);
        EXPECT_EQ(out, text);
    }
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

/// The 3-SNP store of the data-file tests: members a, b (founders) and c.
AnalysisState threeMembers() {
    AnalysisState state;
    state.rsIds = {"rs1", "rs2", "rs3"};
    state.snpPositions = {100, 200, 300};
    const char* ids[] = {"a", "b", "c"};
    const char* h1[] = {"ACG", "TTT", "GAC"};
    const char* h2[] = {"AGG", "CCC", "AAT"};
    for (int m = 0; m < 3; ++m) {
        PedigreeMember member;
        member.id = ids[m];
        member.haplotype1 = Haplotype(h1[m]);
        member.haplotype2 = Haplotype(h2[m]);
        state.members.push_back(member);
    }
    state.members[2].haplotype2.origins = {1, 0, 1};
    state.runPeopleCount = 3;
    state.runInputCount = 2;
    return state;
}

TEST(DataFiles, WrittenLayouts) {
    TempDir dir;
    AnalysisState state = threeMembers();
    writeMeiosisFile(state);
    writeGenotypeFile(state);
    EXPECT_EQ(dir.read("test_of_meiosis.txt"),
              "rsID\tsnp_position\ta\tb\tc\n"
              "rs1\t100\t00 AA\t00 TC\t01 GA\n"
              "rs2\t200\t00 CG\t00 TC\t00 AA\n"
              "rs3\t300\t00 GG\t00 TC\t01 CT\n");
    EXPECT_EQ(dir.read("genotype.txt"),
              "rsID\tsnp_position\tb\tc\n"
              "rs1\t100\tCT\tAG\n"
              "rs2\t200\tCT\tAA\n"
              "rs3\t300\tCT\tCT\n");
    state.runInputCount = 4;  // more inputs than people: no member columns
    writeGenotypeFile(state);
    EXPECT_EQ(dir.read("genotype.txt").substr(0, 19), "rsID\tsnp_position\nr");
}

TEST(DataFiles, UnsimulatedMembersAreRefusedBeforeWriting) {
    TempDir dir;
    AnalysisState state = threeMembers();
    state.members[1].haplotype2 = Haplotype("C");
    EXPECT_THROW(writeMeiosisFile(state), std::out_of_range);
    EXPECT_FALSE(dir.exists("test_of_meiosis.txt"));
}

TEST(DataFiles, ReadBack) {
    TempDir dir;
    AnalysisState state = threeMembers();
    dir.write("children.ped", "c07 1 0\nc08\t2\t1 extra\n\nc09 1 0\n");
    dir.write("genotype.txt", "h\nrs1 100 AG T\nrs2 200 CC GA\nrs3 300 AT TT\nrs4 400 GG GG\n");
    dir.write("hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased",
              "rsID pos x_A x_B\nrs1 100 A G\nrs2 200 AT C\nrs3 300 G G");
    readChildrenFile(state);
    readGenotypeFile(state);
    readReferencePanel(state);
    ASSERT_EQ(state.genotypedIndividuals.size(), 2u);  // the empty line ends the list
    EXPECT_EQ(state.genotypedIndividuals[0].id, "c07");
    EXPECT_EQ(state.genotypedIndividuals[0].status, 0);
    EXPECT_EQ(state.genotypedIndividuals[1].status, 1);
    EXPECT_EQ(state.genotypedIndividuals[0].genotypes[2], (Genotype{'A', 'T'}));
    EXPECT_EQ(state.genotypedIndividuals[1].genotypes[0], (Genotype{'T', '\0'}));  // one letter
    ASSERT_EQ(state.referencePanel.size(), 2u);
    EXPECT_EQ(state.referencePanel[1].name, "x_B");
    EXPECT_EQ(std::string(state.referencePanel[0].alleles.begin(), state.referencePanel[0].alleles.end()), "AAG");
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(state.referencePanel[0].origin(i), 0);
}

TEST(DataFiles, ReadErrors) {
    struct Case {
        const char* file;
        const char* text;
        const char* message;
    } cases[] = {
        {"children.ped", "c1 1\n", "children.ped:1: expected 3 fields (id, an integer, status), found 2"},
        {"children.ped", "c1 1 x\n", "children.ped:1: expected an integer status (0 affected), got 'x'"},
        {"genotype.txt", "h\nrs1 1 AA AA\nrs2 2 AA\n",
         "genotype.txt:3: expected 2 genotype columns, one per line of children.ped, found 1"},
        {"genotype.txt", "h\nrs1 1 AA AA\n", "genotype.txt:2: the file ends after 1 SNP lines, expected 3"},
        {"hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased", "r p a b\nrs1 1 A\n",
         "hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased:2: expected 2 alleles (one per header column), found 1"},
        {"hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased", "r p a b\nrs1 1 A A\n",
         "hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased:2: the panel has 1 SNP rows, expected one per SNP"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        AnalysisState state = threeMembers();
        state.genotypedIndividuals.resize(2);
        dir.write(c.file, c.text);
        try {
            if (std::string(c.file) == "children.ped") {
                state.genotypedIndividuals.clear();
                readChildrenFile(state);
            } else if (std::string(c.file) == "genotype.txt") {
                readGenotypeFile(state);
            } else {
                readReferencePanel(state);
            }
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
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
