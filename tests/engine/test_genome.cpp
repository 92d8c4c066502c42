// The genome-wide evidence: p-values and thresholds on a fixed null, the
// null's table read back exactly, slices joined as one, and the chromosome
// order of a genome directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/genome.h"
#include "picture/genome_picture.h"
#include "state/errors.h"

namespace varnock {
namespace {

/// Ten null genomes whose longest regions are 0 (none), 1, 2, ..., 9 cM,
/// each with a second region of half its length.
NullSet fixedNull() {
    NullSet null;
    null.seed = 7;
    null.first = 0;
    null.last = 10;
    null.settings = {{"detector", "window"}, {"window", "100"},       {"tolerance", "10"}, {"models", "meiosis=map"},
                     {"pedigree", "0001"},   {"genotyped", "0002"},  {"maps", "0003"},    {"panel", "0004"}};
    null.chromosomes = {"1", "2"};
    null.extents = {{"1", 0, 100}, {"2", 0.5, 80}};
    for (int g = 0; g < 10; ++g) {
        NullGenome genome;
        genome.genome = g;
        if (g > 0) genome.lengths = {static_cast<double>(g), g / 2.0};
        genome.perChromosome = {g > 0 ? static_cast<double>(g) : 0.0, g > 0 ? g / 2.0 : 0.0};
        null.genomes.push_back(genome);
    }
    return null;
}

TEST(GenomeEvidence, PValueCountsNullGenomesAtLeastAsLong) {
    const NullSet null = fixedNull();
    struct Case {
        double length;
        long long atLeast;
        double chance;  // regions at least that long per genome
    };
    for (const Case& c : {Case{9.5, 0, 0.0}, Case{9, 1, 0.1}, Case{7, 3, 0.3}, Case{4.5, 5, 0.6},
                          Case{0.25, 9, 1.8}}) {
        const Evidence e = evidenceFor(c.length, null);
        EXPECT_EQ(e.atLeast, c.atLeast) << c.length;
        // (1 + k) / (N + 1), the real genome counted among the null's.
        EXPECT_DOUBLE_EQ(e.p, (1.0 + static_cast<double>(c.atLeast)) / 11.0) << c.length;
        EXPECT_LE(e.low, e.p);
        EXPECT_GE(e.high, e.p);
        EXPECT_NEAR(e.chancePerGenome, c.chance, 1e-12) << c.length;
    }
    // The Wilson interval of 1 in 11: 0.0162 to 0.3774.
    const Evidence e = evidenceFor(100, null);
    EXPECT_NEAR(e.low, 0.01624, 1e-4);
    EXPECT_NEAR(e.high, 0.37736, 1e-4);
}

TEST(GenomeEvidence, ThresholdIsTheLengthARegionMustExceed) {
    // 99 null genomes, longest regions 1..99 cM: p <= 0.05 needs at most
    // floor(0.05 * 100) - 1 = 4 null genomes at least as long, so a region
    // must be longer than the fifth longest, 95 cM.
    NullSet null;
    for (int g = 0; g < 99; ++g) null.genomes.push_back({g, {static_cast<double>(g + 1)}, {}});
    const Threshold five = thresholdFor(0.05, null);
    ASSERT_TRUE(five.lengthCm);
    EXPECT_DOUBLE_EQ(*five.lengthCm, 95);
    EXPECT_NEAR(evidenceFor(95.0001, null).p, 0.05, 1e-12);
    EXPECT_GT(evidenceFor(95, null).p, 0.05);
    EXPECT_NEAR(five.chancePerGenome, 4.0 / 99, 1e-12);
    const Threshold one = thresholdFor(0.01, null);
    ASSERT_TRUE(one.lengthCm);
    EXPECT_DOUBLE_EQ(*one.lengthCm, 99);
    // Too few genomes for 1 %: none can be that rare.
    null.genomes.resize(50);
    EXPECT_FALSE(thresholdFor(0.01, null).lengthCm);
}

/// Genomes [first, last) of `null`, as a slice run with --null-seeds.
NullSet sliceOf(const NullSet& null, long long first, long long last) {
    NullSet slice = null;
    slice.first = first;
    slice.last = last;
    slice.genomes.assign(null.genomes.begin() + first, null.genomes.begin() + last);
    return slice;
}

TEST(GenomeEvidence, NullTableReadsBackAsWrittenAndSlicesJoin) {
    const NullSet null = fixedNull();
    const std::string whole = nullTable(null);
    const NullSet first = sliceOf(null, 0, 4), second = sliceOf(null, 4, 10);
    // In any order, the slices give the whole null's table and p-values.
    const NullSet joined = combineNull({nullTable(second), nullTable(first)}, {"b.tsv", "a.tsv"});
    EXPECT_EQ(nullTable(joined), whole);
    const std::vector<GenomeRegion> regions{{"2", 1, {10, 20}, 99, 400, 3.25, 7.5, 4.25, 10, "extended_100"}};
    EXPECT_EQ(regionsTable(regions, &joined), regionsTable(regions, &null));
    EXPECT_EQ(thresholdsTable(joined), thresholdsTable(null));
    EXPECT_EQ(genomeSvg(joined.extents, regions, &joined), genomeSvg(null.extents, regions, &null));
    // The regions table reads back to the same table.
    const std::string table = regionsTable(regions, &null);
    EXPECT_EQ(regionsTable(readRegionsTable(table, "regions.tsv"), &null), table);
}

/// `text` with its line starting `prefix` replaced by `line` (removed when
/// `line` is empty).
std::string withLine(const std::string& text, const std::string& prefix, const std::string& line) {
    const std::size_t at = text.find("\n" + prefix) + 1;
    const std::size_t end = text.find('\n', at) + 1;
    return text.substr(0, at) + (line.empty() ? "" : line + "\n") + text.substr(end);
}

TEST(GenomeEvidence, SlicesThatDoNotMakeOneNullAreRefused) {
    const NullSet null = fixedNull();
    const std::string a = nullTable(sliceOf(null, 0, 5)), b = nullTable(sliceOf(null, 5, 10));
    NullSet other = sliceOf(null, 5, 10);
    other.seed = 8;
    NullSet otherWindow = sliceOf(null, 5, 10);
    otherWindow.settings[1].second = "200";
    NullSet otherPanel = sliceOf(null, 5, 10);
    otherPanel.settings[7].second = "00ff";
    // The shared-region detector's slices name it and its error model.
    const auto sharedSlice = [&](long long first, long long last, const char* rate) {
        NullSet slice = sliceOf(null, first, last);
        slice.settings[0].second = "shared";
        slice.settings.insert(slice.settings.begin() + 1, {"detect_error_rate", rate});
        return nullTable(slice);
    };
    // A slice of an earlier version: the seed, chromosomes and extents only.
    std::string old = b;
    for (const char* key : {"version", "range", "rows", "detector", "window", "tolerance", "models", "pedigree",
                            "genotyped", "maps", "panel", "end"}) {
        old = withLine(old, std::string("# ") + key + "\t", "");
    }
    const std::string cut = b.substr(0, b.rfind("\n8\t") + 1);  // head: rows 5 to 7 and no end line
    const std::string shortNumber = withLine(b, "9\t", "9\t9.\t4.5000\t2.2500\t9.,4.5000");
    struct Case {
        const char* what;
        std::vector<std::string> texts;
        std::string expected;
    };
    const Case cases[] = {
        {"overlapping slices", {nullTable(sliceOf(null, 0, 6)), nullTable(sliceOf(null, 4, 10))},
         "genome 4 is also in"},
        {"another seed", {a, nullTable(other)}, "seed (8) differs from that of slice0.tsv (7)"},
        {"another window", {a, nullTable(otherWindow)}, "window (200) differs from that of slice0.tsv (100)"},
        {"another panel", {a, nullTable(otherPanel)}, "panel (00ff) differs"},
        {"another detector", {a, sharedSlice(5, 10, "0.001")}, "detector (shared) differs from that of slice0.tsv (window)"},
        {"another detector, the other way", {sharedSlice(0, 5, "0.001"), b}, "detector (window) differs"},
        {"another detect error rate", {sharedSlice(0, 5, "0.001"), sharedSlice(5, 10, "0.005")},
         "detect_error_rate (0.005) differs from that of slice0.tsv (0.001)"},
        {"a missing genome", {nullTable(sliceOf(null, 0, 3)), nullTable(sliceOf(null, 4, 10))}, "no genome 3"},
        {"no table", {"genome\tlongest_cM\n"}, "not a table of null genomes"},
        {"an older slice", {a, old},
         "the header lacks version, range, rows, detector, window, tolerance, models, pedigree, genotyped, maps, panel"},
        {"a slice cut short", {a, cut}, "cut short"},
        {"a number cut short", {a, shortNumber}, "four decimals, got '9.'"},
        {"rows that disagree with the range", {a, withLine(b, "# rows\t", "# rows\t4")}, "row count of the range 5:10"},
        {"an end line of another count", {a, withLine(b, "# end\t", "# end\t4 rows")}, "the end line says"},
        {"a genome outside the range", {a, withLine(b, "5\t", "11\t4.0000\t4.0000\t2.0000\t4.0000,2.0000")},
         "expected a genome number of the range 5:10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> names;
        for (std::size_t i = 0; i < c.texts.size(); ++i) names.push_back("slice" + std::to_string(i) + ".tsv");
        try {
            combineNull(c.texts, names);
            ADD_FAILURE() << "accepted: " << c.expected;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

TEST(GenomeEvidence, SharedDetectorRegionsCountByTheirWholeEvidence) {
    // Ten SNPs 1 cM apart on chromosome 5; two affected and one unaffected
    // relative.
    AnalysisState markers;
    markers.chromosome = "5";
    for (int i = 0; i < 10; ++i) {
        markers.snpPositions.push_back(1000 * (i + 1));
        markers.geneticPositions.push_back(i);
    }
    std::vector<GenotypeRecord> relatives(3);
    relatives[0].id = "a1";
    relatives[1].id = "u1";
    relatives[1].status = 1;
    relatives[2].id = "a2";
    // The detector's order (best first): a region the unaffected relative
    // rules out (lod <= 0) is left out however long; two of 4 cM tie.
    const std::vector<SharedRegion> found{{2, 7, 2.5, 3.0, -0.5, 0, {0, 2}},
                                          {0, 10, -0.25, 1.0, -1.25, 0, {0, 2}},
                                          {5, 10, 2.5, 2.5, 0, 0, {0, 2}},
                                          {0, 5, 1.5, 1.5, 0, 0, {0, 2}}};
    std::vector<GenomeRegion> regions = sharedGenomeRegions(markers, "5", 0, found, &relatives);
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0].segment, (Segment{2, 7}));
    EXPECT_EQ(regions[0].stage, "shared");
    EXPECT_DOUBLE_EQ(regions[0].lengthCm, 4);
    EXPECT_EQ(regions[0].sharers, (std::vector<std::string>{"a1", "a2"}));
    EXPECT_DOUBLE_EQ(regions[0].unaffectedLod, -0.5);
    // Longest first, equal lengths by lod: all three are 4 cM.
    regions[1].lod = 2.75;  // [5, 10) now beats [2, 7)
    sortRegions(regions);
    EXPECT_EQ(regions[0].segment, (Segment{5, 10}));
    EXPECT_EQ(regions[1].segment, (Segment{2, 7}));
    EXPECT_EQ(regions[2].segment, (Segment{0, 5}));
    // regions.bed holds every region the detector found, the ruled-out one
    // named so.
    std::string bed;
    appendSharedGenomeBed(bed, markers, found);
    EXPECT_EQ(bed,
              "5\t2999\t7000\tshared\t2\t7\t2\t6\n"
              "5\t999\t10000\tshared_ruled_out\t0\t10\t0\t9\n"
              "5\t5999\t10000\tshared\t5\t10\t5\t9\n"
              "5\t999\t5000\tshared\t0\t5\t0\t4\n");
    // The regions table carries the evidence beside the p-value, reads back
    // as written and says whose regions it holds; the window scan's table
    // has no evidence columns.
    const NullSet null = fixedNull();
    const std::string table = regionsTable(regions, &null, Detector::Shared);
    EXPECT_NE(table.find("\tchance_per_genome\tlod\taffected_lod\tunaffected_lod\tsearch_lod\tsharers\tsharer_ids\t"
                         "p_fitted\tp_fitted_low\tp_fitted_high\tlod_equivalent\n"),
              std::string::npos);
    // Then the fitted tail's columns (a null of 10 genomes fits none) and
    // the LOD-equivalent of p = 7/11 (none: above 0.5).
    EXPECT_NE(table.find("\t2.500\t3.000\t-0.500\t0.000\t2\ta1,a2\tNA\tNA\tNA\t0.000\n"), std::string::npos) << table;
    Detector detector = Detector::Window;
    EXPECT_EQ(regionsTable(readRegionsTable(table, "regions.tsv", &detector), &null, Detector::Shared), table);
    EXPECT_EQ(detector, Detector::Shared);
    readRegionsTable(regionsTable(regions, &null), "regions.tsv", &detector);
    EXPECT_EQ(detector, Detector::Window);
    EXPECT_EQ(regionsTable(regions, &null).find("\tlod\t"), std::string::npos);
    // A table whose evidence is cut is refused, naming the line.
    std::string cut = table.substr(0, table.rfind("\ta1,a2")) + "\n";
    EXPECT_THROW(readRegionsTable(cut, "regions.tsv"), InputError);
}

TEST(GenomeDirectory, ChromosomesInNaturalOrderAndPicked) {
    const auto dir = std::filesystem::temp_directory_path() / "varnock_genome_order";
    std::filesystem::remove_all(dir);
    for (const char* name : {"chr10", "chr2", "chrX", "chr1"}) {
        std::filesystem::create_directories(dir / (std::string("sub_") + name));
        std::ofstream(dir / (std::string("sub_") + name) / "chromosome.txt") << name << "\n";
    }
    std::filesystem::create_directories(dir / "notes");  // no chromosome.txt: not a chromosome
    std::vector<std::string> names;
    for (const auto& c : listGenome(dir.string())) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"chr1", "chr2", "chr10", "chrX"}));
    names.clear();
    for (const auto& c : listGenome(dir.string(), "X,10")) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"chr10", "chrX"}));
    EXPECT_THROW(listGenome(dir.string(), "3"), Error);
    std::filesystem::create_directories(dir / "again");
    std::ofstream(dir / "again" / "chromosome.txt") << "2\n";
    EXPECT_THROW(listGenome(dir.string()), Error);  // chromosome 2 twice
    std::filesystem::remove_all(dir / "again");
    // A subdirectory with a panel but no name is a chromosome lost: refused.
    std::ofstream(dir / "notes" / "haplotype.phased") << "rsID pos a b\n";
    try {
        listGenome(dir.string());
        ADD_FAILURE() << "a panel without chromosome.txt was left out silently";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("notes"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("chromosome.txt"), std::string::npos) << e.what();
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace varnock
