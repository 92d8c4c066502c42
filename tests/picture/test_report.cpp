// The report: one page holding its pictures and nothing from outside, for a
// simulated family, a real one, a replicate study and a genome run.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "picture/report.h"
#include "state/errors.h"
#include "tests/testlib.h"
#include "ui/genome_results.h"

namespace varnock {
namespace {

TEST(Report, OnePageWithItsPicturesAndNothingFromOutside) {
    const test::SimulatedFamily& s = test::simulatedFamily();
    ReportInputs in;
    in.seed = 15;
    in.settings = runSettings(s.state, s.records);
    // The inputs take addresses of the fixture's state and records, so both must stay alive until
    // reportHtml returns.
    in.state = &s.state;
    in.records = &s.records;
    const std::string page = reportHtml(in);
    // rfind with position 0 can match only at index 0, so this is a test that the page begins with
    // the doctype.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    std::size_t pictures = 0;
    // The space in "<svg " keeps closing tags out of the count; each search resumes one character
    // past the last hit.
    for (auto at = page.find("<svg "); at != std::string::npos; at = page.find("<svg ", at + 1)) ++pictures;
    EXPECT_GE(pictures, 2u);  // the pedigree and the tracks
    for (const char* part : {"with seed 15", "Regions and their evidence", "extended_2000_2", "<title>varnock pedigree"}) {
        EXPECT_NE(page.find(part), std::string::npos) << part;
    }
    // Nothing to fetch: no script, no link, no source anywhere else.
    for (const char* outside : {"<script", "<link", "src=", "url(", "@import", "href="}) {
        // The plain text "http" is not in the list, because an SVG namespace is written as a URL
        // but is a name that is not fetched.
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    }
}

TEST(Report, ARealFamilysReportStatesNoSeedAndHoldsItsCallsSharedRegionsAndCalibration) {
    const test::RealFamily f = test::tinyRealFamily();
    // No seed is set here; the page must then say that nothing was simulated and leave out the
    // "with seed" phrase of a simulated run.
    ReportInputs in;
    in.command = reportCommand({"--vcf", "family.vcf"}, "varnock detect");
    in.settings = runSettings(f.state, f.records);
    in.state = &f.state;
    in.records = &f.records;
    // The calibration table is expected in the page with its tab intact, unlike the replicate
    // summary of a genome run, whose fields become table cells.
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
    // Every record shares one truth: position 15 inside the diseased SNPs 12 to 24, both ends
    // included. Only the segments and scores differ between replicates.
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
    // Found counts replicates with at least one segment, here 0 and 2. Holding counts those with a
    // segment over position 15: [10, 20) does, [40, 50) does not, which leaves 1.
    EXPECT_EQ(std::tie(compute.replicates, compute.found, compute.holding), std::make_tuple(3, 2, 1));
    // After merging, [10, 35) and [14, 50) both cover 15, so holding rises to 2 while found stays
    // at 2.
    EXPECT_EQ(std::tie(merge.replicates, merge.found, merge.holding), std::make_tuple(3, 2, 2));
    // The mean is taken over the replicates that found something, not over all three: (0.5 + 0) /
    // 2 = 0.25.
    EXPECT_DOUBLE_EQ(compute.precisionSum / compute.found, 0.25);
    // Replicate 1 is again left out of the divisor: (1.0 + 0.9) / 2 = 0.95.
    EXPECT_DOUBLE_EQ(merge.recallSum / merge.found, 0.95);
    // The picture's rows: the last command's longest segment and truth.
    ASSERT_EQ(study.outcomes.size(), 3u);
    EXPECT_FALSE(study.outcomes[1].longest);
    // Start 14 comes from merge, the last command; compute's segment in the same replicate starts
    // at 40.
    EXPECT_EQ(study.outcomes[2].longest->start, 14);
    // The truth is kept half-open, so the inclusive diseased end 24 becomes 25.
    EXPECT_EQ(study.outcomes[0].truth.end, 25);

    // Sixty positions are enough for every SNP index used above, the largest segment end being 50.
    for (int i = 0; i < 60; ++i) study.positions.push_back(1000 * (i + 1));
    ReportInputs in;
    in.seed = 40;
    in.study = study;
    const std::string page = reportHtml(in);
    // Seeds run from 40 in steps of one, so three replicates end at 42. The second pair of cells
    // is compute's mean precision 0.5 / 2 and mean recall 0.8 / 2.
    for (const char* part : {"3 replicates, seeds 40 to 42", "<td>0.667 (2 of 3)</td><td>0.333 (1 of 3)</td>",
                             "<td>0.250</td><td>0.400</td>", "<title>varnock replicates"}) {
        EXPECT_NE(page.find(part), std::string::npos) << part;
    }
}

TEST(Report, AGenomeRunsReportHasItsNullAsAHistogramWithTheRealRegionMarked) {
    const GenomeResultSet set = test::genomeResults();
    // A genome run's report needs no state or records, only the extents, regions and null of the
    // result set.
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
