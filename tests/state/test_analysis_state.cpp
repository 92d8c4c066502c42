// The store's starting values and its members.
#include <gtest/gtest.h>

#include <stdexcept>

#include "state/analysis_state.h"

namespace varnock {
namespace {

TEST(AnalysisState, InitialValues) {
    AnalysisState state;
    EXPECT_TRUE(state.segments.empty());
    EXPECT_TRUE(state.mergedSegments.empty());
    EXPECT_TRUE(state.gapMatchSegments.empty());
    EXPECT_EQ(state.runPeopleCount, 50);
    EXPECT_EQ(state.runInputCount, 10);
    EXPECT_EQ(state.runDiseasePosition, 100000);
    EXPECT_EQ(state.runDelta, 10.0);
    // The starting region 0 to 110000 encloses the starting disease position. Its end lies far
    // past a short haplotype, so meiosis limits it on the first call: with four SNPs it becomes 3.
    EXPECT_EQ(state.diseasedStart, 0);
    EXPECT_EQ(state.diseasedEnd, 110000);

    // These repeat the run values above in a struct of their own, so a changed default has to be
    // changed in both places and in both sets of checks.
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
    // -1 stands for no disease haplotype; 0 and 1 pick one of the two haplotypes and 2 means both.
    // Affection 0 is the affected code, so a new member counts as affected until that field is
    // set.
    EXPECT_EQ(member.diseaseHaplotype, -1);
    EXPECT_EQ(member.haplotype1.size(), 0u);
    EXPECT_FALSE(member.haplotypesReady || member.genotypeReady);
}

TEST(AnalysisState, MemberAtIsBounded) {
    AnalysisState state;
    state.members.resize(3);
    state.members[2].id = "c";
    EXPECT_EQ(state.memberAt(2).id, "c");
    // Index 3 is the first one past three members.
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

}  // namespace
}  // namespace varnock
