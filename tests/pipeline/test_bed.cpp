// BED lines of a run's segments: base pairs, SNP indices and cM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/bed.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

using test::locatedPanel;

TEST(Bed, LinesGiveBasePairsIndicesAndCm) {
    AnalysisState state = locatedPanel(10);
    struct Case {
        Segment segment;
        const char* line;  // "" for no line
    } cases[] = {
        {{2, 5}, "chr7\t1199\t1400\tx\t2\t5\t1\t2\n"},  // SNPs 2..4: one SNP before 1200, up to 1400
        {{0, 1}, "chr7\t999\t1000\tx\t0\t1\t0\t0\n"},
        {{-3, 20}, "chr7\t999\t1900\tx\t0\t10\t0\t4.5\n"},  // clipped to the panel
        {{9, 110001}, "chr7\t1899\t1900\tx\t9\t10\t4.5\t4.5\n"},
        {{4, 4}, ""},
        {{12, 15}, ""},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(appendBedLine(out, state, c.segment, "x"), *c.line != '\0');
        EXPECT_EQ(out, c.line) << c.segment.start << " " << c.segment.end;
    }
    // No chromosome recorded, a SNP at base pair 0, no map: still a line a
    // BED reader takes.
    AnalysisState bare;
    bare.snpPositions = {0, 50};
    std::string out;
    appendBedHeader(out);
    appendBedLine(out, bare, {0, 2}, "y");
    EXPECT_EQ(out, "#chrom\tstart\tend\tname\tfirst_snp\tend_snp\tstart_cM\tend_cM\nunknown\t0\t50\ty\t0\t2\tNA\tNA\n");
}

}  // namespace
}  // namespace varnock
