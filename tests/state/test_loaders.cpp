/*
 * Feeds small text files to the loaders that fill an AnalysisState and checks the values stored,
 * the warnings kept in the state and the opening words of an InputError. A test makes a TempDir
 * first, since files are then written and loaded by bare names that resolve inside it. The state
 * must hold what the loader builds on before the call: SNP positions for the genetic maps, members
 * and founder indices for the panel. The chromosome name needs nothing beforehand. Expected
 * messages carry the file name, plus a line number where one line is to blame.
 */
#include <gtest/gtest.h>

#include "platform/recorder.h"
#include "state/errors.h"
#include "simulation/founders.h"
#include "state/loaders.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

using test::TempDir;

/// A store with `snps` SNPs at the given positions, ready for the map loader.
AnalysisState withPositions(std::vector<int> positions) {
    AnalysisState state;
    state.snpPositions = std::move(positions);
    return state;
}

// SNP 150 takes the first line at or past it, position 200, and gets 2.0 as it stands, with no
// interpolation from 100. SNP 160 would fit that line too, but it is used up, so 160 moves on to
// position 300 and gets 3.0.
TEST(GeneticMap, EachSnpConsumesItsOwnLine) {
    TempDir dir;
    dir.write("genetic_map.txt", "pos rate cM\n100 0 1.0\n200 0 2.0\n300 0 3.0\n");
    AnalysisState state = withPositions({150, 160});
    loadGeneticMap(state, "genetic_map.txt");
    EXPECT_EQ(state.geneticPositions, (std::vector<double>{2.0, 3.0}));
}

TEST(GeneticMap, SexSpecificMapsComeInPairs) {
    TempDir dir;
    AnalysisState state = withPositions({150, 250});
    loadSexSpecificMaps(state, "male.txt", "female.txt");
    // Neither file exists yet. That is a valid choice and leaves both vectors empty, so the call
    // must not throw.
    EXPECT_TRUE(state.maleGeneticPositions.empty() && state.femaleGeneticPositions.empty());  // sex-averaged
    dir.write("male.txt", "pos rate cM\n150 0 1.0\n250 0 1.5\n");
    try {
        loadSexSpecificMaps(state, "male.txt", "female.txt");
        FAIL() << "a male map without a female one was taken";
    } catch (const InputError& e) {
        // The error names the absent file, not the one that was found.
        EXPECT_EQ(e.file(), "female.txt");
        EXPECT_NE(std::string(e.what()).find("expected both sex-specific maps or neither"), std::string::npos);
    }
    dir.write("female.txt", "pos rate cM\n150 0 2.0\n250 0 4.0\n");
    // The state has already been through the refused load, so this also checks that the male
    // values end up there once, not twice.
    loadSexSpecificMaps(state, "male.txt", "female.txt");
    EXPECT_EQ(state.maleGeneticPositions, (std::vector<double>{1.0, 1.5}));
    EXPECT_EQ(state.femaleGeneticPositions, (std::vector<double>{2.0, 4.0}));
}

TEST(GeneticMap, MapBeyondEverySnpGivesLaterLinesInTurn) {
    TempDir dir;
    dir.write("genetic_map.txt", "h\n900 0 5.0\n901 0 6.0\n902 0 7.0\n");
    AnalysisState state = withPositions({10, 20, 30});
    loadGeneticMap(state, "genetic_map.txt");
    EXPECT_EQ(state.geneticPositions, (std::vector<double>{5.0, 6.0, 7.0}));
}

// Once the lines run out, SNPs 30 and 40 keep the 2.0 of position 20. This fallback needs an
// earlier match; a map that never reaches the first SNP is an error instead.
TEST(GeneticMap, SnpsPastTheMapRepeatTheLastValue) {
    TempDir dir;
    dir.write("genetic_map.txt", "h\n10 0 1.0\n20 0 2.0\n");
    AnalysisState state = withPositions({10, 20, 30, 40});
    loadGeneticMap(state, "genetic_map.txt");
    EXPECT_EQ(state.geneticPositions, (std::vector<double>{1.0, 2.0, 2.0, 2.0}));
}

TEST(GeneticMap, AMapEndingBeforeMoreThanOnePercentOfTheSnpsIsWarnedOf) {
    // 100 SNPs at 10, 20, ..., 1000; the map ends at the position given.
    for (auto [end, warned] : {std::pair{990, false}, std::pair{980, true}, std::pair{1000, false}}) {
        SCOPED_TRACE(end);
        TempDir dir;
        std::string map = "h\n";
        for (int p = 10; p <= end; p += 10) map += std::to_string(p) + " 0 " + std::to_string(p / 100.0) + "\n";
        dir.write("genetic_map.txt", map);
        std::vector<int> positions;
        for (int p = 10; p <= 1000; p += 10) positions.push_back(p);
        AnalysisState state = withPositions(positions);
        loadGeneticMap(state, "genetic_map.txt");
        if (warned) {
            EXPECT_EQ(state.warnings,
                      std::vector<std::string>{"genetic_map.txt: the map runs out at position 980, before 2 of the 100 "
                                               "SNPs (from position 990); they take its last value, so no crossover "
                                               "falls among them"});
        } else {
            EXPECT_TRUE(state.warnings.empty());
        }
    }
}

