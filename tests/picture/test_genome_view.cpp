// The genome view and the evidence picture: each region in the shade of its
// evidence, the thresholds to scale, a picked region centred.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "picture/evidence_picture.h"
#include "picture/genome_view.h"
#include "picture/palette.h"
#include "picture/svg_text.h"
#include "tests/testlib.h"
#include "ui/genome_results.h"

namespace varnock {
namespace {

TEST(GenomeView, EachRegionInTheShadeOfItsEvidenceAndTheThresholdsToScale) {
    const GenomeResultSet set = test::genomeResults();
    const NullSet* null = &*set.null;
    // p = 1/100, 4/100 and 50/100.
    EXPECT_DOUBLE_EQ(evidenceFor(100, *null).p, 0.01);
    EXPECT_DOUBLE_EQ(evidenceFor(96.5, *null).p, 0.04);
    EXPECT_EQ(evidenceBand(set.regions[0], null), EvidenceBand::Strong);
    EXPECT_EQ(evidenceBand(set.regions[1], null), EvidenceBand::Suggestive);
    EXPECT_EQ(evidenceBand(set.regions[2], null), EvidenceBand::Weak);
    EXPECT_EQ(evidenceBand(set.regions[0], nullptr), EvidenceBand::Unknown);

    GenomeViewport whole;
    whole.width = 1000;
    const std::string svg = genomeViewSvg(set, whole);
    for (EvidenceBand band : {EvidenceBand::Strong, EvidenceBand::Suggestive, EvidenceBand::Weak}) {
        EXPECT_NE(svg.find(std::string("fill=\"") + evidenceColor(band) + "\""), std::string::npos);
    }
    // The 5 % threshold: a region longer than the null's fifth longest
    // (95 cM) has at most 4 null genomes as long, p <= 5 / 100; drawn as a
    // bar of that length on the bars' scale (900 pixels for 280 cM).
    const Threshold five = thresholdFor(0.05, *null);
    ASSERT_TRUE(five.lengthCm);
    EXPECT_DOUBLE_EQ(*five.lengthCm, 95);
    EXPECT_NE(svg.find("5 % threshold: longer than 95.0000 cM"), std::string::npos);
    EXPECT_NE(svg.find("x2=\"" + svgNumber(70 + 95 * 900.0 / 280) + "\""), std::string::npos);
    // Every region's evidence on hover.
    EXPECT_NE(svg.find("genome-wide p = 0.04"), std::string::npos);
    // The field's lengths below them: significant, at most floor(99/20) = 4
    // null genomes longer, is the 5th longest, 95 cM here too; with one
    // region per null genome there is no suggestive length (it needs more
    // regions than genomes).
    EXPECT_NE(svg.find("significant: longer than 95.0000 cM"), std::string::npos);
    EXPECT_NE(svg.find("suggestive: NA"), std::string::npos);
}

TEST(EvidencePicture, RegionsAtTheirEvidenceAndTheThresholdsAsLines) {
    const GenomeResultSet set = test::genomeResults();
    const std::string svg = evidenceSvg(set.extents, set.regions, *set.null, "varnock test, seed 3");
    EXPECT_NE(svg.find(">varnock test, seed 3</text>"), std::string::npos);
    // Chromosomes in alternating shades, each region with its p-value.
    EXPECT_NE(svg.find("fill=\"#37474f\">1</text>"), std::string::npos);
    EXPECT_NE(svg.find("fill=\"#78909c\">2</text>"), std::string::npos);
    for (const char* p : {"100.0000 cM, genome-wide p = 0.01", "96.5000 cM, genome-wide p = 0.04",
                          "50.0000 cM, genome-wide p = 0.5"}) {
        EXPECT_NE(svg.find(p), std::string::npos) << p;
    }
    // The significant line where a region just longer than 95 cM lies: 4
    // null genomes longer, p = 5/100, at -log10 0.05 on an axis up to
    // ceil(1.1 x 2) = 3 over 280 pixels from y = 344.
    EXPECT_NE(svg.find("y1=\"" + svgNumber(344 + 280 * std::log10(0.05) / 3) + "\""), std::string::npos);
    EXPECT_NE(svg.find("significant: longer than 95.0000 cM"), std::string::npos);
    EXPECT_EQ(svg.find("suggestive"), std::string::npos);
}

TEST(GenomeView, APickedRegionIsCentredOnItsChromosomeAcrossTheWidth) {
    const GenomeResultSet set = test::genomeResults();
    const GenomeViewport v = focusOn(set, 1, 1000);
    EXPECT_EQ(v.chromosome, 0);  // chromosome 1
    EXPECT_EQ(v.picked, 1);
    EXPECT_DOUBLE_EQ((v.fromCm + v.toCm) / 2, 40 + 96.5 / 2);
    EXPECT_GT(v.toCm - v.fromCm, 96.5);
    const std::string svg = genomeViewSvg(set, v);
    EXPECT_NE(svg.find(palette::kHighlight), std::string::npos);
    EXPECT_EQ(svg.find(">2</text>"), std::string::npos);  // the other chromosome is not drawn
    EXPECT_NE(svg.find(" cM</text>"), std::string::npos);  // an axis in cM
    // No region to pick: the whole genome.
    EXPECT_EQ(focusOn(set, 7, 1000).chromosome, -1);
}

}  // namespace
}  // namespace varnock
