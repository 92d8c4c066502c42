// Base-pair precision and recall of found intervals against true ones, and
// the BED files they are read from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/bp_score.h"
#include "state/errors.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

using test::TempDir;

TEST(BpScore, TableOfCases) {
    using I = std::vector<BedInterval>;
    // Two stretches of 1000 bp each, so cases that use this truth expect 2000 true bp.
    const I truth{{"20", 1000, 2000}, {"20", 5000, 6000}};
    struct Case {
        const char* name;
        I truth, found;
        long long truthBp, foundBp, overlapBp;
        std::optional<double> precision, recall;
    } cases[] = {
        {"the truth against itself", truth, truth, 2000, 2000, 2000, 1.0, 1.0},
        // 1500-2000 of the first, 5000-5250 of the second; 2000-3000 and
        // 4000-5000 are found but false.
        {"partial overlap", truth, {{"20", 1500, 3000}, {"20", 4000, 5250}}, 2000, 2750, 750, 750.0 / 2750,
         750.0 / 2000},
        {"overlaps within a file count once", truth, {{"20", 1000, 1600}, {"20", 1200, 2000}, {"20", 1500, 1800}},
         2000, 1000, 1000, 1.0, 0.5},
        {"touching intervals join", {{"20", 0, 10}, {"20", 10, 20}}, {{"20", 5, 15}}, 20, 10, 10, 1.0, 0.5},
        {"unsorted input", {{"20", 5000, 6000}, {"20", 1000, 2000}}, {{"20", 5500, 7000}, {"20", 0, 1100}}, 2000,
         2600, 600, 600.0 / 2600, 600.0 / 2000},
        {"chromosomes kept apart", {{"20", 0, 100}, {"21", 0, 100}}, {{"21", 50, 150}}, 200, 100, 50, 0.5, 0.25},
        {"chr20 is 20", {{"chr20", 0, 100}}, {{"20", 0, 100}, {"Chr20", 50, 150}}, 100, 150, 100, 100.0 / 150, 1.0},
        {"disjoint", truth, {{"20", 3000, 4000}}, 2000, 1000, 0, 0.0, 0.0},
        {"nothing found: precision NA", truth, {}, 2000, 0, 0, std::nullopt, 0.0},
        {"no truth: recall NA", {}, truth, 0, 2000, 0, 0.0, std::nullopt},
        {"empty intervals cover nothing", {{"20", 100, 100}}, {{"20", 100, 100}}, 0, 0, 0, std::nullopt,
         std::nullopt},
    };
    // Lengths are those of the union within each side. In the case of overlaps within a file, 600
    // + 800 + 300 bp of found intervals cover only 1000 to 2000, so foundBp is 1000 and not 1700.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The truth goes first; swapping the arguments would exchange precision and recall.
        const BpScore score = scoreIntervals(c.truth, c.found);
        EXPECT_EQ(score.truthBp, c.truthBp);
        EXPECT_EQ(score.foundBp, c.foundBp);
        EXPECT_EQ(score.overlapBp, c.overlapBp);
        // Exact comparison works because the expected values are written as the same quotients of
        // whole base pairs, such as 750.0 / 2750. An empty optional equals only another empty one,
        // so a 0 in place of "no value" fails.
        EXPECT_EQ(score.precision, c.precision);
        EXPECT_EQ(score.recall, c.recall);
    }
}

TEST(BedFiles, ReadSkippingHeadersAndRefusingBadLines) {
    TempDir dir;
    // Four lines carry no interval: track, browser, comment and blank. The two that do differ on
    // purpose, one tab-separated with extra columns, the other separated by spaces.
    dir.write("ok.bed", "track name=x\nbrowser position chr20\n# chrom start end name\n\n"
                        "chr20\t100\t200\tdetected\t1\t2\n20 300 400\n");
    const auto intervals = readBedIntervals("ok.bed");
    ASSERT_EQ(intervals.size(), 2u);
    // The name is kept as written; treating chr20 and 20 as the same chromosome is left to the
    // scoring.
    EXPECT_EQ(intervals[0].chromosome, "chr20");
    EXPECT_EQ(intervals[0].start, 100);
    EXPECT_EQ(intervals[1].end, 400);

    const std::pair<const char*, const char*> bad[] = {
        {"20\t100\n", "b.bed:1: expected at least 3 columns (chromosome, start, end), found 2"},
        {"20\t1\t2\n20\tx\t200\n", "b.bed:2: expected a 0-based start position (an integer from 0 to 4294967295), got 'x'"},
        {"20\t-5\t200\n", "b.bed:1: expected a 0-based start position (an integer from 0 to 4294967295), got '-5'"},
        {"20\t5\t2e3\n", "b.bed:1: expected an end position (an integer from 0 to 4294967295), got '2e3'"},
        {"20\t500\t200\n", "b.bed:1: the end 200 lies before the start 500 (expected start <= end)"},
        // Past what a chromosome holds, sums over lines could leave 64 bits.
        {"1\t0\t9223372036854775807\n",
         "b.bed:1: expected an end position (an integer from 0 to 4294967295), got '9223372036854775807'"},
    };
    for (const auto& [text, message] : bad) {
        // The same file is overwritten for each case, which keeps the expected prefix b.bed the
        // same throughout.
        dir.write("b.bed", text);
        try {
            readBedIntervals("b.bed");
            // Reached only when the reader did not throw, so a bad line that is accepted fails the
            // test.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const InputError& e) {
            // The whole message is compared, so any change of wording in the reader has to be made
            // here too.
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

}  // namespace
}  // namespace varnock
