// `varnock score`: what it prints, in every unit the files give, and the
// files it refuses.
#include <gtest/gtest.h>

#include "cli/score.h"
#include "pipeline/bp_score.h"
#include "state/errors.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

using test::TempDir;

TEST(BpScore, PrintedAsTsvOrJsonWithNaForTheUndefined) {
    // The ratios follow from the counts: precision is 750 / 2750 and recall is 750 / 2000 = 0.375.
    BpScore score{2000, 2750, 750, 750.0 / 2750, 0.375};
    EXPECT_EQ(formatScore(score, false),
              "truth_bp\tfound_bp\toverlap_bp\tprecision\trecall\n2000\t2750\t750\t0.2727272727272727\t0.375\n");
    EXPECT_EQ(formatScore(score, true), "{\"truth_bp\": 2000, \"found_bp\": 2750, \"overlap_bp\": 750, \"precision\": "
                                        "0.2727272727272727, \"recall\": 0.375}\n");
    // With nothing found, precision would be 0 / 0, so it is held as nullopt and printed as NA in
    // TSV and null in JSON. Recall is 0 / 2000, a real zero, and must stay a number in both.
    score = BpScore{2000, 0, 0, std::nullopt, 0.0};
    EXPECT_EQ(formatScore(score, false), "truth_bp\tfound_bp\toverlap_bp\tprecision\trecall\n2000\t0\t0\tNA\t0\n");
    EXPECT_EQ(formatScore(score, true),
              "{\"truth_bp\": 2000, \"found_bp\": 0, \"overlap_bp\": 0, \"precision\": null, \"recall\": 0}\n");
}

TEST(ScoreCommand, PrintsOneRowAndRefusesBadInput) {
    TempDir dir;
    // Intervals are half-open, so the truth covers 1000 + 1000 = 2000 bases and found.bed 1500 +
    // 1250 = 2750. They overlap on 1500-2000 and 5000-5250, which gives 500 + 250 = 750.
    dir.write("truth.bed", "20\t1000\t2000\n20\t5000\t6000\n");
    dir.write("found.bed", "20\t1500\t3000\n20\t4000\t5250\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"score", "--truth", "truth.bed", "--found", "truth.bed"}, 0,
         "truth_bp\tfound_bp\toverlap_bp\tprecision\trecall\n2000\t2000\t2000\t1\t1\n", ""},
        {{"score", "--found", "found.bed", "--truth", "truth.bed", "--json"}, 0,
         "{\"truth_bp\": 2000, \"found_bp\": 2750, \"overlap_bp\": 750, \"precision\": 0.2727272727272727, "
         "\"recall\": 0.375}\n",
         ""},
        {{"score", "--truth", "truth.bed"}, 2, "", "--found is required"},
        {{"score", "--truth", "truth.bed", "--found", "missing.bed"}, 2, "",
         "varnock score: error: missing.bed: cannot open: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const test::CommandResult r = test::runCommand(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        // The message is matched as a substring, so the empty `err` of the successful cases
        // matches whatever is on stderr. Standard output, by contrast, is compared whole, and must
        // be empty on a refusal.
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

/// Two of varnock's own BED lines, columns 5 to 8 included.
constexpr const char* kTruthBed = "#chrom\tstart\tend\tname\tfirst_snp\tend_snp\tstart_cM\tend_cM\n"
                                  "20\t999\t2000\tregion\t10\t20\t1\t2\n";
// Spelled chr20 against the truth's 20, and without a header line: the two must still be matched
// as one chromosome.
constexpr const char* kFoundBed = "chr20\t1499\t3000\tdetected\t15\t30\t1.5\t5\n";

TEST(Score, VarnocksOwnFilesAreScoredInEveryUnit) {
    TempDir dir;
    dir.write("truth.bed", kTruthBed);
    dir.write("found.bed", kFoundBed);
    dir.write("plain.bed", "20\t1499\t3000\n");
    const auto own = test::runCommand({"score", "--truth", "truth.bed", "--found", "found.bed"});
    ASSERT_EQ(own.status, 0) << own.err;
    // Each unit is scored from its own pair of columns. Base pairs overlap on 1499-2000 = 501,
    // SNPs on 15-20 = 5, and cM on 1.5-2 = 0.5, so precision in cM is 0.5 / 3.5 and recall 0.5 /
    // 1.
    EXPECT_EQ(own.out,
              "truth_bp\tfound_bp\toverlap_bp\tprecision\trecall\ttruth_snps\tfound_snps\toverlap_snps\tprecision_snps"
              "\trecall_snps\ttruth_cM\tfound_cM\toverlap_cM\tprecision_cM\trecall_cM\n"
              "1001\t1501\t501\t0.33377748167888077\t0.5004995004995005\t10\t15\t5\t0.3333333333333333\t0.5\t1\t3.5\t"
              "0.5\t0.14285714285714285\t0.5\n");
    // Another tool's file has base pairs only.
    const auto plain = test::runCommand({"score", "--json", "--truth", "truth.bed", "--found", "plain.bed"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.out.find("\"precision\": 0.33377748167888077"), std::string::npos) << plain.out;
    // The truth file does carry SNP columns, but one side alone is not enough: the unit's keys are
    // left out altogether, not printed as null.
    EXPECT_EQ(plain.out.find("snps"), std::string::npos) << plain.out;
}

TEST(Score, ChromosomeNamesMustMeet) {
    TempDir dir;
    dir.write("truth.bed", "20\t100\t200\n");
    dir.write("other.bed", "chr21\t100\t200\n");
    dir.write("some.bed", "20\t100\t200\nchr21\t100\t200\n");
    const auto none = test::runCommand({"score", "--truth", "truth.bed", "--found", "other.bed"});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    // With no chromosome in common the run is refused, and the message has to name both files and
    // both chromosomes.
    for (const char* named : {"other.bed", "truth.bed", "21", "20"}) {
        EXPECT_NE(none.err.find(named), std::string::npos) << named << " in: " << none.err;
    }
    const auto some = test::runCommand({"score", "--truth", "truth.bed", "--found", "some.bed"});
    EXPECT_EQ(some.status, 0) << some.err;
    EXPECT_NE(some.err.find("warning: chromosome(s) 21 of some.bed are not in truth.bed"), std::string::npos)
        << some.err;
    // The unmatched chromosome still counts as found: 100 + 100 = 200 bases, so precision drops to
    // 100 / 200 = 0.5 while recall stays 1.
    EXPECT_NE(some.out.find("\n100\t200\t100\t0.5\t1\n"), std::string::npos) << some.out;
}

}  // namespace
}  // namespace varnock
