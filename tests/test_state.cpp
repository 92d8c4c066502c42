/*
 * Checks the building blocks of the analysis state: the random generator, the initial values of
 * the store and its members, haplotype growth, and the parsing and printing of numbers. The tests
 * build their own objects and share none, so their order doesn't matter. Expected results are
 * mostly literals, so a changed default or a changed generator shows up here as a failed
 * comparison.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "state/analysis_state.h"
#include "state/text_io.h"

namespace varnock {
namespace {

// The values follow the recurrence state = state * 214013 + 2531011, with bits 16 to 30 returned.
// From state 1 that gives 2745024 >> 16 = 41; from seed 0 it gives 2531011 >> 16 = 38.
TEST(Random, MatchesTheRuntimeLibrarySequence) {
    Random random;  // unseeded state is 1
    EXPECT_EQ(random.next(), 41);
    EXPECT_EQ(random.next(), 18467);
    EXPECT_EQ(random.next(), 6334);
    EXPECT_EQ(random.next(), 26500);
    random.seed(0);
    EXPECT_EQ(random.next(), 38);
    EXPECT_EQ(random.next(), 7719);
    random.seed(7);
    const int first = random.next();
    random.seed(7);
    EXPECT_EQ(random.next(), first);
}

TEST(Random, UniformIncludesOne) {
    Random random;
    random.script({32767, 0, 16383});
    // The divisor is 32767, the largest draw scripted here, so the range is closed: code that
    // scales the result to an index has to allow for 1.0 itself.
    EXPECT_EQ(random.uniform(), 1.0);
    EXPECT_EQ(random.uniform(), 0.0);
    EXPECT_DOUBLE_EQ(random.uniform(), 16383 / 32767.0);
}

TEST(Random, FixedSeedReplacesTheClock) {
    Random random;
    random.setFixedSeed(1234u);
    EXPECT_EQ(random.reseed(), 1234u);
    Random other;
    other.seed(1234u);
    EXPECT_EQ(random.next(), other.next());
}

TEST(AnalysisState, InitialValues) {
    AnalysisState state;
    EXPECT_TRUE(state.segments.empty());
    EXPECT_TRUE(state.mergedSegments.empty());
    EXPECT_TRUE(state.gapMatchSegments.empty());
    EXPECT_EQ(state.drawCount, 0);
    EXPECT_EQ(state.runPeopleCount, 50);
    EXPECT_EQ(state.runInputCount, 10);
    EXPECT_EQ(state.runDiseasePosition, 100000);
    EXPECT_EQ(state.runDelta, 10.0);
    EXPECT_EQ(state.diseasedStart, 0);
    EXPECT_EQ(state.diseasedEnd, 110000);
    EXPECT_EQ(state.zoomScale, 0);

    const ComputeParameters& c = state.computeParameters;
    EXPECT_EQ(c.peopleCount, 50);
    EXPECT_EQ(c.inputCount, 10);
    EXPECT_EQ(c.diseasePosition, 100000);
    EXPECT_EQ(c.delta, 10);
    EXPECT_EQ(c.step, 500);
    const ZoomParameters& z = state.zoomParameters;
    EXPECT_EQ(z.step, 125);
    EXPECT_EQ(z.d, 7.0);
    EXPECT_EQ(z.shiftUnit, 10);
    EXPECT_EQ(z.times, 1);
    EXPECT_EQ(z.pickCount + z.rightPickCount + z.gapStart + z.gapEnd + z.segmentStart + z.segmentEnd, 0);
}

TEST(AnalysisState, NewMemberHasItsInitialValues) {
    PedigreeMember member;
    EXPECT_TRUE(member.id.empty() && member.fatherId.empty() && member.motherId.empty());
    EXPECT_EQ(member.sex, 0);
    EXPECT_EQ(member.affection, 0);
    EXPECT_EQ(member.diseaseHaplotype, -1);
    EXPECT_EQ(member.haplotype1.size(), 0u);
    EXPECT_FALSE(member.haplotypesReady || member.genotypeReady);
}

TEST(AnalysisState, MemberAtIsBounded) {
    AnalysisState state;
    state.members.resize(3);
    state.members[2].id = "c";
    EXPECT_EQ(state.memberAt(2).id, "c");
    // Index 3 equals the size, the first one out of range.
    EXPECT_THROW(state.memberAt(3), std::out_of_range);
}

TEST(Haplotype, AppendKeepsOriginsInStep) {
    Haplotype h("AG");
    EXPECT_EQ(h.origins.size(), 2u);
    h.appendAllele('T');
    ASSERT_EQ(h.alleles.size(), 3u);
    EXPECT_EQ(h.origins.size(), 3u);
    EXPECT_EQ(h.alleles[2], 'T');
    EXPECT_EQ(h.origins[2], 0);
}

TEST(TextIo, NumbersParseWholeTokensOnly) {
    int i = 0;
    double d = 0;
    EXPECT_TRUE(parseInt("-12", i));
    EXPECT_EQ(i, -12);
    EXPECT_TRUE(parseInt("+7", i));
    EXPECT_EQ(i, 7);
    // 99999999999 doesn't fit a 32-bit int, and a lone sign has no digits.
    for (const char* bad : {"", "12a", "1.5", "abc", "99999999999", "+", "-"}) EXPECT_FALSE(parseInt(bad, i)) << bad;
    EXPECT_TRUE(parseReal("1e-3", d));
    EXPECT_EQ(d, 0.001);
    for (const char* bad : {"", "x", "1.2.3", "nan"}) EXPECT_FALSE(parseReal(bad, d)) << bad;
}

TEST(TextIo, RealsPrintLikeTheDefaultStreamFormat) {
    // Six significant digits, with trailing zeros dropped. The exponent form takes over below 1e-4
    // and when the exponent reaches 6, hence 1e-05 and 1.23457e+06.
    struct Case {
        double value;
        const char* text;
    } cases[] = {{0.5005, "0.5005"}, {1.0, "1"}, {5.0 / 6.0, "0.833333"}, {1.5, "1.5"}, {0.0, "0"},
                 {1e-5, "1e-05"}, {1234567.0, "1.23457e+06"}};
    for (const auto& c : cases) {
        std::string out;
        appendReal(out, c.value);
        EXPECT_EQ(out, c.text);
    }
}

}  // namespace
}  // namespace varnock
