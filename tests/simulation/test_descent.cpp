// The founder descent the haplotype tracks colour by, checked against the
// disease haplotype's own tracing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation/descent.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

// Rebuilds, for both haplotypes of each member, the disease stretches from the founder runs and
// compares them with the separate result of diseaseStretches.
TEST(FounderDescent, TheDiseaseHaplotypesRunsAreTheCarrierStretchesMemberByMember) {
    const AnalysisState& state = test::simulatedFamily().state;
    const auto descent = founderDescent(state);
    const auto carriers = diseaseStretches(state);
    ASSERT_EQ(descent.size(), state.members.size());
    // A position in founderMembers, not a member index, because run.founder is compared with it
    // below; it stays -1 if the carrier is not among the founders.
    int disease = -1;
    for (std::size_t j = 0; j < state.founderMembers.size(); ++j) {
        if (state.founderMembers[j] == state.carrierMember) disease = static_cast<int>(j);
    }
    ASSERT_GE(disease, 0);
    for (std::size_t m = 0; m < state.members.size(); ++m) {
        for (int h = 0; h < 2; ++h) {
            const auto& runs = h == 0 ? descent[m].haplotype1 : descent[m].haplotype2;
            const auto& expected = h == 0 ? carriers[m].haplotype1 : carriers[m].haplotype2;
            // Every SNP covered once, in order, by runs of one founder haplotype.
            int at = 0;
            std::vector<Segment> fromDisease;
            for (const FounderRun& run : runs) {
                EXPECT_EQ(run.snps.start, at) << "member " << m;
                at = run.snps.end;
                if (run.founder == disease && run.haplotype == 0) {
                    // Touching runs join into one stretch before the comparison: ends are
                    // exclusive, so 0 to 5 followed by 5 to 9 becomes 0 to 9.
                    if (!fromDisease.empty() && fromDisease.back().end == run.snps.start) {
                        fromDisease.back().end = run.snps.end;
                    } else {
                        fromDisease.push_back(run.snps);
                    }
                }
            }
            // The loop only checks that runs follow on from each other; this catches a list that
            // is empty or stops before the last SNP.
            EXPECT_EQ(at, static_cast<int>((h == 0 ? state.members[m].haplotype1 : state.members[m].haplotype2).size()));
            EXPECT_EQ(fromDisease, expected) << "member " << state.members[m].id << " haplotype " << h + 1;
        }
    }
}

}  // namespace
}  // namespace varnock
