// The genome view and the evidence picture: each region in the shade of its
// evidence, the thresholds to scale, a picked region centred.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "picture/evidence_picture.h"
#include "picture/genome_view.h"
#include "picture/palette.h"
#include "tests/testlib.h"
#include "ui/genome_results.h"

namespace varnock {
namespace {

/// The first <tag .../> after `marker` in `svg` ("" when there is none).
std::string elementAfter(const std::string& svg, const std::string& marker, const std::string& tag) {
    const std::size_t at = svg.find(marker);
    if (at == std::string::npos) return "";
    const std::size_t from = svg.find("<" + tag + " ", at);
    return from == std::string::npos ? "" : svg.substr(from, svg.find('>', from) - from + 1);
}

/// The last <tag .../> before `marker` in `svg` that holds `having`.
std::string elementBefore(const std::string& svg, const std::string& marker, const std::string& tag,
                          const std::string& having = "") {
    std::size_t end = svg.find(marker);
    while (end != std::string::npos && end > 0) {
        const std::size_t from = svg.rfind("<" + tag + " ", end - 1);
        if (from == std::string::npos) break;
        const std::string element = svg.substr(from, svg.find('>', from) - from + 1);
        if (element.find(having) != std::string::npos) return element;
        end = from;
    }
    return "";
}

/// The number an attribute of `element` holds (NaN when it has none).
double number(const std::string& element, const std::string& attribute) {
    const std::size_t at = element.find(" " + attribute + "=\"");
    return at == std::string::npos ? std::nan("") : std::stod(element.substr(at + attribute.size() + 3));
}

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
    // bar of that length on the chromosomes' scale (to chromosome 1's bar as
    // 95 cM to 280 cM), so the region of p = 0.01 reaches past it and the one
    // of p = 0.51 falls short.
    const Threshold five = thresholdFor(0.05, *null);
    ASSERT_TRUE(five.lengthCm);
    EXPECT_DOUBLE_EQ(*five.lengthCm, 95);
    EXPECT_NE(svg.find("5 % threshold: longer than 95.0000 cM"), std::string::npos);
    const std::string bar = elementBefore(svg, "5 % threshold: longer than", "line", "stroke-width=\"3\"");
    const double threshold = number(bar, "x2") - number(bar, "x1");
    EXPECT_NEAR(threshold / number(elementAfter(svg, ">1</text>", "rect"), "width"), 95.0 / 280, 1e-4) << bar;
    EXPECT_GT(number(elementAfter(svg, "genome-wide p = 0.01", "rect"), "width"), threshold);
    EXPECT_LT(number(elementAfter(svg, "genome-wide p = 0.51", "rect"), "width"), threshold);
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
    // null genomes longer, p = 5/100, at -log10 0.05 on the picture's own
    // axis, which the regions' points mark (p = 0.01 and p = 0.51).
    const auto height = [](double p) { return -std::log10(p); };
    const double at01 = number(elementAfter(svg, "genome-wide p = 0.01", "circle"), "cy");
    const double at51 = number(elementAfter(svg, "genome-wide p = 0.51", "circle"), "cy");
    const double line = number(elementBefore(svg, "significant: longer than", "line"), "y1");
    EXPECT_NEAR(line, at51 + (at01 - at51) * (height(0.05) - height(0.51)) / (height(0.01) - height(0.51)), 0.02);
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
