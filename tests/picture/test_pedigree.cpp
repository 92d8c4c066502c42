// The pedigree picture: generations in rows, loops and married-in spouses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "picture/pedigree.h"
#include "state/errors.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

/// A pedigree with a cousin marriage (a loop) and spouses who married in:
///
///      A ─┬─ B
///     ┌───┴───┐
///     C ─┬─ X  D ─┬─ Y        X and Y married in
///        E        F
///        E ─┬─ F              first cousins marry
///           G
AnalysisState loopPedigree() {
    AnalysisState state;
    const char* rows[][4] = {{"A", "0", "0", "1"}, {"B", "0", "0", "2"}, {"X", "0", "0", "2"}, {"Y", "0", "0", "1"},
                             {"C", "A", "B", "1"}, {"D", "A", "B", "2"}, {"E", "C", "X", "1"}, {"F", "Y", "D", "2"},
                             {"G", "E", "F", "0"}};
    for (const auto& r : rows) {
        PedigreeMember m;
        m.id = r[0];
        m.fatherId = r[1];
        m.motherId = r[2];
        m.sex = std::stoi(r[3]);
        m.affection = m.id == "G" ? 0 : 1;
        state.members.push_back(m);
    }
    return state;
}

TEST(Pedigree, GenerationsInRowsWithLoopsAndMarriedInSpouses) {
    const AnalysisState state = loopPedigree();
    EXPECT_EQ(pedigreeGenerations(state), (std::vector<int>{0, 0, 1, 1, 1, 1, 2, 2, 3}));
    const PedigreeDrawing d = drawPedigree(state, {}, 8);
    ASSERT_EQ(d.spots.size(), 9u);
    // Each member can be clicked at its own symbol.
    for (const PedigreeSpot& spot : d.spots) EXPECT_EQ(d.memberAt(spot.x, spot.y), static_cast<long long>(spot.member));
    EXPECT_EQ(d.memberAt(-100, -100), -1);
    // Partners side by side in a row: X (2) beside C (4), nobody between them.
    auto spotOf = [&](std::size_t m) { return d.spots[m]; };
    EXPECT_EQ(spotOf(2).y, spotOf(4).y);
    EXPECT_NE(spotOf(2).x, spotOf(4).x);
    for (const PedigreeSpot& spot : d.spots) {
        if (spot.member == 2 || spot.member == 4 || spot.y != spotOf(2).y) continue;
        EXPECT_FALSE(std::min(spotOf(2).x, spotOf(4).x) < spot.x && spot.x < std::max(spotOf(2).x, spotOf(4).x))
            << "member " << spot.member << " stands between the partners";
    }
    // A member whose parents are each other's ancestors does not hang the layout.
    AnalysisState broken = loopPedigree();
    broken.members[0].fatherId = "G";
    const auto g = pedigreeGenerations(broken);
    EXPECT_EQ(g.size(), broken.members.size());
}

}  // namespace
}  // namespace varnock
