// The pictures made for reading: the founder descent the haplotype tracks
// colour by (checked against the disease haplotype's own tracing), the
// tracks' rows and read-out, the pedigree's generations (loops and
// married-in founders included) and the report's self-containment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/engine.h"
#include "picture/evidence_picture.h"
#include "picture/genome_view.h"
#include "picture/palette.h"
#include "picture/pedigree.h"
#include "picture/svg_text.h"
#include "picture/report.h"
#include "picture/tracks.h"
#include "simulation/descent.h"
#include "state/errors.h"
#include "tests/testlib.h"
#include "ui/genome_results.h"

namespace varnock {
namespace {

/// A family simulated by the compute run on the small test dataset.
struct Simulated {
    test::TempDir dir;
    AnalysisState state;
    std::vector<CommandRecord> records;
    std::ostringstream console;
    Simulated() {
        test::writeStretchedGoldenData(dir, 10);
        RunOptions options;
        options.dataDir = options.outDir = dir.path();
        state.console = &console;
        state.random.setFixedSeed(15);
        Observer quiet;
        startUp(state, options, quiet);
        state.computeParameters.diseasePosition = 12000;
        records.push_back(compute(state, options, quiet));
        records.push_back(mergeCloseSegments(state, options, quiet));
        records.push_back(extendSegments2000(state, options, quiet));
        records.push_back(extendSegments2000(state, options, quiet));
    }
};

const Simulated& simulated() {
    static const Simulated s;
    return s;
}

TEST(FounderDescent, TheDiseaseHaplotypesRunsAreTheCarrierStretchesMemberByMember) {
    const AnalysisState& state = simulated().state;
    const auto descent = founderDescent(state);
    const auto carriers = diseaseStretches(state);
    ASSERT_EQ(descent.size(), state.members.size());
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
                    if (!fromDisease.empty() && fromDisease.back().end == run.snps.start) {
                        fromDisease.back().end = run.snps.end;
                    } else {
                        fromDisease.push_back(run.snps);
                    }
                }
            }
            EXPECT_EQ(at, static_cast<int>((h == 0 ? state.members[m].haplotype1 : state.members[m].haplotype2).size()));
            EXPECT_EQ(fromDisease, expected) << "member " << state.members[m].id << " haplotype " << h + 1;
        }
    }
}

TEST(Tracks, RowsNameEveryStageAndNumberRepeatedFollowUps) {
    const Simulated& s = simulated();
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
    // Partners side by side in a row.
    auto spotOf = [&](std::size_t m) { return d.spots[m]; };
    EXPECT_EQ(spotOf(2).y, spotOf(4).y);
    EXPECT_NEAR(std::abs(spotOf(2).x - spotOf(4).x), 58, 1e-9);
    // A member whose parents are each other's ancestors does not hang the layout.
    AnalysisState broken = loopPedigree();
    broken.members[0].fatherId = "G";
    const auto g = pedigreeGenerations(broken);
    EXPECT_EQ(g.size(), broken.members.size());
}

TEST(Report, OnePageWithItsPicturesAndNothingFromOutside) {
    const Simulated& s = simulated();
    ReportInputs in;
    in.seed = 15;
    in.settings = runSettings(s.state, s.records);
    in.state = &s.state;
    in.records = &s.records;
    const std::string page = reportHtml(in);
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    std::size_t pictures = 0;
    for (auto at = page.find("<svg "); at != std::string::npos; at = page.find("<svg ", at + 1)) ++pictures;
    EXPECT_GE(pictures, 2u);  // the pedigree and the tracks
    for (const char* part : {"with seed 15", "Regions and their evidence", "extended_2000_2", "<title>varnock pedigree"}) {
        EXPECT_NE(page.find(part), std::string::npos) << part;
    }
    // Nothing to fetch: no script, no link, no source anywhere else.
    for (const char* outside : {"<script", "<link", "src=", "url(", "@import", "href="}) {
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    }
}

