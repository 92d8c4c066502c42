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
#include "state/loaders.h"
#include "tests/testlib.h"

namespace varnock::prepare::test {
namespace {

using varnock::test::TempDir;

// The panel's second file name: the first test expects it to hold the same bytes as
// haplotype.phased.
const std::string kReference = "hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased";

// Runs the command inside the test process and returns its exit status; `errors` is overwritten
// with what that one call sent to stderr, so both can be checked together.
int run(const std::vector<std::string>& args, std::string& errors) {
    testing::internal::CaptureStderr();
    const int status = runCommandLine(args);
    errors = testing::internal::GetCapturedStderr();
    return status;
}

TEST(PrepareCommand, RealPanelAndMapLoadInVarnockWithEverySnpOnItsMapPosition) {
    const std::string vcf = kShapeitDir + "reference.vcf.gz", gmap = kShapeitDir + "chr20.b37.gmap.gz";
    if (!haveFile(vcf) || !haveFile(gmap)) GTEST_SKIP() << "shapeit4-example is not installed";
    TempDir dir;
    std::string errors;
    // The sample count has to stay at 170 or more, the minimum the last test's error message
    // names.
    ASSERT_EQ(run({"prepare", "--vcf", vcf, "--map", gmap, "--chrom", "chr20", "--region", "2000000-3000000",
                   "--first-samples", "200", "--out", "data"},
                  errors),
              0)
        << errors;
    EXPECT_NE(errors.find("200 samples, chromosome chr20; kept "), std::string::npos) << errors;
    EXPECT_EQ(dir.read("data/haplotype.phased"), dir.read("data/" + kReference));

    AnalysisState state;
    // The prepare call is given no pedigree, so the test supplies one beside the written files
    // before loading.
    dir.write("data/pedigree.ped", varnock::test::makePedigree());
    drawFounders(state);
    loadPedigree(state, "data/pedigree.ped");
    loadPanelHaplotypes(state, "data/haplotype.phased");
    loadGeneticMap(state, "data/genetic_map.txt");
    // An assertion rather than an expectation, because front() and back() below need a non-empty
    // panel.
    ASSERT_GT(state.snpCount(), 5000u);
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
    while (in.next(line) && snp < state.snpCount()) {
        const std::vector<std::string> f = fields(std::string(line), '\t');
        const double pos = std::stod(f[0]), cm = std::stod(f[2]);
        // Both lists ascend, so one walk pairs them: each SNP is checked against the first row at
        // or past it. With rows 1000 at 0.1 cM and 2000 at 0.3 cM, a SNP at 1500 has t = 0.5 and
        // expects 0.2 cM. A repeated row position finds its SNPs already consumed, so the division
        // by zero is not reached.
        for (; snp < state.snpCount() && state.snpPositions[snp] <= pos; ++snp) {
            const double t = (state.snpPositions[snp] - previousPos) / (pos - previousPos);
            ASSERT_NEAR(state.geneticPositions[snp], previousCm + t * (cm - previousCm), 1e-6)
                << "SNP " << snp << " at " << state.snpPositions[snp];
        }
        previousPos = pos;
        previousCm = cm;
    }
    // Without this, SNPs past the last map row would go unchecked and the test would still pass.
    EXPECT_EQ(snp, state.snpCount());
}

TEST(PrepareCommand, BadUsageOrInputExitsTwoAndWritesNothing) {
    TempDir dir;
    // Five samples are too few for a panel, but the file exists, so the option cases do not depend
    // on a missing VCF. Neither x.haps nor nomap.txt is created here.
    dir.write("few.vcf", makeVcf(5, {{100, "A", "G", "0|1", ""}}));
    dir.write("map.txt", "pos chr cM\n1 20 0\n1000 20 1\n");
    dir.write("list.txt", "S0\nS1\n");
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
    };
    for (const auto& [args, message] : cases) {
        std::string errors;
        EXPECT_EQ(run(args, errors), 2) << message;
        EXPECT_NE(errors.find(message), std::string::npos) << "expected '" << message << "' in:\n" << errors;
    }
    // Checked once after the loop, so a file left by whichever case fails the test.
    EXPECT_FALSE(dir.exists("haplotype.phased"));
    EXPECT_FALSE(dir.exists("genetic_map.txt"));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << "a temporary was left: " << entry.path();
    }
}

}  // namespace
}  // namespace varnock::prepare::test
