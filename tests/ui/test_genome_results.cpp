// A genome run's results read back from the files it writes.
#include <gtest/gtest.h>

#include <string>

#include "state/errors.h"
#include "tests/testlib.h"
#include "ui/genome_results.h"

namespace varnock {
namespace {

TEST(GenomeResults, ReadBackFromTheFilesARunWrites) {
    const GenomeResultSet set = test::genomeResults();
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

}  // namespace
}  // namespace varnock
