#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "detection/detect.h"
#include "detection/scan.h"
#include "state/errors.h"

namespace varnock {
namespace {

std::vector<Genotype> genotypes(const std::vector<std::string>& texts) {
    std::vector<Genotype> out;
    for (const auto& t : texts) out.push_back({t[0], t.size() > 1 ? t[1] : '\0'});
    return out;
}
std::vector<char> letters(const std::string& s) { return {s.begin(), s.end()}; }

TEST(MismatchBudget, DivisionFirstThenTruncation) {
    struct Case {
        int length;
        double tolerance;
        int budget;
    } cases[] = {{500, 10.0, 50}, {250, 10.0, 25}, {100, 10.0, 10}, {500, 7.0, 35},
                 {125, 7.0, 8},   {37, 10.0, 3},   {500, -10.0, -50}, {10, -1.0, 0}};
    for (const auto& c : cases) EXPECT_EQ(mismatchBudget(0, c.length, c.tolerance), c.budget) << c.length;
    EXPECT_EQ(mismatchBudget(0, 500, 1e12), INT_MIN);
}

/// One SNP of the unordered comparison: genotype, candidate, partner and the
/// counters it charges, checked through the budget with B = 0 (tolerance 0):
/// a single count of any kind fails... so instead probe with B = 1 windows.
struct SnpCase {
    const char* genotype;
    char candidate, partner;
    int candidateCount, partnerCount, otherCount;
};

/// Builds a window of `repeat` copies of one SNP and reports whether it fits
/// with budget B.
bool fitsRepeated(const SnpCase& c, int repeat, int length, double tolerance) {
    std::vector<Genotype> g(length, Genotype{'N', 'N'});
    std::vector<char> cand(length, 'N'), part(length, 'N');
    for (int i = 0; i < repeat; ++i) {
        g[i] = {c.genotype[0], c.genotype[1]};
        cand[i] = c.candidate;
        part[i] = c.partner;
    }
    return pairFits(g, cand, part, 0, length, tolerance);
}

TEST(PairFits, EachDisagreementIsChargedToItsCounter) {
    const SnpCase cases[] = {
        {"AG", 'G', 'A', 0, 0, 0},  // either order agrees
        {"AG", 'A', 'G', 0, 0, 0},
        {"AA", 'A', 'G', 0, 1, 0},  // homozygous, partner disagrees
        {"AA", 'G', 'A', 1, 0, 0},  // homozygous, candidate disagrees
        {"AA", 'G', 'G', 1, 1, 0},  // both carry another letter
        {"AA", 'G', 'T', 0, 0, 1},
        {"AG", 'A', 'A', 0, 0, 1},  // only one letter agrees
        {"AG", 'T', 'G', 0, 0, 1},
        {"AG", 'C', 'T', 0, 0, 1},
    };
    // Window of 100 with tolerance 10: B = 10. n copies of a SNP charging
    // (c, p, o) fit iff c*n <= 10, p*n <= 10 and (c+p+o)*n <= 20.
    for (const auto& c : cases) {
        for (int n : {10, 11, 20, 21}) {
            const bool expected = c.candidateCount * n <= 10 && c.partnerCount * n <= 10 &&
                                  (c.candidateCount + c.partnerCount + c.otherCount) * n <= 20;
            EXPECT_EQ(fitsRepeated(c, n, 100, 10.0), expected) << c.genotype << c.candidate << c.partner << " x" << n;
        }
    }
}

TEST(PairFits, BudgetExamples) {
    // B = 10: 10/10/0 pass, 10/10/1 fail; 5/5/10 pass, 5/5/11 fail.
    auto window = [](int cand, int part, int other) {
        std::vector<Genotype> g(100, Genotype{'A', 'A'});
        std::vector<char> c(100, 'A'), p(100, 'A');
        int i = 0;
        for (int k = 0; k < cand; ++k, ++i) c[i] = 'G';                    // candidate only
        for (int k = 0; k < part; ++k, ++i) p[i] = 'G';                    // partner only
        for (int k = 0; k < other; ++k, ++i) g[i] = {'A', 'C'}, p[i] = 'T';  // one letter agrees
        return pairFits(g, c, p, 0, 100, 10.0);
    };
    EXPECT_TRUE(window(10, 10, 0));
    EXPECT_FALSE(window(10, 10, 1));
    EXPECT_TRUE(window(5, 5, 10));
    EXPECT_FALSE(window(5, 5, 11));
    EXPECT_FALSE(window(11, 0, 0));
}

TEST(PairFits, EmptyWindowAndNegativeTolerance) {
    const auto g = genotypes({"AG"});
    EXPECT_TRUE(pairFits(g, letters("T"), letters("T"), 0, 0, 10.0));
    EXPECT_TRUE(pairFits(g, letters("A"), letters("G"), 0, 1, -50.0));  // no disagreement: no test
    EXPECT_FALSE(pairFits(g, letters("A"), letters("A"), 0, 1, 10.0));
}

TEST(OrientedPairFits, CodesChooseTheCandidatesLetter) {
    const std::vector<int> one{1}, two{2}, conflict{-1}, undecided{0};
    struct Case {
        const char* genotype;
        char candidate, partner;
        const std::vector<int>* codes;
        double tolerance;
        bool fits;
    } cases[] = {
        {"GA", 'A', 'G', &one, 0.0, true},    // code 1: smaller letter on the candidate
        {"AG", 'A', 'G', &one, 0.0, true},
        {"AG", 'G', 'A', &one, 0.0, false},   // both counters charged
        {"AG", 'G', 'A', &one, 200.0, true},  // B = 2 tolerates them
        {"AG", 'G', 'A', &two, 0.0, true},    // code 2: larger letter on the candidate
        {"AA", 'A', 'A', &one, 0.0, true},
        {"AG", 'A', 'G', &conflict, 1e6, false},
        {"AG", 'G', 'A', &undecided, 0.0, true},
        {"AG", 'A', 'G', &one, -100.0, false},  // B = -1: 0 > B fails at once
        {"AG", 'A', 'G', &one, -10.0, true},    // -0.1 truncates to B = 0
        {"AG", 'A', 'G', &undecided, -100.0, true},
        {"AG", 'A', 'G', &two, 0.0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orientedPairFits(genotypes({c.genotype}), letters(std::string(1, c.candidate)),
                                   letters(std::string(1, c.partner)), *c.codes, 0, 1, c.tolerance),
                  c.fits)
            << c.genotype << ' ' << c.candidate << c.partner << " code " << (*c.codes)[0];
    }
    // pairFits ignores the codes altogether.
    EXPECT_TRUE(pairFits(genotypes({"AG"}), letters("A"), letters("G"), 0, 1, 0.0));
}

/// A state with the given panel and records (genotype texts per SNP).
AnalysisState makeState(const std::vector<std::string>& panel,
                        const std::vector<std::pair<int, std::vector<std::string>>>& records) {
    AnalysisState state;
    for (const auto& h : panel) state.referencePanel.push_back(Haplotype(h));
    for (const auto& [status, texts] : records) {
        GenotypeRecord r;
        r.status = status;
        r.genotypes = genotypes(texts);
        state.genotypedIndividuals.push_back(r);
    }
    const std::size_t n = panel.empty() ? (records.empty() ? 0 : records[0].second.size()) : panel[0].size();
    state.snpPositions.assign(n, 0);
    state.sharedAlleleCodes.assign(n, 0);
    return state;
}

std::vector<std::string> repeat(const std::string& genotype, int n) { return std::vector<std::string>(n, genotype); }

TEST(Detection, WindowsAreCutFromFirstAndTheLastMayBeShort) {
    // No records: every window is accepted by candidate 0; touching windows join.
    AnalysisState state = makeState({std::string(1300, 'A')}, {});
    EXPECT_EQ(detectSegments(state, 100, 1300, 500, 10.0), (std::vector<Segment>{{100, 1300}}));
    EXPECT_TRUE(detectSegments(state, 700, 700, 500, 10.0).empty());
    EXPECT_TRUE(detectSegments(state, 800, 700, 500, 10.0).empty());
    EXPECT_TRUE(detectSegments(state, -5, 700, 500, 10.0).empty());  // unsigned: -5 is huge
    EXPECT_THROW(detectSegments(state, 0, 10, 0, 10.0), Error);
}

TEST(Detection, RejectedWindowSplitsSegments) {
    // One affected individual homozygous A everywhere but a block of C in the
    // middle window: the candidate paired with itself explains the rest.
    std::vector<std::string> g = repeat("AA", 1500);
    for (int i = 500; i < 1000; ++i) g[i] = "CC";
    AnalysisState state = makeState({std::string(1500, 'A')}, {{0, g}});
    EXPECT_EQ(detectSegments(state, 0, 1500, 500, 10.0), (std::vector<Segment>{{0, 500}, {1000, 1500}}));
    // The last window's budget comes from its own 200 SNPs: B = 20, so 20
    // SNPs charging both haplotypes pass and 21 fail.
    std::vector<std::string> h = repeat("AA", 1200);
    for (int i = 1000; i < 1020; ++i) h[i] = "GG";
    AnalysisState tail = makeState({std::string(1200, 'A')}, {{0, h}});
    EXPECT_EQ(detectSegments(tail, 0, 1200, 500, 10.0), (std::vector<Segment>{{0, 1200}}));
    h[1020] = "GG";
    AnalysisState tail2 = makeState({std::string(1200, 'A')}, {{0, h}});
    EXPECT_EQ(detectSegments(tail2, 0, 1200, 500, 10.0), (std::vector<Segment>{{0, 1000}}));
}

TEST(Detection, UnaffectedMatchVetoesACandidateOnlyInTheFullForm) {
    // Code 1 puts the smaller letter A on the candidate: candidate 0 (all A)
    // fits the affected record with partner 1; the unaffected record AA fits
    // candidate 0 with itself, so the full form rejects it. Candidate 1 (all
    // G) cannot carry the shared A.
    AnalysisState state = makeState({std::string(10, 'A'), std::string(10, 'G')},
                                    {{0, repeat("AG", 10)}, {1, repeat("AA", 10)}});
    state.sharedAlleleCodes.assign(10, 1);
    EXPECT_TRUE(detectSegments(state, 0, 10, 10, 0.0).empty());
    state.runDelta = 0.0;
    EXPECT_EQ(detectAffectedSegments(state, 0, 10), (std::vector<Segment>{{0, 10}}));
    // An unaffected record that fits no pair with the candidate passes.
    AnalysisState clean = makeState({std::string(10, 'A'), std::string(10, 'G')},
                                    {{0, repeat("AG", 10)}, {1, repeat("CC", 10)}});
    clean.sharedAlleleCodes.assign(10, 1);
    EXPECT_EQ(detectSegments(clean, 0, 10, 10, 0.0), (std::vector<Segment>{{0, 10}}));
}

TEST(Detection, ConflictCodeRejectsTheWindowInBothForms) {
    AnalysisState state = makeState({std::string(10, 'A')}, {{0, repeat("AA", 10)}});
    state.sharedAlleleCodes[3] = -1;
    state.runDelta = 100.0;
    EXPECT_TRUE(detectSegments(state, 0, 10, 10, 100.0).empty());
    EXPECT_TRUE(detectAffectedSegments(state, 0, 10).empty());
    EXPECT_EQ(detectSegments(state, 0, 10, 3, 100.0), (std::vector<Segment>{{0, 3}, {6, 10}}));
}

TEST(Detection, EmptyPanelFindsNothing) {
    AnalysisState state = makeState({}, {{0, repeat("AA", 10)}});
    EXPECT_TRUE(detectSegments(state, 0, 10, 5, 10.0).empty());
}

TEST(JoinSegments, ChainsCollapseIntoTheirFirstSegment) {
    std::vector<Segment> s{{100, 200}, {1700, 1800}, {3300, 3400}};
    EXPECT_TRUE(joinSegmentsWithin(s, 1500));
    EXPECT_EQ(s, (std::vector<Segment>{{100, 3400}}));
    std::vector<Segment> apart{{100, 200}, {1701, 1800}};
    EXPECT_FALSE(joinSegmentsWithin(apart, 1500));
    std::vector<Segment> overlap{{0, 1000}, {900, 1200}};
    EXPECT_TRUE(joinSegmentsWithin(overlap, 0));
    EXPECT_EQ(overlap, (std::vector<Segment>{{0, 1200}}));
}

}  // namespace
}  // namespace varnock
