// The founders' draw: ten distinct ascending indices from the generator, from
// any pool, two draws at a time past what one draw reaches, and the pool the
// panel allows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation/founders.h"
#include "state/errors.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

using test::errorOf;
using test::TempDir;

TEST(Founders, DrawFromAnyPool) {
    struct Case {
        std::size_t founders;
        int pool;
        std::vector<int> script;
        std::vector<int> drawn;
    } cases[] = {
        // Ten from 170: the draw as it always was (32767 gives 169).
        {10, 170, {32767, 0, 0, 194, 388, 582, 776, 970, 1164, 1358, 1552}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 169}},
        // Four from 50: v = truncate(r / 32767 * 49); 16383 repeats 24.
        {4, 50, {32767, 16384, 16383, 11000, 0}, {0, 16, 24, 49}},
        {1, 1, {12345}, {0}},
        {2, 2, {100, 200, 32767}, {0, 1}},
    };
    for (const auto& c : cases) {
        AnalysisState state;
        state.founderMembers.resize(c.founders);
        state.random.script(c.script);
        drawFounders(state, c.pool);
        EXPECT_EQ(state.founderIndices, c.drawn);
        EXPECT_EQ(state.random.scriptLeft(), 0u);
    }
}

TEST(Founders, MoreFoundersThanOneDrawReachesAreDrawnTwoDrawsAtATime) {
    // 32768 values of one draw reach 32768 individuals at most: 33000 founders
    // of a pool of 33000 take every individual once, from the generator.
    for (int founders : {32769, 33000}) {
        AnalysisState state;
        state.random.seed(7);
        state.founderMembers.resize(static_cast<std::size_t>(founders));
        drawFounders(state, 33000);
        ASSERT_EQ(state.founderIndices.size(), static_cast<std::size_t>(founders));
        EXPECT_TRUE(std::adjacent_find(state.founderIndices.begin(), state.founderIndices.end()) ==
                    state.founderIndices.end());
        EXPECT_GE(state.founderIndices.front(), 0);
        EXPECT_LT(state.founderIndices.back(), 33000);
    }
    // Two draws, high bits first: (r1 * 2^15 + r2) * pool / 2^30.
    AnalysisState state;
    state.founderMembers.resize(32769);
    std::vector<int> script{32767, 32767, 0, 0};
    state.random.script(script);
    drawFounders(state, 40000);
    EXPECT_EQ(state.founderIndices.front(), 0);
    EXPECT_EQ(state.founderIndices.back(), 39999);
}

TEST(Founders, PoolIsThePanelWhenSmallerAndRefusesTooManyFounders) {
    TempDir dir;
    std::string header = "rsID pos";
    for (int i = 0; i < 6; ++i) header += " NA" + std::to_string(i) + "_A NA" + std::to_string(i) + "_B";
    dir.write("h.phased", header + "\nrs1 1" + std::string(24, ' ') + "\n");
    AnalysisState state;
    state.founderMembers = {0, 1, 2};
    EXPECT_EQ(founderPool(state, "h.phased", 0), 6);
    EXPECT_EQ(founderPool(state, "h.phased", 4), 4);
    EXPECT_EQ(errorOf([&] { founderPool(state, "h.phased", 7); }).rfind("h.phased:1: the founder pool of 7", 0), 0u);
    EXPECT_EQ(errorOf([&] { founderPool(state, "h.phased", 2); }).rfind("h.phased: the pedigree has 3 founders", 0),
              0u);
}

TEST(Founders, TenDistinctAscendingAndRepeatsDiscarded) {
    AnalysisState state;
    // r = 32767 gives 169; r = 0 gives 0 twice (the repeat is dropped).
    state.random.script({32767, 0, 0, 194, 388, 582, 776, 970, 1164, 1358, 1552});
    drawFounders(state);
    EXPECT_EQ(state.founderIndices, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 169}));
    EXPECT_EQ(state.random.scriptLeft(), 0u);
}

TEST(Founders, SeededDrawIsDistinctAndSorted) {
    AnalysisState state;
    state.random.seed(99);
    drawFounders(state);
    for (int j = 1; j < kFounderCount; ++j) EXPECT_LT(state.founderIndices[j - 1], state.founderIndices[j]);
    EXPECT_GE(state.founderIndices[0], 0);
    EXPECT_LE(state.founderIndices[9], 169);
}

}  // namespace
}  // namespace varnock
