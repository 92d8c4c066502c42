/*
 * Drives the command line inside the test process: runCommandLine gets the words a user would
 * type, and the tests check the exit status, the captured output streams and the files left
 * behind. Tests that touch files work in a temporary directory that is also the working directory,
 * so relative paths resolve there. A finished run gives 0, inconsistent pedigree data 1, and bad
 * arguments or unusable files 2.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/commands.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

using test::TempDir;

struct Result {
    int status;
    std::string out, err;
};

Result run(std::vector<std::string> args) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Both streams are already captured here, and both captures must be collected before the next
    // run, since gtest allows only one active capture per stream.
    const int status = runCommandLine(args);
    Result r{status, ::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
    return r;
}

TEST(CommandLine, UsageErrorsExitWithTwo) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "no command given"},
        {{"--seed", "x", "compute"}, "--seed"},
        {{"compute", "--people", "many"}, "--people"},
        {{"gap-match", "--from", "10"}, "--to"},
        {{"merge", "--bogus"}, "--bogus"},
        {{"--dir", "/nonexistent/place", "merge"}, "/nonexistent/place: cannot enter the directory"},
        {{"merge"}, "pedigree.ped: cannot open"},
        {{"--svg", "-", "--summary", "-", "merge"}, "--svg and --summary cannot both write to standard output (-)"},
    };
    for (const auto& c : cases) {
        Result r = run(c.args);
        // A missing input file counts like a mistyped option: the directory is empty, so a bare
        // merge fails on pedigree.ped with the same status 2.
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(CommandLine, HelpListsTheCommands) {
    // Requested help succeeds and goes to standard output, whereas the usage errors above must
    // leave that stream empty.
    Result r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("gap-match --from N --to N"), std::string::npos);
}

TEST(CommandLine, PictureAndSummaryOfARun) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() + "/data");
    {
        TempDir scratch;  // copy the data through a second directory
        test::copyGoldenData(scratch);
        // The target paths are absolute because the scratch directory is the working directory
        // until this block ends; the run below needs it to be the outer one again.
        for (auto& e : std::filesystem::directory_iterator(scratch.path())) {
            std::filesystem::copy_file(e.path(), dir.path() + "/data/" + e.path().filename().string());
        }
    }
    Result r = run({"--dir", "data", "--seed", "9", "--svg", "view.svg", "--summary", "run.json", "compute",
                    "--position", "1200", "merge"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "SNPs: 500-->1500\n");
    EXPECT_NE(r.err.find("varnock: seed 9 (repeat with --seed 9)"), std::string::npos);

    // Output paths are relative to where varnock started, not to --dir.
    const std::string svg = dir.read("view.svg");
    EXPECT_NE(svg.find("<line x1=\"10\" y1=\"580\" x2=\"1260\" y2=\"580\" stroke=\"#0000ff\" stroke-width=\"4\"/>"),
              std::string::npos);
    // The x values fit a linear scale with 116414, the label checked below, spread over the 1250
    // pixels from x = 10: 500 * 1250 / 116414 is 5.4, giving 15, and 1500 gives 16.1, hence 26.
    EXPECT_NE(svg.find("<line x1=\"15\" y1=\"580\" x2=\"26\" y2=\"580\" stroke=\"#ff0000\" stroke-width=\"4\"/>"),
              std::string::npos);  // the segment [500, 1500)
    EXPECT_NE(svg.find("stroke=\"#00ff00\""), std::string::npos);
    EXPECT_NE(svg.find(">116414</text>"), std::string::npos);

    const std::string json = dir.read("run.json");
    EXPECT_NE(json.find("\"seed\": 9"), std::string::npos);
    EXPECT_NE(json.find("\"detected\": [[500, 1500]]"), std::string::npos);
    EXPECT_NE(json.find("{\"command\": \"merge\", \"segments\": [[500, 1500]]"), std::string::npos);
    // The recall equals 1000 / 1032, which fits a detected segment of 1000 SNPs lying wholly
    // inside a slightly longer diseased region, hence precision 1.
    EXPECT_NE(json.find("\"precision\": 1, \"recall\": 0.96899224806201545"), std::string::npos);

    // "-" is standard output, after the run's own lines; no file named "-".
    r = run({"--dir", "data", "--seed", "9", "--summary", "-", "compute", "--position", "1200"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(r.out.rfind("SNPs: 500-->1500\n{\n  \"seed\": 9,", 0), 0u) << r.out;
    EXPECT_FALSE(dir.exists("-"));

    // A target that cannot be written is refused before the first command
    // writes: the results of the run before stay as they were.
    const std::string result = dir.read("data/linked_region_10f.txt");
    // The seed differs from the earlier runs, so a compute that did run would be likely to leave a
    // different result file.
    r = run({"--dir", "data", "--seed", "4", "--summary", "no/such/dir/run.json", "compute", "--position", "1200"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("varnock: error: no/such/dir/run.json: cannot write: No such file or directory"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("computation is beginning"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("data/linked_region_10f.txt"), result);
}

// Inconsistent pedigree data ends the run with status 1 and the two console
// lines on standard output; nothing is written, and with standard input not
// a terminal no key is waited for.
TEST(CommandLine, MeiosisStopExitsWithOne) {
    TempDir dir;
    test::copyGoldenData(dir);
    std::string pedigree = dir.read("pedigree.ped");
    const std::string healthy = "m10 f0 f1 1 1\n";
    // Stops the test if the golden data no longer holds this line, because replace would throw on
    // a position of npos.
    ASSERT_NE(pedigree.find(healthy), std::string::npos);
    pedigree.replace(pedigree.find(healthy), healthy.size(), "m10 f0 f1 1 0\n");
    dir.write("pedigree.ped", pedigree);
    Result r = run({"--seed", "9", "--summary", "run.json", "compute", "--position", "1200"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("ERROR:\t"), std::string::npos) << r.out;
    // Takes the last line: the search starts before the final newline, so it finds the one that
    // ends the line above.
    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), "Please press any key to exit...\n");
    EXPECT_FALSE(dir.exists("test_of_meiosis.txt"));
    EXPECT_FALSE(dir.exists("run.json"));
}

}  // namespace
}  // namespace varnock
