// `varnock prepare` as users run it: the written files load in varnock with
// every SNP on its own map line, and usage or input errors exit 2 leaving no
// files behind.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "cli/commands.h"
#include "fixtures.h"
#include "prepare/text_source.h"
#include "state/analysis_state.h"
#include "simulation/founders.h"
#include "state/loaders.h"
#include "state/results_lock.h"
#include "tests/testlib.h"

namespace varnock::prepare::test {
namespace {

using varnock::test::TempDir;

// The panel is written under two names, and the first test requires this one to be byte for byte
// the same as haplotype.phased.
const std::string kReference = "hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased";

// Runs a command line in this process and returns its exit status. `errors` is overwritten with
// what that call alone sent to stderr, so a test that runs twice checks each run's messages
// separately.
int run(const std::vector<std::string>& args, std::string& errors) {
    testing::internal::CaptureStderr();
    const int status = runCommandLine(args);
    errors = testing::internal::GetCapturedStderr();
    return status;
}

TEST(PrepareCommand, RealPanelAndMapLoadInVarnockWithEverySnpOnItsMapPosition) {
    const std::string vcf = kShapeitDir + "reference.vcf.gz", gmap = kShapeitDir + "chr20.b37.gmap.gz";
    // Skipping ends the test here, so nothing below runs without both example files.
    if (!haveFile(vcf) || !haveFile(gmap)) GTEST_SKIP() << "shapeit4-example is not installed";
    TempDir dir;
    std::string errors;
    // The relative paths given to the command and those given to `dir` must name the same files.
    // ASSERT is used because every later step reads what this run wrote.
    ASSERT_EQ(run({"prepare", "--vcf", vcf, "--map", gmap, "--chrom", "chr20", "--region", "2000000-3000000",
                   "--first-samples", "200", "--out", "data"},
                  errors),
              0)
        << errors;
    EXPECT_NE(errors.find("200 samples, chromosome chr20; kept "), std::string::npos) << errors;
    EXPECT_EQ(dir.read("data/haplotype.phased"), dir.read("data/" + kReference));

    AnalysisState state;
    dir.write("data/pedigree.ped", varnock::test::makePedigree());
    drawFounders(state);
    loadPedigree(state, "data/pedigree.ped");
    loadPanelHaplotypes(state, "data/haplotype.phased");
    loadGeneticMap(state, "data/genetic_map.txt");
    // This guards front() and back() below against an empty list, and keeps the interpolation loop
    // from passing with almost nothing to compare.
    ASSERT_GT(state.snpCount(), 5000u);
    // Testing only the first and last SNP covers the whole region because positions ascend. Both
    // ends of --region are inclusive.
    EXPECT_GE(state.snpPositions.front(), 2000000);
    EXPECT_LE(state.snpPositions.back(), 3000000);

    // The genetic position varnock gives each SNP is the source map
    // interpolated at that SNP's own position.
    TextSource in(gmap);
    std::string_view line;
    in.next(line);
    // SNPs ahead of the first map row are interpolated from position 0 at 0 cM.
    double previousPos = 0, previousCm = 0;
    std::size_t snp = 0;
    // A merge of two ascending lists: `snp` never moves back, so each map row handles just the
    // SNPs after the previous row, up to and including its own position.
    while (in.next(line) && snp < state.snpCount()) {
        const std::vector<std::string> f = fields(std::string(line), '\t');
        const double pos = std::stod(f[0]), cm = std::stod(f[2]);
        for (; snp < state.snpCount() && state.snpPositions[snp] <= pos; ++snp) {
            // Every SNP at or before previousPos was consumed by an earlier row, so pos exceeds
            // previousPos and the divisor is positive. For rows at 1000 (1 cM) and 3000 (2 cM), a
            // SNP at 1500 gives t = 0.25 and 1.25 cM; a SNP on the row itself gives t = 1 and the
            // row's own value.
            const double t = (state.snpPositions[snp] - previousPos) / (pos - previousPos);
            ASSERT_NEAR(state.geneticPositions[snp], previousCm + t * (cm - previousCm), 1e-6)
                << "SNP " << snp << " at " << state.snpPositions[snp];
        }
        previousPos = pos;
        previousCm = cm;
    }
    // The loop also ends when the map runs out, so without this check SNPs past the last map row
    // would go uncompared.
    EXPECT_EQ(snp, state.snpCount());
}

// The chromosome is recorded as the records spell it, whichever spelling
// --chrom used, so the run's BED files name it as the user's VCF does.
TEST(PrepareCommand, RecordsTheChromosomeForTheRunsCoordinates) {
    const std::vector<VcfRecord> records = {{100, "A", "G", "0|1", "", "chr20"}, {200, "C", "T", "1|0", "", "chr20"}};
    // The extra arguments and the expected file text. With no --chrom the name comes from the
    // records alone, and in every case the map below spells it 20 while the records say chr20.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "chr20\n"}, {{"--chrom", "20"}, "chr20\n"}, {{"--chrom", "chr20"}, "chr20\n"}};
    for (const auto& [extra, expected] : cases) {
        // A fresh directory for each case, so a chromosome.txt from an earlier case cannot satisfy
        // this one.
        TempDir dir;
        dir.write("p.vcf", makeVcf(170, records, "chr20"));
        dir.write("map.txt", "pos chr cM\n1 20 0\n1000 20 1\n");
        std::vector<std::string> args = {"prepare", "--vcf", "p.vcf", "--map", "map.txt", "--out", "data"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::string errors;
        ASSERT_EQ(run(args, errors), 0) << errors;
        EXPECT_EQ(dir.read("data/chromosome.txt"), expected);
        AnalysisState state;
        // Reading the file back through the loader shows that the trailing newline does not become
        // part of the name.
        loadChromosomeName(state, "data/chromosome.txt");
        EXPECT_EQ(state.chromosome, "chr20");
    }
}

TEST(PrepareCommand, PlinkMapsAreInMorgansAndAnImplausibleRateIsWarnedOf) {
    TempDir dir;
    // 170 is the smallest panel the command accepts, as the error expected in the last test says.
    dir.write("panel.vcf", makeVcf(170, {{1000000, "A", "G", "0|1", ""}, {3000000, "C", "T", "1|0", ""}}));
    // 0.01 Morgans over 2 Mb: 0.5 cM/Mb. The same number in a cM layout is a
    // hundred times too little.
    dir.write("morgans.map", "20 rs1 0 1000000\n20 rs2 0.01 3000000\n");
    dir.write("centimorgans.txt", "pos chr cM\n1000000 20 0\n3000000 20 0.01\n");
    std::string errors;
    ASSERT_EQ(run({"prepare", "--vcf", "panel.vcf", "--map", "morgans.map", "--out", "a"}, errors), 0) << errors;
    EXPECT_EQ(errors.find("warning"), std::string::npos) << errors;
    // Each rate covers the stretch from its own line to the next: 1 cM over 2 Mb is 0.5, and the
    // last line, with nothing after it, gets 0. The third column is the running total, 0.01
    // Morgans written as 1 cM.
    EXPECT_EQ(dir.read("a/genetic_map.txt"),
              "position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n1000000 0.500000 0.000000\n3000000 0.000000 1.000000\n");
    // An implausible rate is a warning, not an error, so the exit status is still 0. Here 0.01 cM
    // over 2 Mb is 0.005 cM/Mb, half the lower bound.
    ASSERT_EQ(run({"prepare", "--vcf", "panel.vcf", "--map", "centimorgans.txt", "--out", "b"}, errors), 0) << errors;
    EXPECT_NE(errors.find("varnock prepare: warning: centimorgans.txt: the map implies an average of 0.005 cM/Mb over "
                          "its span 1000000-3000000, outside the plausible 0.01 to 100 cM/Mb"),
              std::string::npos)
        << errors;
}

TEST(PrepareCommand, BadUsageOrInputExitsTwoAndWritesNothing) {
    // All cases share this directory and none passes --out, so the checks after the loop look at
    // its top level and catch a file left by any one of them.
    TempDir dir;
    // Five samples are too few for any run to succeed, yet the cases on options and on the absent
    // map must report their own error and not the sample count.
    dir.write("few.vcf", makeVcf(5, {{100, "A", "G", "0|1", ""}}));
    dir.write("map.txt", "pos chr cM\n1 20 0\n1000 20 1\n");
    dir.write("list.txt", "S0\nS1\n");
    // Arguments and a fragment the error must contain. x.haps and x are never created, so the
    // cases naming them have to fail on the options themselves, before a file is opened.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"prepare", "--map", "map.txt"}, "one panel input: --vcf FILE, or --haps FILE --sample FILE"},
        {{"prepare", "--haps", "x.haps", "--map", "map.txt"}, "--haps requires --sample"},
        {{"prepare", "--vcf", "few.vcf", "--haps", "x.haps", "--sample", "x", "--map", "map.txt"}, "excludes"},
        {{"prepare", "--vcf", "few.vcf", "--map", "map.txt", "--map-format", "csv"}, "--map-format"},
        {{"prepare", "--vcf", "few.vcf", "--map", "map.txt", "--region", "900-100"},
         "--region expects FROM-TO in base pairs (FROM <= TO, either may be left out), got '900-100'"},
        {{"prepare", "--vcf", "few.vcf", "--map", "map.txt", "--samples-file", "list.txt"},
         "varnock prepare: error: few.vcf: 2 samples chosen, but at least 170 are needed"},
        {{"prepare", "--vcf", "few.vcf", "--map", "nomap.txt"}, "nomap.txt: cannot open: No such file or directory"},
        {{"prepare", "--vcf", "few.vcf", "--map", "map.txt", "--first-samples", "0x10"},
         "--first-samples: expected a decimal integer, got '0x10'"},
    };
    for (const auto& [args, message] : cases) {
        std::string errors;
        // EXPECT lets the remaining cases run after a failure, and the message identifies which
        // case it was.
        EXPECT_EQ(run(args, errors), 2) << message;
        EXPECT_NE(errors.find(message), std::string::npos) << "expected '" << message << "' in:\n" << errors;
    }
    EXPECT_FALSE(dir.exists("haplotype.phased"));
    EXPECT_FALSE(dir.exists("genetic_map.txt"));
    EXPECT_FALSE(dir.exists("chromosome.txt"));
    // Temporaries are recognised by a leading dot in their name, so this finds ones whose final
    // name the three checks above do not list.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().filename() == kResultsLockFile) continue;  // the lock's file stays, by design
        EXPECT_NE(entry.path().filename().string().front(), '.') << "a temporary was left: " << entry.path();
    }
}

}  // namespace
}  // namespace varnock::prepare::test
