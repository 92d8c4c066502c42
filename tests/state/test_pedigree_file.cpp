// Pedigree files of either layout, the checks against the dominant model,
// and children.ped matched by id.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/engine.h"
#include "state/errors.h"
#include "simulation/founders.h"
#include "state/loaders.h"
#include "state/pedigree_file.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

using test::errorOf;
using test::TempDir;

PedigreeFile readText(const std::string& text) {
    TempDir dir;
    dir.write("p.ped", text);
    return readPedigreeFile("p.ped");
}

TEST(PedigreeFile, LayoutsAndCodes) {
    struct Case {
        const char* text;
        const char* error;  ///< expected start of the message; "" for accepted
        int affection = 1;  ///< of the last line, when accepted
        bool known = true;
    } cases[] = {
        {"a 0 0 1 0\n", "", 0},
        {"a 0 0 1 1 extra tokens\n", "", 1},  // tokens after the fifth were never read
        {"a 0 0 1 2\n", "p.ped:1: affection '2' is not a code of the 5-field layout"},
        {"a 0 0 1\n", "p.ped:1: found 4 fields, which fits neither layout"},
        {"a 0 0 M 1\n", "p.ped:1: expected an integer sex code, got 'M'"},
        {"F a 0 0 1 2\n", "", 0},
        {"F a 0 0 1 1\n", "", 1},
        {"F a 0 0 0 0\n", "", 1, false},
        {"F a 0 0 2 -9\n", "", 1, false},
        {"F a 0 0 1 3\n", "p.ped:1: phenotype '3' is not a code of the 6-field layout"},
        {"F a 0 0 1 1.5\n", "p.ped:1: phenotype '1.5' is not a code"},
        {"F a 0 0 3 1\n", "p.ped:1: sex '3' is not a code of the 6-field layout"},
        {"F a 0 0 1 1\nb 0 0 1 1\n", "p.ped:2: found 5 fields, not 6"},
        {"\n  \nF a 0 0 1 2\n\n", "", 0},  // blank lines are skipped
        {"", "p.ped: the pedigree has no members"},
        {"a 0 0 1 1\na 0 0 1 1\n", "p.ped:2: identifier 'a' is already used on line 1"},
        {"0 0 0 1 1\n", "p.ped:1: the id 0 stands for a missing parent"},
        {"F a 0 0 1 1\nF b a x 1 1\n", "p.ped:2: mother 'x' of 'b' is not in the pedigree"},
        {"a 0 0 1 1\nb a x 1 1\n", "p.ped:2: 'b' has a father in the pedigree but its mother 'x' is not"},
        {"F a 0 0 1 1\nF b 0 0 2 1\nG c a b 1 1\n", "p.ped:3: father 'a' (line 1) of 'c' is in family 'F'"},
        {"a c 0 1 1\nc a 0 1 1\nb 0 0 1 1\n", "p.ped:1: 'a' has a father in the pedigree but its mother '0'"},
        {"a b c 1 1\nb a c 1 1\nc 0 0 1 1\n", "p.ped:1: 'a' is among its own ancestors"},
        // d and e only descend from the loop of b and c: the loop is named.
        {"d e x 1 1\ne b x 1 1\nx 0 0 2 1\nb c x 1 1\nc b x 1 1\n", "p.ped:4: 'b' is among its own ancestors"},
        // PLINK: one person is family and id together.
        {"F a 0 0 1 1\nG a 0 0 1 1\nF a 0 0 2 1\n", "p.ped:3: identifier 'a' of family 'F' is already used on line 1"},
        {"A B_C 0 0 1 1\nA_B C 0 0 1 1\nX C 0 0 1 1\n",
         "p.ped:2: id 'C' of family 'A_B' and id 'B_C' of family 'A' (line 1) would both be named 'A_B_C'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PedigreeFile file;
        const std::string error = errorOf([&] { file = readText(c.text); });
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        if (*c.error != '\0') continue;
        EXPECT_EQ(error, "");
        ASSERT_FALSE(file.entries.empty());
        EXPECT_EQ(file.entries.back().affection, c.affection);
        EXPECT_EQ(file.entries.back().affectionKnown, c.known);
    }
    // Every refused line shows both layouts' codes.
    EXPECT_NE(errorOf([] { readText("a 0 0 1 7\n"); }).find("or 6 fields (PLINK)"), std::string::npos);
}

TEST(PedigreeFile, ParentsComeFirstAndFileOrderOtherwise) {
    const PedigreeFile file = readText(
        "F k1 c1 s1 1 2\n"
        "F c1 g1 g2 1 2\n"
        "F g1 0 0 1 1\n"
        "F s1 0 0 2 1\n"
        "F g2 0 0 2 2\n"
        "F k2 c1 s1 2 1\n");
    std::string order;
    for (const auto& e : file.entries) order += e.id + "@" + std::to_string(e.line) + " ";
    EXPECT_EQ(order, "g1@3 s1@4 g2@5 c1@2 k1@1 k2@6 ");
    EXPECT_EQ(file.founders, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(file.layout, PedigreeLayout::Plink);

    // The plain layout: founders' parent fields name nobody in the file.
    const PedigreeFile plain = readText("a x y 1 1\nb 0 0 2 0\nc a b 1 0\n");
    EXPECT_EQ(plain.founders, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(plain.layout, PedigreeLayout::Plain);
}

TEST(PedigreeFile, IdsRepeatedAcrossFamiliesAreNamedByFamilyAndId) {
    // Two trios that both number their members 1 to 3:
    //   FA: 1 x 2 -> 3          FB: 1 x 2 -> 3
    const char* trios =
        "FA 3 1 2 1 2\n"
        "FA 1 0 0 1 2\n"
        "FA 2 0 0 2 1\n"
        "FB 1 0 0 1 1\n"
        "FB 2 0 0 2 1\n"
        "FB 3 1 2 2 1\n";
    const PedigreeFile file = readText(trios);
    std::string members;
    for (const auto& e : file.entries) {
        members += e.id + "=" + e.family + "/" + e.familyId + "<" + e.fatherId + "," + e.motherId + "> ";
    }
    EXPECT_EQ(members,
              "FA_1=FA/1<0,0> FA_2=FA/2<0,0> FA_3=FA/3<FA_1,FA_2> FB_1=FB/1<0,0> FB_2=FB/2<0,0> FB_3=FB/3<FB_1,FB_2> ");
    EXPECT_EQ(file.founders, (std::vector<std::size_t>{0, 1, 3, 4}));
    std::vector<std::string> warnings;
    EXPECT_EQ(file.entries[checkDominantModel(file, "", warnings)].id, "FA_1");
    EXPECT_EQ(errorOf([&] { checkDominantModel(file, "1", warnings); }),
              "p.ped: the carrier '1' (--carrier) is not in the pedigree (expected the id of an affected founder; ids "
              "repeat across families, so members are named FAMILY_ID: 'FA_1', 'FB_1')");

    // A bare id that one member alone has still names that member.
    const PedigreeFile lone = readText("FA 1 0 0 1 2\nFA 2 0 0 2 1\nFA 3 1 2 1 2\nFB 1 0 0 1 1\nFB z 0 0 1 2\n");
    EXPECT_EQ(lone.entries[chooseCarrierFounder(lone, "z")].id, "FB_z");

    // Ids that stay apart keep their names, whatever the families.
    const PedigreeFile apart = readText("FA a 0 0 1 2\nFB b 0 0 1 1\n");
    EXPECT_EQ(apart.entries[0].id, "a");
    EXPECT_EQ(apart.entries[1].familyId, "");
}

TEST(PedigreeFile, DominantModelChecks) {
    // g2 is the affected founder; c1 her affected child with an unaffected
    // spouse; k1 affected child of c1.
    const std::string base =
        "g1 0 0 1 1\n"
        "g2 0 0 2 0\n"
        "s1 0 0 2 1\n"
        "c1 g1 g2 1 0\n"
        "k1 c1 s1 1 0\n"
        "k2 c1 s1 1 1\n";
    struct Case {
        std::string text;
        std::string carrier;
        const char* error;  ///< "" accepted
    } cases[] = {
        {base, "", ""},
        {base, "g2", ""},
        // Two affected parents, but s2 has no allele to give: meiosis would stop.
        {base + "s2 0 0 2 0\nk3 c1 s2 1 0\n", "g2", "p.ped:8: the affected 'k3' has the affected founder 's2' (line 7)"},
        {base + "s2 0 0 2 0\n", "", "p.ped: several founders are affected: 'g2' (line 2), 's2' (line 7)"},
        {base + "s2 0 0 2 0\n", "g2", ""},  // allowed: s2 passes nothing on, and nobody needs it to
        {base + "s2 0 0 2 0\n", "s2", "p.ped:4: the affected 'c1' has the affected founder 'g2' (line 2)"},
        {base + "s2 0 0 2 0\nk4 g1 s2 1 0\n", "g2", "p.ped:8: the affected 'k4' has the affected founder 's2' (line 7)"},
        {"g1 0 0 1 1\ng2 0 0 2 1\nc1 g1 g2 1 1\n", "", "p.ped: no founder (a member without parents in the file) is affected"},
        {base + "k3 c1 s1 1 0\nx k2 s1 1 0\n", "",
         "p.ped:8: the affected 'x' has two unaffected parents, father 'k2' (line 6) unaffected and mother 's1' (line 3)"},
        {base, "c1", "p.ped:4: the carrier 'c1' (--carrier) has parents in the pedigree"},
        {base, "g1", "p.ped:1: the carrier 'g1' (--carrier) is unaffected"},
        {base, "nobody", "p.ped: the carrier 'nobody' (--carrier) is not in the pedigree"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " carrier " + c.carrier);
        std::vector<std::string> warnings;
        std::size_t carrier = 0;
        PedigreeFile file = readText(c.text);
        const std::string error = errorOf([&] { carrier = checkDominantModel(file, c.carrier, warnings); });
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        if (*c.error == '\0') {
            EXPECT_EQ(error, "");
            EXPECT_EQ(file.entries[carrier].id, c.carrier.empty() ? "g2" : c.carrier);
            // An affected founder beside the carrier is said to pass nothing on.
            EXPECT_EQ(warnings.size(), c.text.find("s2 0 0 2 0") != std::string::npos ? 1u : 0u);
        }
    }
}

TEST(PedigreeFile, UnknownPhenotypeIsSimulatedAsUnaffected) {
    // An affected child of an unknown and an unaffected parent cannot be made.
    const PedigreeFile file = readText("F a 0 0 1 2\nF b 0 0 2 0\nF c a b 1 2\nF d 0 0 1 1\nF e b d 1 2\n");
    std::vector<std::string> warnings;
    EXPECT_EQ(errorOf([&] { checkDominantModel(file, "", warnings); })
                  .rfind("p.ped:5: the affected 'e' has two unaffected parents, father 'b' (line 2) unknown, "
                         "simulated as unaffected",
                         0),
              0u);
}

TEST(ChildrenList, MatchedByIdAndStatusAgreesWithThePedigree) {
    // F_1 and G_1 are two people of id 1; F_e is the only one of id e.
    const std::vector<MemberAffection> members = {{"a", 0, true},  {"b", 1, true},       {"c", 1, false},
                                                  {"d", 0, true},  {"F_1", 1, true, "1"}, {"G_1", 1, true, "1"},
                                                  {"F_e", 0, true, "e"}};
    struct Case {
        const char* text;
        const char* error;
        std::vector<std::size_t> indices;
    } cases[] = {
        {"d 1 0\nb 1 1\nc 1 1\n", "", {3, 1, 2}},
        {"b 1 5\n", "", {1}},  // any status but 0 is unaffected, as ever
        {"z 1 0\n", "c.ped:1: 'z' is not a member of the pedigree p.ped (expected the id of a member)", {}},
        {"G_1 1 1\n", "", {5}},
        {"1 1 1\n", "c.ped:1: '1' could be any of 'F_1', 'G_1' in the pedigree p.ped, whose ids repeat across "
                    "families, so that its members are named FAMILY_ID (expected one of those names)", {}},
        {"e 1 0\nb 1 1\n", "", {6, 1}},  // a bare id one member alone has names that member
        {"F_e 1 0\ne 1 0\n", "c.ped:2: 'F_e' is listed already, on line 1", {}},
        {"a 1 0\nb 1 0\n", "c.ped:2: status 0 (affected) of 'b' contradicts the pedigree p.ped, where it is unaffected", {}},
        {"c 1 0\n", "c.ped:1: status 0 (affected) of 'c' contradicts the pedigree p.ped, where it is of unknown", {}},
        {"a 1 1\n", "c.ped:1: status 1 (unaffected) of 'a' contradicts the pedigree p.ped, where it is affected", {}},
        {"a 1 0\na 1 0\n", "c.ped:2: identifier 'a' is already listed on line 1", {}},
        {"a 1\n", "c.ped:1: expected 3 fields", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        dir.write("c.ped", c.text);
        std::vector<std::size_t> indices;
        std::vector<ChildEntry> children;
        const std::string error = errorOf([&] {
            children = readChildEntries("c.ped");
            indices = matchChildEntries(children, "c.ped", members, "p.ped");
        });
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        if (*c.error == '\0') {
            EXPECT_EQ(error, "");
            EXPECT_EQ(indices, c.indices);
            // Every entry now names its member as the pedigree does.
            for (std::size_t k = 0; k < indices.size(); ++k) EXPECT_EQ(children[k].id, members[indices[k]].id);
        }
    }
}

}  // namespace
}  // namespace varnock