// Equal positions do not share a value: the first SNP at 50 uses the line for 50, and the second
// has to take the line for 60.
TEST(GeneticMap, TwoSnpsAtOnePositionUseTwoLines) {
    TempDir dir;
    dir.write("genetic_map.txt", "h\n50 0 1.0\n60 0 2.0\n");
    AnalysisState state = withPositions({50, 50});
    loadGeneticMap(state, "genetic_map.txt");
    EXPECT_EQ(state.geneticPositions, (std::vector<double>{1.0, 2.0}));
}

TEST(GeneticMap, BadInputIsRefusedWithFileAndLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"h\n5 0 1.0\n", "genetic_map.txt: no map line reaches the first SNP's position 10"},
        {"h\nabc 0 1.0\n", "genetic_map.txt:2: expected a base-pair position, got 'abc'"},
        {"h\n10 0\n", "genetic_map.txt:2: expected 3 fields"},
        {"h\n10 0 x\n", "genetic_map.txt:2: expected a map position in cM, got 'x'"},
        {"", "genetic_map.txt: no map line reaches"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("genetic_map.txt", c.text);
        AnalysisState state = withPositions({10, 20});
        try {
            loadGeneticMap(state, "genetic_map.txt");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const InputError& e) {
            // With a start position of 0, rfind can match only at the beginning, so this asks
            // whether the message starts with the expected text and leaves its tail free.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

// A lone genetic map is required, so its absence throws, unlike a missing pair of sex-specific
// maps.
TEST(GeneticMap, MissingFileIsAnErrorNotAWait) {
    TempDir dir;
    AnalysisState state = withPositions({10});
    EXPECT_THROW(loadGeneticMap(state, "genetic_map.txt"), InputError);
}

/// A store with ten members and the given founders, ready for the panel loader.
AnalysisState withFounders(std::vector<int> founders) {
    // The indices number individuals in the panel, not places in members: tests below pass 11 and
    // 169 with ten members. Individual k owns the two allele columns after the identifier and
    // position that start at 2k, counted from 0.
    AnalysisState state;
    state.members.resize(10);
    state.founderIndices = founders;
    return state;
}

TEST(PanelHaplotypes, FirstTwentyTokensGoToTheFoundersInPairs) {
    TempDir dir;
    std::string panel = "rsID pos";
    panel += "\nrs1 100";
    // Writes pairs such as "ax A", "bx B". The two-letter token shows that an allele is cut to its
    // first character, and the five pairs beyond the ten founders must be ignored.
    for (int i = 0; i < 15; ++i) panel += std::string(" ") + char('a' + i) + "x " + char('A' + i);
    panel += "\nrs2 200";
    for (int i = 0; i < 15; ++i) panel += " C G";
    dir.write("haplotype.phased", panel);  // no final line feed
    AnalysisState state = withFounders({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    loadPanelHaplotypes(state, "haplotype.phased");
    ASSERT_EQ(state.snpPositions, (std::vector<int>{100, 200}));
    EXPECT_EQ(state.rsIds[1], "rs2");
    for (int j = 0; j < 10; ++j) {
        // One allele for each SNP line, so the last line counts although no line feed closes it.
        ASSERT_EQ(state.members[j].haplotype1.size(), 2u);
        EXPECT_EQ(state.members[j].haplotype1.alleles[0], 'a' + j);  // first character only
        EXPECT_EQ(state.members[j].haplotype2.alleles[0], 'A' + j);
        EXPECT_EQ(state.members[j].haplotype2.alleles[1], 'G');
    }
}

TEST(PanelHaplotypes, AnEmptyLineEndsTheTableAndTheLinesLeftAreCounted) {
    std::string line = "rs1 1";
    for (int i = 0; i < 20; ++i) line += " A";
    struct Case {
        std::string after;    ///< what follows the first SNP line
        const char* warning;  ///< "" for none
    } cases[] = {
        {"\n" + line + "\n \t\n" + line, "haplotype.phased:3: this blank line ends the file's reading; the 2 lines after it "
                                        "that are not blank are left unread (remove the blank line to read them)"},
        {"\r\n" + line + "\n", "haplotype.phased:3: this blank line ends the file's reading; the 1 line after it"},
        {"\n \t\n\n", ""},  // only blank lines: nothing is lost
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        TempDir dir;
        dir.write("haplotype.phased", "h\n" + line + "\n" + c.after);
        AnalysisState state = withFounders({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        loadPanelHaplotypes(state, "haplotype.phased");
        EXPECT_EQ(state.snpCount(), 1u);
        if (*c.warning == '\0') {
            EXPECT_EQ(state.warnings, std::vector<std::string>{});
        } else {
            ASSERT_EQ(state.warnings.size(), 1u);
            EXPECT_EQ(state.warnings[0].rfind(c.warning, 0), 0u) << state.warnings[0];
        }
    }
}

TEST(PanelHaplotypes, ShortLinesAreRefused) {
    TempDir dir;
    std::string line = "rs1 1";
    for (int i = 0; i < 20; ++i) line += " A";
    dir.write("haplotype.phased", "h\n" + line + "\n" + line + "\n");
    // The highest index sets the width needed: 169 means 170 individuals, so 2 + 2 * 170 = 342
    // tokens, against the 2 + 20 = 22 on the line.
    AnalysisState state = withFounders({0, 1, 2, 3, 4, 5, 6, 7, 8, 169});
    try {
        loadPanelHaplotypes(state, "haplotype.phased");
        FAIL();
    } catch (const InputError& e) {
        EXPECT_STREQ(e.what(),
                     "haplotype.phased:2: expected at least 342 tokens (identifier, position and two alleles for each "
                     "of the first 170 individuals), found 22");
    }
}

// The position is checked before the width: the line with 'x1' is also far too short for ten
// founders, yet the message is about its position. A line lacking even a position gets a message
// of its own.
TEST(PanelHaplotypes, BadInput) {
    struct Case {
        std::string text, message;
    } cases[] = {
        {"", "haplotype.phased: the file is empty"},
        {"header only\n", "haplotype.phased:1: no SNP lines"},
        {"h\nrs1 x1 A A\n", "haplotype.phased:2: expected a base-pair position, got 'x1'"},
        {"h\nrs1\n", "haplotype.phased:2: expected an SNP identifier and a position"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("haplotype.phased", c.text);
        AnalysisState state = withFounders({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        try {
            loadPanelHaplotypes(state, "haplotype.phased");
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

TEST(PanelHaplotypes, FounderSamplesComeFromTheHeader) {
    std::string header = "rsID pos";
    for (int i = 0; i < 9; ++i) header += " NA" + std::to_string(i) + "_A NA" + std::to_string(i) + "_B";
    header += " odd_A other_B";  // not one sample's pair: the first column's name as it is
    header += " last_A";         // individual 10 has one column, 11 none
    std::string line = "rs1 1";
    for (int i = 0; i < 24; ++i) line += " A";
    TempDir dir;
    dir.write("haplotype.phased", header + "\n" + line + "\n");
    // Individuals 6 and 7 are skipped, so NA8 lands in place 6: names follow the order of this
    // list. Individual 11 needs 24 alleles on the SNP line, which are there, but a header too
    // short for it just gives an empty name.
    AnalysisState state = withFounders({0, 1, 2, 3, 4, 5, 8, 9, 10, 11});
    loadPanelHaplotypes(state, "haplotype.phased");
    EXPECT_EQ(state.founderSamples, (std::vector<std::string>{"NA0", "NA1", "NA2", "NA3", "NA4", "NA5",
                                                                            "NA8", "odd_A", "last_A", ""}));
}

// A missing file and an empty one both leave the name empty without an error. Blank lines and
// blanks around the name are dropped, while a second word or a second filled line is refused with
// its line number.
TEST(ChromosomeName, ReadFromItsOwnFile) {
    struct Case {
        const char* text;  // nullptr: no file
        std::string name, error;
    } cases[] = {
        {nullptr, "", ""},
        {"chr20\n", "chr20", ""},
        {"\n  20 \n\n", "20", ""},
        {"", "", ""},
        {"chr20 chr21\n", "", "chromosome.txt:1: expected one line holding only the chromosome's name"},
        {"chr20\nchr21\n", "", "chromosome.txt:2: expected one line"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        if (c.text) dir.write("chromosome.txt", c.text);
        AnalysisState state;
        try {
            loadChromosomeName(state, "chromosome.txt");
            EXPECT_EQ(c.error, "") << "accepted " << c.text;
            EXPECT_EQ(state.chromosome, c.name);
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
            // An empty expected error is a prefix of any message, so the check above would pass on
            // an unwanted throw; this one catches it.
            EXPECT_NE(c.error, "") << e.what();
        }
    }
    // The empty string is no valid name here, although the loader accepts a file without one.
    for (const char* bad : {"", "chr 20", "chr\t20", "chr\x01"}) EXPECT_FALSE(isChromosomeName(bad)) << bad;
}

}  // namespace
}  // namespace varnock
