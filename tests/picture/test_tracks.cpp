// The haplotype tracks: a row for every stage, follow-ups numbered, and a real
// family's calls with where the affected can share.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "picture/palette.h"
#include "picture/svg_text.h"
#include "picture/tracks.h"
#include "simulation/descent.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

TEST(Tracks, RowsNameEveryStageAndNumberRepeatedFollowUps) {
    const test::SimulatedFamily& s = test::simulatedFamily();
    const TrackSet set = buildTracks(s.state, s.records);
    std::vector<std::string> labels;
    for (const Track& t : set.tracks) {
        if (t.kind != TrackKind::Haplotypes) labels.push_back(t.label);
    }
    ASSERT_GE(labels.size(), 8u);
    EXPECT_EQ(labels[1], "true region");
    EXPECT_EQ(labels[2], "detected");
    EXPECT_EQ(std::vector<std::string>(labels.end() - 3, labels.end()),
              (std::vector<std::string>{"merged_3500", "extended_2000_1", "extended_2000_2"}));
    ASSERT_TRUE(set.trueRegion && set.longest);
    // The last of the longest, as the evaluation takes it.
    for (const Segment& seg : s.state.segments) EXPECT_LE(seg.length(), set.longest->length());

    // A pointer on a haplotype row reads the member, the position in its
    // three units, each named, and the founder.
    TrackViewport v;
    v.fromBp = set.firstBp();
    v.toBp = set.lastBp();
    const TrackLayout layout = layoutTracks(set, v);
    std::size_t row = 0;
    while (set.tracks[row].kind != TrackKind::Haplotypes) ++row;
    const std::string text = trackReadout(set, layout, (layout.left + layout.right) / 2, layout.rowTop[row] + 3);
    for (const char* part : {"member ", "paternal copy", "SNP index ", " bp", " cM", "from founder "}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    }
    // Zoomed in, the axis still has labelled ticks.
    v.fromBp = s.state.snpPositions[12000];
    v.toBp = v.fromBp + 5000;
    const std::string zoomed = tracksSvg(set, v);
    EXPECT_GE(std::count(zoomed.begin(), zoomed.end(), '\n'), 20);
    EXPECT_NE(zoomed.find("genetic map (cM)"), std::string::npos);
}

TEST(Tracks, ARealFamilysRowsShowEachCallAndWhereTheAffectedCanShare) {
    const test::RealFamily f = test::tinyRealFamily();
    const TrackSet set = buildTracks(f.state, f.records);
    std::vector<std::string> labels;
    for (const Track& t : set.tracks) labels.push_back(t.label);
    EXPECT_EQ(std::vector<std::string>(labels.begin() + 5, labels.end()),
              (std::vector<std::string>{"shared regions", "affected can share", "A1", "A2", "U"}));
    EXPECT_FALSE(set.trueRegion);  // no truth is known for a real family

    // Where the affected can share: some letter in every affected call,
    // enumerated over every letter, SNP by SNP.
    const Track& sharing = set.tracks[6];
    ASSERT_EQ(sharing.canShare.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        bool some = false;
        for (char letter : {'A', 'C', 'G', 'T'}) {
            bool all = true;
            for (const GenotypeRecord& r : f.state.genotypedIndividuals) {
                const Genotype& g = r.genotypes[i];
                if (r.status == 0 && !isMissing(g)) all = all && (g.first == letter || g.second == letter);
            }
            some = some || all;
        }
        EXPECT_EQ(sharing.canShare[i] == 1, some) << "SNP " << i;
    }
    EXPECT_EQ(sharing.canShare, (std::vector<std::uint8_t>{1, 1, 0, 1, 1, 1}));

    // Each call's class, member by member, against the table drawn in the fixture.
    using K = GenotypeClass;
    const std::vector<std::vector<K>> classes = {
        {K::HomozygousFirst, K::Heterozygous, K::HomozygousSecond, K::HomozygousFirst, K::Missing, K::Heterozygous},
        {K::HomozygousFirst, K::HomozygousSecond, K::HomozygousFirst, K::Heterozygous, K::HomozygousFirst,
         K::HomozygousSecond},
        {K::HomozygousSecond, K::Heterozygous, K::Heterozygous, K::HomozygousFirst, K::HomozygousFirst,
         K::HomozygousFirst}};
    for (std::size_t m = 0; m < 3; ++m) {
        const Track& row = set.tracks[7 + m];
        EXPECT_EQ(row.kind, TrackKind::Genotypes);
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(genotypeClass(set, row.genotypes[i], i), classes[m][i]) << row.label << " SNP " << i;
        }
    }

    // The read-outs name the member, the position in its three units and the call.
    TrackViewport v;
    v.fromBp = set.firstBp();
    v.toBp = set.lastBp();
    const TrackLayout layout = layoutTracks(set, v);
    auto readout = [&](std::size_t row, int snp) {
        return trackReadout(set, layout, layout.x(f.state.snpPositions[static_cast<std::size_t>(snp)]),
                            layout.rowTop[row] + 4);
    };
    const std::string a2 = readout(8, 1);
    for (const char* part : {"member A2 (affected)", "SNP index 1", "position 2,000 bp", "genetic position 0.1000 cM",
                             "call G/G (homozygous, other allele)"}) {
        EXPECT_NE(a2.find(part), std::string::npos) << part << " in " << a2;
    }
    EXPECT_NE(readout(7, 4).find("call ./. (missing)"), std::string::npos);
    EXPECT_NE(readout(6, 2).find("no allele is in every affected call here (A1 G/G, A2 A/A)"), std::string::npos) << readout(6, 2);
    EXPECT_NE(readout(5, 4).find("region 1 [3, 6), LOD 1.50"), std::string::npos) << readout(5, 4);
    // A relative whose phenotype is unknown is said to be so, not unaffected.
    test::RealFamily unknown = test::tinyRealFamily();
    unknown.state.genotypedIndividuals[2].statusKnown = false;
    const TrackSet unknownSet = buildTracks(unknown.state, unknown.records);
    EXPECT_NE(trackReadout(unknownSet, layout, layout.x(2000), layout.rowTop[9] + 4).find("member U (status unknown)"),
              std::string::npos);

    const std::string svg = tracksSvg(set, v);
    for (const char* colour : {palette::kCanShare, palette::kHomozygousFirst, palette::kHomozygousSecond,
                               palette::kHeterozygous, palette::kSegment}) {
        EXPECT_NE(svg.find(colour), std::string::npos) << colour;
    }
}

}  // namespace
}  // namespace varnock
