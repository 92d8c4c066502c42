// Genetic maps: the layouts, interpolation onto the panel's SNPs, real maps,
// and the refusals.
#include <gtest/gtest.h>

#include <htslib/bgzf.h>

#include <cmath>

#include "fixtures.h"
#include "prepare/genetic_map.h"
#include "prepare/text_source.h"
#include "state/errors.h"
#include "state/text_io.h"
#include "tests/testlib.h"

namespace varnock::prepare::test {
namespace {

using varnock::test::TempDir;

void writeGzip(const std::string& path, const std::string& text) {
    BGZF* out = bgzf_open(path.c_str(), "wg");  // plain gzip, not BGZF blocks
    // A failed ASSERT leaves this helper but not the calling test, which then goes on to read
    // whatever is on disk.
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(bgzf_write(out, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(bgzf_close(out), 0);
}

// Points (1000, 0), (2000, 1), (4000, 2) cM of chromosome 20 in each layout;
// PLINK's maps hold them in Morgans.
struct LayoutCase {
    // The name the text is written under. The gzip round adds .gz to it, so a layout has to be
    // recognised behind that suffix as well.
    const char* file;
    MapLayout expected;
    std::string text;
};
// Two texts carry rows that must not count as points: eagle.txt has rows of chromosomes 19 and 21,
// and plink.map has one with a negative position. Both still have to give three points. In
// headerless-3 the 20 falls into the rate column, which does no harm because the cM value is in
// the third column either way.
const LayoutCase kLayouts[] = {
    {"shapeit.gmap", MapLayout::PosChrCm, "pos\tchr\tcM\n1000\t20\t0\n2000\t20\t1.0\n4000\t20\t2\n"},
    {"hapmap.txt", MapLayout::PosRateCm,
     "position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n1000 1000 0\n2000 500 1\n4000 0 2\n"},
    {"hapmap-chr.txt", MapLayout::ChrPosRateCm,
     "Chromosome\tPosition(bp)\tRate(cM/Mb)\tMap(cM)\nchr20\t1000\t1000\t0\nchr20\t2000\t500\t1\nchr20\t4000\t0\t2\n"},
    {"eagle.txt", MapLayout::ChrPosRateCm,
     "chr position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n19 500 1 0\n20 1000 1000 0\n20 2000 500 1\n20 4000 0 2\n"
     "21 10 1 1\n"},
    {"plink.map", MapLayout::Plink, "20 rs1 0 1000\n20 rs2 0.01 2000\n20 rsX 0.015 -3000\n20 rs3 0.02 4000\n"},
    {"plink.bim", MapLayout::Plink,
     "20\trs1\t0\t1000\tA\tG\n20\trs2\t0.01\t2000\tC\tT\n20\trs3\t0.02\t4000\tG\tA\n"},
    {"plink-no-suffix", MapLayout::Plink, "20 rs1 0 1000\n20 rs2 0.01 2000\n20 rs3 0.02 4000\n"},
    {"headerless-3", MapLayout::PosRateCm, "1000 20 0\n2000 20 1\n4000 20 2\n"},
    {"sexes.txt", MapLayout::SexSpecific,
     "chr\tpos\tmale_cM\tfemale_cM\nchr20\t1000\t0\t0\nchr20\t2000\t1\t3\nchr20\t4000\t2\t5\n"},
};

TEST(MapLayouts, EveryLayoutPlacesTheSameValues) {
    TempDir dir;
    // SNPs before, on, between and after the map's points. 1500 is halfway from 1000 (0 cM) to
    // 2000 (1 cM), so 0.5; 3000 is halfway from 2000 (1 cM) to 4000 (2 cM), so 1.5. Outside the
    // map the nearest end value holds: 0 at 500 and 2 at 5000.
    const std::vector<int> snps{500, 1000, 1500, 3000, 4000, 5000};
    const std::vector<double> expected{0, 0, 0.5, 1.5, 2, 2};
    for (const LayoutCase& c : kLayouts) {
        for (const bool gz : {false, true}) {
            const std::string path = std::string(c.file) + (gz ? ".gz" : "");
            if (gz) {
                writeGzip(path, c.text);
            } else {
                dir.write(path, c.text);
            }
            SCOPED_TRACE(path);
            EXPECT_EQ(detectMapLayout(path), c.expected);
            const PlacedMap placed = placeMap(path, MapLayout::Auto, "20", snps);
            // Compared exactly, not within a tolerance, so the PLINK texts must come out of the
            // change from Morgans to cM (0.01 to 1) without a rounding error.
            EXPECT_EQ(placed.cM, expected);
            EXPECT_EQ(placed.points, 3);
            // Only 500 lies before the map and only 5000 after it. The SNPs at 1000 and 4000 sit
            // on the first and last point and belong to neither count.
            EXPECT_EQ(placed.before, 1);
            EXPECT_EQ(placed.after, 1);
        }
    }
}

TEST(MapLayouts, SexSpecificMapsPlaceBothColumns) {
    // With a header or, chosen by name, without one (as pedigree simulators
    // ship them); the male column is cM, the female one femaleCm.
    TempDir dir;
    dir.write("with-header", "chrom pos male_cM female_cM\n20 1000 0 0\n20 2000 1 3\n20 4000 2 5\n");
    dir.write("headerless", "20 1000 0 0\n20 2000 1 3\n20 4000 2 5\n");
    // The headerless text is read with the layout forced, since its four columns alone do not say
    // that two of them are genetic positions.
    for (const auto& [file, layout] : {std::pair{"with-header", MapLayout::Auto}, {"headerless", MapLayout::SexSpecific}}) {
        SCOPED_TRACE(file);
        const PlacedMap placed = placeMap(file, layout, "20", {500, 1500, 3000, 5000});
        EXPECT_EQ(placed.cM, (std::vector<double>{0, 0.5, 1.5, 2}));
        // The female column is interpolated separately: 3000 is halfway from 3 to 5, so 4. The
        // average is then taken SNP by SNP, (1.5 + 4) / 2 = 2.75 at 3000.
        EXPECT_EQ(placed.femaleCm, (std::vector<double>{0, 1.5, 4, 5}));
        EXPECT_EQ(sexAveraged(placed), (std::vector<double>{0, 1, 2.75, 3.5}));
    }
    // The male column rises from 0 to 1 while the female one falls from 2 to 1, so a check of the
    // male column alone would let this map through.
    dir.write("female-back", "20 1000 0 2\n20 2000 1 1\n");
    try {
        placeMap("female-back", MapLayout::SexSpecific, "20", {1500});
        FAIL() << "a female map that goes backwards was read";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("female-back:2: the female genetic position decreases"), std::string::npos)
            << e.what();
    }
}

TEST(MapLayouts, ForcedLayoutReadsWhatAutoCannot) {
    TempDir dir;
    // Headerless four columns with an integer id look like chr pos rate cM.
    dir.write("numeric-ids", "20 1 0 1000\n20 2 1 2000\n");
    EXPECT_EQ(detectMapLayout("numeric-ids"), MapLayout::ChrPosRateCm);
    // Read as PLINK, the points are 0 Morgans at 1000 and 1 Morgan at 2000, so 1500 gets 0.5
    // Morgans, which is 50 cM. Read as chr pos rate cM, the same lines would put 1000 cM at
    // position 1.
    EXPECT_EQ(placeMap("numeric-ids", MapLayout::Plink, "20", {1500}).cM, std::vector<double>{50});
    dir.write("odd-header", "where genetic\n1000 0\n");
    try {
        detectMapLayout("odd-header");
        ADD_FAILURE() << "an unknown header was accepted";
    } catch (const InputError& e) {
        // The message has to quote the header and list the accepted --map-format values, as
        // choosing one is the user's way out.
        EXPECT_STREQ(e.what(), "odd-header:1: cannot tell the map layout from the header 'where genetic'; choose it "
                               "with --map-format shapeit|hapmap|hapmap-chr|plink|sex-specific");
    }
}

TEST(MapRates, AverageOverTheSpanInCmPerMb) {
    struct Case {
        const char* text;
        double rate;
        bool plausible;
    };
    // The rate is the cM gained divided by the span in Mb: 2 cM over 2 Mb is 1, and 1 cM over 1000
    // bp is 1000. The pair 0.01 and 0.005 pins the lower limit between them. A single point has no
    // span, which gives -1.
    const Case cases[] = {
        {"pos chr cM\n1000000 20 0\n3000000 20 2\n", 1, true},
        {"20 rs1 0 1000000\n20 rs2 0.02 3000000\n", 1, true},  // PLINK: Morgans
        {"pos chr cM\n1000000 20 0\n3000000 20 0.02\n", 0.01, true},
        {"pos chr cM\n1000000 20 0\n3000000 20 0.01\n", 0.005, false},  // Morgans read as cM
        {"pos chr cM\n1000 20 0\n2000 20 1\n", 1000, false},
        {"pos chr cM\n1000 20 0\n", -1, true},  // no span to speak of
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dir.write("m.map", c.text);
        // The two SNPs are there so that each map overlaps the panel: the maps start at either
        // 1000 or 1000000, and a map that covers no SNP is refused.
        const double rate = averageRate(placeMap("m.map", MapLayout::Auto, "20", {1000, 1000000}));
        EXPECT_NEAR(rate, c.rate, 1e-9);
        // A negative rate means there is none to judge, so it must not be taken for an implausibly
        // low one.
        EXPECT_EQ(rate < 0 || (rate >= kMinPlausibleRate && rate <= kMaxPlausibleRate), c.plausible);
    }
}

TEST(MapRefusals, NameFileLineAndWhatWasExpected) {
    const std::pair<std::string, std::string> cases[] = {
        {"pos chr cM\n1000 20 0\nabc 20 1\n", "m.txt:3: expected a base-pair position, got 'abc'"},
        {"pos chr cM\n1000 20 0\n2000 20 one\n", "m.txt:3: expected a genetic position in cM, got 'one'"},
        {"pos chr cM\n1000 20 0\n2000 20\n", "m.txt:3: expected 3 fields (pos chr cM), found 2"},
        {"pos chr cM\n1000 20 0\n3000 20 1\n2000 20 2\n", "m.txt:4: positions out of order: 2000 comes after 3000"},
        {"pos chr cM\n1000 20 1\n2000 20 0.5\n",
         "m.txt:3: the genetic position decreases: 0.500000 cM at 2000 after 1.000000 cM"},
        {"pos chr cM\n1000 22 0\n2000 22 1\n", "m.txt:2: the map is of chromosome 22, the panel is of chromosome 20"},
        {"pos chr cM\n1 20 0\n999 20 1\n",
         "m.txt: the map covers positions 1-999, which do not overlap the panel's SNPs at 1500-2500 of chromosome 20"},
        {"pos chr cM\n", "m.txt: the map has no points (expected lines of: pos chr cM)"},
        {"", "m.txt: the map is empty"},
        // The line the layout is told from is placed too, under its own number.
        {"# made by hand\n1000 20 x\n2000 20 1\n", "m.txt:2: expected a genetic position in cM, got 'x'"},
        {"#\n\n2000 20 1\n1000 20 2\n", "m.txt:4: positions out of order: 1000 comes after 2000"},
        {"20 rs1 0 1000\n20 rs2 x 2000\n", "m.txt:2: expected a genetic position in Morgans, got 'x'"},
    };
    TempDir dir;
    for (const auto& [text, message] : cases) {
        dir.write("m.txt", text);
        try {
            placeMap("m.txt", MapLayout::Auto, "20", {1500, 2500});
            ADD_FAILURE() << "accepted: " << text;
        } catch (const InputError& e) {
            // The whole text is compared, so a change of wording in a refusal has to be made here
            // too.
            EXPECT_EQ(e.what(), message);
        }
    }
}

/// The map's points, read straight from the file: "pos chr cM" or
/// "chr pos rate cM".
std::vector<std::pair<int, double>> readPoints(const std::string& path, int positionColumn, int cmColumn) {
    TextSource in(path);
    std::vector<std::pair<int, double>> points;
    std::string_view line;
    while (in.next(line)) {
        // The first line is taken to be the header, so this reader suits only maps that have one.
        if (in.lineNumber() == 1) continue;
        // The separator is chosen for each line: a tab if the line holds one, otherwise a space.
        const std::vector<std::string> f = fields(std::string(line), line.find('\t') != line.npos ? '\t' : ' ');
        points.emplace_back(std::stoi(f[positionColumn]), std::stod(f[cmColumn]));
    }
    return points;
}

void expectPlacedOnRealMap(const std::string& path, int positionColumn, int cmColumn, const std::string& chromosome) {
    const auto points = readPoints(path, positionColumn, cmColumn);
    ASSERT_GT(points.size(), 1000u);
    // Map points themselves, and the midpoints of some intervals.
    std::vector<int> snps;
    std::vector<double> expected;
    // Starts past the first points and takes every 997th, which spreads a few samples over a long
    // map. The bound on i + 1 guarantees a right-hand neighbour to interpolate towards.
    for (std::size_t i = 100; i + 1 < points.size(); i += 997) {
        snps.push_back(points[i].first);
        expected.push_back(points[i].second);
        // An interval of 1 bp has no whole position inside it; the midpoint of 100 and 101 would
        // round down to 100 and repeat the point just added.
        if (points[i + 1].first - points[i].first >= 2) {
            snps.push_back((points[i].first + points[i + 1].first) / 2);
            // The weight is taken from the rounded midpoint and not assumed to be 0.5: between 100
            // and 103 the midpoint is 101 and t is 1/3.
            const double t = double(snps.back() - points[i].first) / (points[i + 1].first - points[i].first);
            expected.push_back(points[i].second + t * (points[i + 1].second - points[i].second));
        }
    }
    const PlacedMap placed = placeMap(path, MapLayout::Auto, chromosome, snps);
    ASSERT_EQ(placed.cM.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(placed.cM[i], expected[i], 1e-9) << snps[i];
    // Every data row must have been counted, so the file may hold no chromosome but the one asked
    // for.
    EXPECT_EQ(placed.points, static_cast<long long>(points.size()));
}

TEST(RealMaps, ShapeitAndEagleMapsInterpolateBetweenTheirPoints) {
    const std::string shapeit = kShapeitDir + "chr20.b37.gmap.gz";
    const std::string eagle = kEagleDir + "tables/genetic_map_hg19_example.txt.gz";
    // Either package is enough to run the test; it is skipped only when both maps are absent.
    if (!haveFile(shapeit) && !haveFile(eagle)) GTEST_SKIP() << "no example map package is installed";
    if (haveFile(shapeit)) {
        SCOPED_TRACE(shapeit);
        EXPECT_EQ(detectMapLayout(shapeit), MapLayout::PosChrCm);
        expectPlacedOnRealMap(shapeit, 0, 2, "chr20");
    }
    if (haveFile(eagle)) {
        SCOPED_TRACE(eagle);
        EXPECT_EQ(detectMapLayout(eagle), MapLayout::ChrPosRateCm);
        expectPlacedOnRealMap(eagle, 1, 3, "22");
    }
}

TEST(MapOutput, OneLinePerSnpWithTheRateToTheNext) {
    TempDir dir;
    {
        OutputFile out("genetic_map.txt");
        // From 1000 to 3000 the map gains 0.5 cM over 0.002 Mb, which is 250 cM/Mb. From 3000 to
        // 3500 it gains nothing, so the rate is 0, and the last SNP has no next one and gets 0 as
        // well.
        writeMap(out, {1000, 3000, 3500}, {1.0, 1.5, 1.5});
        out.commit();
    }
    EXPECT_EQ(dir.read("genetic_map.txt"),
              "position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n"
              "1000 250.000000 1.000000\n3000 0.000000 1.500000\n3500 0.000000 1.500000\n");
}

}  // namespace
}  // namespace varnock::prepare::test
