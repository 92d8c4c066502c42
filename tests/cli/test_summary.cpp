// The run summary's compute parameters: the window as typed and in SNPs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/testlib.h"

namespace varnock {
namespace {

using test::TempDir;

TEST(Summary, ComputeParametersNameTheWindowAsTyped) {
    TempDir dir;
    test::copyGoldenData(dir);
    struct Case {
        std::vector<std::string> window;
        const char* expected;
    };
    // The golden map spans 6.581 cM over 2401 SNPs: 0.5 cM is 182 SNPs.
    const Case cases[] = {
        {{}, "\"delta\": 10, \"window\": 500, \"window_as_typed\": \"500\", \"step\": 500, \"step_used\": false}"},
        {{"--window", "0.5cM"},
         "\"delta\": 10, \"window\": 182, \"window_as_typed\": \"0.5cM\", \"step\": 500, \"step_used\": false}"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--quiet", "--dir", dir.path(), "--seed", "3", "--summary", "s.json",
                                         "compute", "--position", "1200"};
        args.insert(args.end(), c.window.begin(), c.window.end());
        const auto run = test::runCommand(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string summary = dir.read("s.json");
        EXPECT_NE(summary.find(c.expected), std::string::npos) << summary.substr(0, 900);
        EXPECT_NE(summary.find("\"longest_by_unit\": {\"snps\": {\"precision\": "), std::string::npos);
    }
    // A window in cM too small for the panel is named as typed and in SNPs.
    const auto small = test::runCommand({"--quiet", "--dir", dir.path(), "--seed", "3", "compute", "--position", "1200", "--window", "0.02cM"});
    EXPECT_EQ(small.status, 2);
    EXPECT_NE(small.err.find("window 0.02cM (7 SNPs on this map) does not fit"), std::string::npos) << small.err;
}

}  // namespace
}  // namespace varnock
