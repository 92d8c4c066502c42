// Matching a family's VCF to the reference panel: what is kept (with which
// letters) and what is dropped, by reason; and the two pedigree layouts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "fixtures.h"
#include "prepare/real_family.h"
#include "state/errors.h"

namespace varnock::prepare {
namespace {

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/varnock-real-family-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string write(const std::string& name, const std::string& text) const {
        const std::string path = path_ + "/" + name;
        std::ofstream(path) << text;
        return path;
    }

private:
    std::string path_;
};

// Panel: two individuals S1, S2 (four haplotypes); one SNP per case.
const char* const kPanel =
    "rsID position S1_A S1_B S2_A S2_B\n"
    "rs100 100 A G A A\n"   // plain
    "rs200 200 A G G G\n"   // the family is on the other strand
    "rs300 300 A G A G\n"   // the family's REF is the panel's other letter
    "rs400 400 C T T T\n"   // a missing call
    "rs500 500 A G A A\n"   // multi-allelic record
    "rs600 600 A G A G\n"   // letters that fit neither strand
    "rs800 800 A G A G\n"   // an indel at a panel position
    "rs900 900 C T C C\n"   // no family record
    "rs950 950 A T A A\n";  // A/T: fits as it is, never read as flipped

TEST(RealFamily, MatchesRecordsByPositionAndAlleles) {
    TempDir dir;
    const std::string panelPath = dir.write("panel.phased", kPanel);
    // One sample, K1; GT as written.
    const std::string vcf =
        "##fileformat=VCFv4.2\n##contig=<ID=7>\n##contig=<ID=8>\n"
        "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
        "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tK1\n"
        "7\t100\t.\tA\tG\t.\t.\t.\tGT\t1|0\n"
        "7\t100\t.\tA\tG\t.\t.\t.\tGT\t0|0\n"    // the same SNP again
        "7\t200\t.\tT\tC\t.\t.\t.\tGT\t1/1\n"    // flip: C is G
        "7\t300\t.\tG\tA\t.\t.\t.\tGT\t0/0\n"    // swap: REF G
        "7\t400\t.\tC\tT\t.\t.\t.\tGT\t./.\n"    // missing
        "7\t500\t.\tA\tG,T\t.\t.\t.\tGT\t0/1\n"  // multi-allelic
        "7\t600\t.\tA\tC\t.\t.\t.\tGT\t0/1\n"    // A/C on A/G: differs on both strands
        "7\t700\t.\tA\tG\t.\t.\t.\tGT\t0/1\n"    // absent from the panel
        "7\t800\t.\tAT\tA\t.\t.\t.\tGT\t0/1\n"   // indel
        "7\t950\t.\tT\tA\t.\t.\t.\tGT\t0/1\n"    // A/T
        "8\t100\t.\tA\tG\t.\t.\t.\tGT\t0/1\n";   // another chromosome
    const std::string vcfPath = dir.write("family.vcf", vcf);

    const ReferencePanel panel = readReferencePanelFile(panelPath);
    const FamilyMarkers m = matchFamily(vcfPath, panel);
    EXPECT_EQ(m.chromosome, "7");
    EXPECT_EQ(m.records, 11);
    ASSERT_EQ(m.samples, std::vector<std::string>{"K1"});

    // Kept markers, in panel order, with the call in the panel's letters
    // (sorted) and missing as two kMissingAllele.
    const std::vector<std::pair<int, std::string>> kept = {
        {100, "AG"}, {200, "GG"}, {300, "GG"}, {400, ".."}, {950, "AT"}};
    ASSERT_EQ(m.positions.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(kept[i].first);
        EXPECT_EQ(m.positions[i], kept[i].first);
        const Genotype g = m.genotypes[0][i];
        EXPECT_EQ(std::string({g.first, g.second}), kept[i].second);
    }
    EXPECT_EQ(m.flipped, 1);
    EXPECT_EQ(m.missingCalls, 1);
    const std::vector<std::pair<MarkerDrop, long long>> dropped = {
        {MarkerDrop::OtherChromosome, 1}, {MarkerDrop::NotSnp, 1},          {MarkerDrop::MultiAllelic, 1},
        {MarkerDrop::AbsentFromPanel, 1}, {MarkerDrop::AllelesDiffer, 1},   {MarkerDrop::DuplicatePosition, 1},
        {MarkerDrop::NotInFamily, 4}};  // 500, 600, 800, 900
    for (const auto& [reason, count] : dropped) {
        EXPECT_EQ(m.dropped[static_cast<int>(reason)], count) << markerDropName(reason);
    }
    // The panel on the markers.
    ASSERT_EQ(m.panel.size(), 4u);
    EXPECT_EQ(m.panel[1].name, "S1_B");
    EXPECT_EQ(std::string(m.panel[1].alleles.begin(), m.panel[1].alleles.end()), "GGGTT");
}

TEST(RealFamily, AlleleMatchTable) {
    struct Row {
        std::vector<std::string> alleles;
        const char* panel;
        bool matched, flipped;
        MarkerDrop reason;
    };
    const Row rows[] = {
        {{"A", "G"}, "AG", true, false, {}},
        {{"G", "A"}, "AG", true, false, {}},   // swapped REF/ALT
        {{"T", "C"}, "AG", true, true, {}},    // other strand
        {{"C", "T"}, "GA", true, true, {}},
        {{"A", "T"}, "AT", true, false, {}},   // ambiguous: taken as it is
        {{"G"}, "AG", true, false, {}},        // monomorphic record
        {{"C"}, "G", true, false, {}},         // one letter each: C/G fits as it is
        {{"A", "C"}, "AG", false, false, MarkerDrop::AllelesDiffer},
        {{"A", "G", "T"}, "AG", false, false, MarkerDrop::MultiAllelic},
        {{"AT", "A"}, "AG", false, false, MarkerDrop::NotSnp},
        {{"A", "<DEL>"}, "AG", false, false, MarkerDrop::NotSnp},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.alleles.front() + "/" + std::string(row.panel));
        const AlleleMatch m = matchAlleles(row.alleles, row.panel);
        EXPECT_EQ(m.matched, row.matched);
        if (row.matched) {
            EXPECT_EQ(m.flipped, row.flipped);
        } else {
            EXPECT_EQ(m.reason, row.reason);
        }
    }
}

TEST(RealFamily, DropSamplesRemovesColumnPairsAndRefusesUnknownNames) {
    TempDir dir;
    ReferencePanel panel = readReferencePanelFile(dir.write("panel.phased", kPanel));
    EXPECT_EQ(dropPanelSamples(panel, {"S1"}), 2);
    EXPECT_EQ(panel.columns, (std::vector<std::string>{"S2_A", "S2_B"}));
    EXPECT_EQ(std::string(panel.rows[0].begin(), panel.rows[0].end()), "AA");
    EXPECT_THROW(dropPanelSamples(panel, {"S9"}), Error);
    // The columns before the first dropped one, and all of them when none
    // is dropped, keep their names.
    for (const auto& [drop, left] : {std::pair{std::vector<std::string>{"S2"}, std::vector<std::string>{"S1_A", "S1_B"}},
                                     {{}, {"S1_A", "S1_B", "S2_A", "S2_B"}}}) {
        ReferencePanel whole = readReferencePanelFile(dir.write("panel.phased", kPanel));
        dropPanelSamples(whole, drop);
        EXPECT_EQ(whole.columns, left);
    }
}

}  // namespace
}  // namespace varnock::prepare