TEST(Report, ARealFamilysReportStatesNoSeedAndHoldsItsCallsSharedRegionsAndCalibration) {
    const test::RealFamily f = test::tinyRealFamily();
    ReportInputs in;
    in.command = reportCommand({"--vcf", "family.vcf"}, "varnock detect");
    in.settings = runSettings(f.state, f.records);
    in.state = &f.state;
    in.records = &f.records;
    in.calibrationTable = "replicates\t3\n";
    in.calibrationSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><title>calibration</title></svg>\n";
    const std::string page = reportHtml(in);
    for (const char* part : {"nothing was simulated", "varnock detect --vcf family.vcf", "<h2>Calibration</h2>",
                             "replicates\t3", "shared-region detector's regions", "<td>A1, A2</td>",
                             "shared-region detector, error rate", "A real family's descent is not known"}) {
        EXPECT_NE(page.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(page.find("with seed"), std::string::npos);
}

/// Two commands over three replicates whose counts are known by hand.
TEST(Report, AReplicateStudyCountsEachCommandOverTheReplicates) {
    auto record = [](const char* name, std::vector<Segment> segments, double precision, double recall) {
        CommandRecord r;
        r.name = name;
        r.segments = std::move(segments);
        r.score = {precision, recall};
        r.diseasePosition = 15;
        r.diseasedStart = 12;
        r.diseasedEnd = 24;
        return r;
    };
    ReplicateStudy study;
    // Replicate 0 finds the locus, 1 nothing, 2 a segment beside it; merge
    // then joins replicate 2's segment into one that holds it.
    study.add(0, {record("compute", {{10, 20}, {30, 35}}, 0.5, 0.8), record("merge", {{10, 35}}, 0.4, 1.0)});
    study.add(1, {record("compute", {}, 0, 0), record("merge", {}, 0, 0)});
    study.add(2, {record("compute", {{40, 50}}, 0, 0), record("merge", {{14, 50}}, 0.3, 0.9)});
    ASSERT_EQ(study.commands.size(), 2u);
    const auto& compute = study.commands[0];
    const auto& merge = study.commands[1];
    EXPECT_EQ(compute.name, "compute");
    EXPECT_EQ(merge.name.rfind("merged_", 0), 0u);
    EXPECT_EQ(std::tie(compute.replicates, compute.found, compute.holding), std::make_tuple(3, 2, 1));
    EXPECT_EQ(std::tie(merge.replicates, merge.found, merge.holding), std::make_tuple(3, 2, 2));
    EXPECT_DOUBLE_EQ(compute.precisionSum / compute.found, 0.25);
    EXPECT_DOUBLE_EQ(merge.recallSum / merge.found, 0.95);
    // The picture's rows: the last command's longest segment and truth.
    ASSERT_EQ(study.outcomes.size(), 3u);
    EXPECT_FALSE(study.outcomes[1].longest);
    EXPECT_EQ(study.outcomes[2].longest->start, 14);
    EXPECT_EQ(study.outcomes[0].truth.end, 25);

    for (int i = 0; i < 60; ++i) study.positions.push_back(1000 * (i + 1));
    ReportInputs in;
    in.seed = 40;
    in.study = study;
    const std::string page = reportHtml(in);
    for (const char* part : {"3 replicates, seeds 40 to 42", "<td>0.667 (2 of 3)</td><td>0.333 (1 of 3)</td>",
                             "<td>0.250</td><td>0.400</td>", "<title>varnock replicates"}) {
        EXPECT_NE(page.find(part), std::string::npos) << part;
    }
}

/// A genome's results: two chromosomes, three regions, and a null of 99
/// genomes whose longest regions are 1, 2, ..., 99 cM, so that a region of
/// L cM has p = (1 + #{k >= L}) / 100.
GenomeResultSet genomeResults() {
    GenomeResultSet set;
    set.extents = {{"1", 0.0, 280.0}, {"2", 0.0, 260.0}};
    NullSet null;
    null.seed = 3;
    null.first = 0;
    null.last = 99;
    null.settings = {{"detector", "window"}, {"window", "100"}, {"tolerance", "10"}, {"models", "meiosis=map"},
                     {"pedigree", "0001"},   {"genotyped", "0002"}, {"maps", "0003"},    {"panel", "0004"}};
    null.chromosomes = {"1", "2"};
    null.extents = set.extents;
    for (int k = 0; k < 99; ++k) {
        const double longest = k + 1;
        null.genomes.push_back({k, {longest}, {longest, 0.0}});
    }
    set.null = null;
    set.extentsKnown = true;
    auto region = [](const char* chromosome, double start, double length) {
        GenomeRegion r;
        r.chromosome = chromosome;
        r.startCm = start;
        r.endCm = start + length;
        r.lengthCm = length;
        r.startBp = static_cast<long long>(start * 1e6);
        r.endBp = static_cast<long long>((start + length) * 1e6);
        r.snps = static_cast<int>(length * 100);
        r.stage = "extended_100";
        return r;
    };
    set.regions = {region("2", 120, 100), region("1", 40, 96.5), region("1", 200, 50)};
    return set;
}

TEST(GenomeView, EachRegionInTheShadeOfItsEvidenceAndTheThresholdsToScale) {
    const GenomeResultSet set = genomeResults();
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
    const GenomeResultSet set = genomeResults();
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
    const GenomeResultSet set = genomeResults();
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

TEST(GenomeResults, ReadBackFromTheFilesARunWrites) {
    const GenomeResultSet set = genomeResults();
    test::TempDir dir;
    dir.write(kRegionsFile, regionsTable(set.regions, &*set.null));
    dir.write(kNullFile, nullTable(*set.null));
    const GenomeResultSet back = readGenomeResults(dir.path());
    ASSERT_EQ(back.regions.size(), 3u);
    EXPECT_EQ(back.regions[1].chromosome, "1");
    EXPECT_DOUBLE_EQ(back.regions[1].lengthCm, 96.5);
    ASSERT_TRUE(back.hasNull());
    EXPECT_EQ(back.null->genomes.size(), 99u);
    EXPECT_TRUE(back.extentsKnown);
    EXPECT_DOUBLE_EQ(back.extents[1].lastCm, 260);

    // Without a null: no p-values, each bar to its last region.
    test::TempDir alone;
    alone.write(kRegionsFile, regionsTable(set.regions, nullptr));
    const GenomeResultSet bare = readGenomeResults(alone.path());
    EXPECT_FALSE(bare.hasNull());
    EXPECT_FALSE(bare.extentsKnown);
    ASSERT_EQ(bare.extents.size(), 2u);
    EXPECT_EQ(bare.extents[0].name, "1");
    EXPECT_DOUBLE_EQ(bare.extents[0].lastCm, 250);

    // A directory without results is refused by name.
    test::TempDir empty;
    try {
        readGenomeResults(empty.path());
        FAIL() << "no regions.tsv, no results";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("no regions.tsv"), std::string::npos);
    }
}

TEST(Report, AGenomeRunsReportHasItsNullAsAHistogramWithTheRealRegionMarked) {
    const GenomeResultSet set = genomeResults();
    ReportInputs in;
    in.extents = set.extents;
    in.regions = set.regions;
    in.null = set.null;
    in.replicateSummary = "replicate\tseed\n0\t7\n";
    const std::string page = reportHtml(in);
    for (const char* part : {"The null", "99 null genomes", "real longest region 100.00 cM, p = 0.01",
                             "<h2>Replicates</h2>", "<td>7</td>"}) {
        EXPECT_NE(page.find(part), std::string::npos) << part;
    }
}

}  // namespace
}  // namespace varnock
