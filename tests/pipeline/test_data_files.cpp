// The simulated data files: the layouts written, the members refused before
// writing, and the read-back with its errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/pipeline.h"
#include "state/errors.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

using test::TempDir;

/// The 3-SNP store of the data-file tests: members a, b (founders) and c.
AnalysisState threeMembers() {
    AnalysisState state;
    state.rsIds = {"rs1", "rs2", "rs3"};
    state.snpPositions = {100, 200, 300};
    const char* ids[] = {"a", "b", "c"};
    // One letter per SNP: column i of both tables gives the members' alleles at SNP i, so a has A
    // and A at rs1.
    const char* h1[] = {"ACG", "TTT", "GAC"};
    const char* h2[] = {"AGG", "CCC", "AAT"};
    for (int m = 0; m < 3; ++m) {
        PedigreeMember member;
        member.id = ids[m];
        member.haplotype1 = Haplotype(h1[m]);
        member.haplotype2 = Haplotype(h2[m]);
        state.members.push_back(member);
    }
    // Only c's second copy has origins other than 0, which makes the origin digits in the written
    // file tell the two copies apart.
    state.members[2].haplotype2.origins = {1, 0, 1};
    state.runPeopleCount = 3;
    // Two of the three people are inputs, and they are the last two: the genotype file starts at
    // member 3 - 2 = 1, which is b.
    state.runInputCount = 2;
    return state;
}

TEST(DataFiles, WrittenLayouts) {
    TempDir dir;
    AnalysisState state = threeMembers();
    writeMeiosisFile(state);
    writeGenotypeFile(state);
    // A cell holds the origins of both copies, then their letters. For c at rs1, G from 0 and A
    // from 1 give "01 GA".
    EXPECT_EQ(dir.read("test_of_meiosis.txt"),
              "rsID\tsnp_position\ta\tb\tc\n"
              "rs1\t100\t00 AA\t00 TC\t01 GA\n"
              "rs2\t200\t00 CG\t00 TC\t00 AA\n"
              "rs3\t300\t00 GG\t00 TC\t01 CT\n");
    // Genotypes carry no phase: the two letters are put in alphabetical order, so b's T and C
    // become CT and c's G and A become AG.
    EXPECT_EQ(dir.read("genotype.txt"),
              "rsID\tsnp_position\tb\tc\n"
              "rs1\t100\tCT\tAG\n"
              "rs2\t200\tCT\tAA\n"
              "rs3\t300\tCT\tCT\n");
    state.runInputCount = 4;  // more inputs than people: no member columns
    writeGenotypeFile(state);
    // The header takes 17 characters and its newline the 18th, so the r in 19th place shows that
    // the SNP rows still follow.
    EXPECT_EQ(dir.read("genotype.txt").substr(0, 19), "rsID\tsnp_position\nr");
}

TEST(DataFiles, UnsimulatedMembersAreRefusedBeforeWriting) {
    TempDir dir;
    AnalysisState state = threeMembers();
    // One letter where the store has three SNPs is what a member without a full haplotype looks
    // like.
    state.members[1].haplotype2 = Haplotype("C");
    EXPECT_THROW(writeMeiosisFile(state), std::out_of_range);
    // The check has to come before the file is opened, or a refused run would leave a partial file
    // behind.
    EXPECT_FALSE(dir.exists("test_of_meiosis.txt"));
}

TEST(DataFiles, ReadBack) {
    TempDir dir;
    AnalysisState state = threeMembers();
    // Fields may be split by tabs or spaces, the third is the status, and anything after it is
    // ignored.
    dir.write("children.ped", "c07 1 0\nc08\t2\t1 extra\n\nc09 1 0\n");
    // The first line is skipped as a header, and the row for rs4 lies past the three SNPs of the
    // store, yet the read must succeed.
    dir.write("genotype.txt", "h\nrs1 100 AG T\nrs2 200 CC GA\nrs3 300 AT TT\nrs4 400 GG GG\n");
    dir.write("hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased",
              "rsID pos x_A x_B\nrs1 100 A G\nrs2 200 AT C\nrs3 300 G G");
    // The children come first, since the genotype reader expects one column per individual already
    // in the list.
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
    // The panel's two-letter entry AT at rs2 contributes only its first letter, giving A, A, G.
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
        // A fresh directory per case keeps one case's file from being read by the next.
        TempDir dir;
        AnalysisState state = threeMembers();
        // Two blank individuals take the place of a read children list, so the genotype reader
        // expects two columns.
        state.genotypedIndividuals.resize(2);
        dir.write(c.file, c.text);
        try {
            if (std::string(c.file) == "children.ped") {
                // The children case starts from an empty list, as it would in a run that has read
                // nothing yet.
                state.genotypedIndividuals.clear();
                readChildrenFile(state);
            } else if (std::string(c.file) == "genotype.txt") {
                readGenotypeFile(state);
            } else {
                readReferencePanel(state);
            }
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const InputError& e) {
            // Only the start of the message is compared, so the text may go on after the part
            // given in the table.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

}  // namespace
}  // namespace varnock
