#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "cli/commands.h"
#include "engine/engine.h"
#include "engine/shared_detector.h"
#include "platform/recorder.h"
#include "state/errors.h"
#include "state/loaders.h"
#include "state/text_io.h"
#include "state/version.h"
#include "tests/testlib.h"
#include "ui/dialogs.h"

namespace varnock {
namespace {

using test::TempDir;

using Result = test::CommandResult;
constexpr auto run = &test::runCommand;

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
        {{"--dir", "/nonexistent/place", "compute"}, "/nonexistent/place: cannot enter the directory"},
        {{"compute"}, "pedigree.ped: cannot open"},
        {{"--svg", "-", "--summary", "-", "merge"}, "--svg and --summary cannot both write to standard output (-)"},
    };
    for (const auto& c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(CommandLine, DetectorOptionsAreRefusedWhereTheyCannotServe) {
    TempDir dir;
    test::copyGoldenData(dir);
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--detector", "best", "compute"}, "expected window or shared, got best"},
        {{"--detector", "shared", "--detect-error-rate", "0", "compute"}, "expected a rate above 0 and below 0.5"},
        {{"--detector", "shared", "--detect-error-rate", "0.5", "compute"}, "expected a rate above 0 and below 0.5"},
        {{"--detector", "shared", "--detect-error-rate", "nan", "compute"}, "expected a rate above 0 and below 0.5"},
        {{"--detect-error-rate", "0.01", "compute"}, "--detect-error-rate is the shared detector's"},
        // Under --genome the shared detector replaces the window scan.
        {{"--genome", ".", "--detector", "shared", "compute", "--window", "100"}, "--window sets the window scan"},
        {{"--genome", ".", "--detector", "shared", "compute", "--delta", "20"}, "--delta sets the window scan"},
    };
    for (const auto& c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(dir.exists(kResultFile)) << c.message;
    }
}

TEST(CommandLine, SharedDetectorWritesItsRegionsBesideTheWindowScan) {
    TempDir dir;
    test::copyGoldenData(dir);
    const std::vector<std::string> args{"--seed", "9", "--summary", "run.json", "compute", "--position", "1200"};
    Result window = run(args);
    ASSERT_EQ(window.status, 0) << window.err;
    EXPECT_FALSE(dir.exists(kSharedRegionsTableFile));
    EXPECT_FALSE(dir.exists(kSharedRegionsBedFile));
    EXPECT_EQ(dir.read("run.json").find("shared_regions"), std::string::npos);
    // The run's minutes aside, which the clock gives.
    const auto untimed = [&] {
        const std::string text = dir.read(kResultFile);
        return text.substr(0, text.find("the times is "));
    };
    const std::string result = untimed(), bed = dir.read(kResultBedFile);

    std::vector<std::string> shared{"--detector", "shared"};
    shared.insert(shared.end(), args.begin(), args.end());
    Result r = run(shared);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, window.out);
    // The window scan's files are those of the run without the detector.
    EXPECT_EQ(untimed(), result);
    EXPECT_EQ(dir.read(kResultBedFile), bed);
    const std::string table = dir.read(kSharedRegionsTableFile);
    EXPECT_EQ(table.rfind("# varnock ", 0), 0u) << table;
    for (const char* said : {"; seed 9;", "detector shared", "detect_error_rate 0.001", "penetrance 1",
                             "meiosis map", "error_rate 0"}) {
        EXPECT_NE(table.find(said), std::string::npos) << said << "\n" << table;
    }
    const std::size_t header = table.find(kSharedRegionsHeader);
    ASSERT_NE(header, std::string::npos) << table;
    EXPECT_EQ(table.find("\n#", header), std::string::npos);  // no comment after the header
    EXPECT_NE(table.find("\n1\t", header), std::string::npos) << "a first-ranked region\n" << table;
    const std::string regions = dir.read(kSharedRegionsBedFile);
    EXPECT_EQ(regions.rfind("# varnock ", 0), 0u);
    EXPECT_NE(regions.find("\tshared_1\t"), std::string::npos) << regions;
    const std::string json = dir.read("run.json");
    EXPECT_NE(json.find("\"detector\": \"shared\""), std::string::npos);
    EXPECT_NE(json.find("\"shared_regions\": [{\"snps\": ["), std::string::npos) << json;
    EXPECT_TRUE(dir.exists(kDetectableRegionFile));

    // A window-scan run afterwards simulates a new family: the shared run's
    // files go with the switch rather than stay to be read as its own.
    Result again = run({"--seed", "10", "compute", "--position", "1200"});
    ASSERT_EQ(again.status, 0) << again.err;
    for (const char* name : {kSharedRegionsTableFile, kSharedRegionsBedFile, kDetectableRegionFile}) {
        EXPECT_FALSE(dir.exists(name)) << name;
    }
}

TEST(CommandLine, HelpListsTheCommands) {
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
        for (auto& e : std::filesystem::directory_iterator(scratch.path())) {
            std::filesystem::copy_file(e.path(), dir.path() + "/data/" + e.path().filename().string());
        }
    }
    Result r = run({"--dir", "data", "--seed", "9", "--meiosis", "interval", "--svg", "view.svg", "--summary", "run.json", "compute",
                    "--position", "1200", "merge"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "SNPs: 500-->1500\n");
    EXPECT_NE(r.err.find("varnock: seed 9 (repeat with --seed 9)"), std::string::npos);

    // Output paths are relative to where varnock started, not to --dir.
    const std::string svg = dir.read("view.svg");
    EXPECT_NE(svg.find("<line x1=\"10\" y1=\"580\" x2=\"1260\" y2=\"580\" stroke=\"#0000ff\" stroke-width=\"4\"/>"),
              std::string::npos);
    // The 2,400-SNP panel fills the bar, its axis ending at its own count.
    EXPECT_NE(svg.find("<line x1=\"270\" y1=\"580\" x2=\"791\" y2=\"580\" stroke=\"#ff0000\" stroke-width=\"4\"/>"),
              std::string::npos);  // the segment [500, 1500)
    EXPECT_NE(svg.find("stroke=\"#00ff00\""), std::string::npos);
    EXPECT_NE(svg.find(">2400</text>"), std::string::npos);
    EXPECT_EQ(svg.find(">116414</text>"), std::string::npos);

    const std::string json = dir.read("run.json");
    EXPECT_NE(json.find("\"seed\": 9"), std::string::npos);
    EXPECT_NE(json.find("\"detected\": [[500, 1500]]"), std::string::npos);
    EXPECT_NE(json.find("{\"command\": \"merge\", \"detector\": \"window\", \"segments\": [[500, 1500]]"),
              std::string::npos);
    EXPECT_NE(json.find("\"precision\": 1, \"recall\": 0.9689922480620154,"), std::string::npos) << json;

    // "-" is standard output, after the run's own lines; no file named "-".
    r = run({"--dir", "data", "--seed", "9", "--meiosis", "interval", "--summary", "-", "compute", "--position", "1200"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("SNPs: 500-->1500\n{\n  \"seed\": 9,", 0), 0u) << r.out;
    EXPECT_FALSE(dir.exists("-"));

    // A target that cannot be written is refused before the first command
    // writes: the results of the run before stay as they were.
    const std::string result = dir.read("data/linked_region_10f.txt");
    r = run({"--dir", "data", "--seed", "4", "--summary", "no/such/dir/run.json", "compute", "--position", "1200"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("varnock: error: no/such/dir/run.json: cannot write: No such file or directory"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("computation is beginning"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("data/linked_region_10f.txt"), result);
}

/// The golden dataset in data/ of a fresh directory.
void goldenDataIn(const TempDir& dir, const std::string& sub) {
    std::filesystem::create_directory(dir.path() + "/" + sub);
    TempDir scratch;
    test::copyGoldenData(scratch);
    for (auto& e : std::filesystem::directory_iterator(scratch.path())) {
        std::filesystem::copy_file(e.path(), dir.path() + "/" + sub + "/" + e.path().filename().string());
    }
}

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string withoutElapsedTime(std::string text) {
    return text.substr(0, text.find("the times is "));
}

TEST(CommandLine, OutTakesTheResultsAndLeavesTheDataDirectoryAlone) {
    TempDir dir;
    goldenDataIn(dir, "data");
    const auto inputs = namesIn("data");
    const std::vector<std::string> args = {"--seed", "9", "compute", "--position", "1200", "merge", "extend",
                                           "gap-match", "--from", "0", "--to", "500", "--times", "3"};
    std::vector<std::string> withOut = {"--dir", "data", "--out", "results/run1"};
    withOut.insert(withOut.end(), args.begin(), args.end());
    const Result r = run(withOut);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(namesIn("data"), inputs);
    const std::vector<std::string> results = {
        ".varnock.lock", "disease_haplotype.bed", "diseased_region.bed", "gap_result.bed", "gap_result.txt",
        "genotype.txt", "linked_region_10f.bed",
        "linked_region_10f.txt", "linked_region_10f_3500.bed", "linked_region_10f_3500.txt",
        "linked_region_10f_extend2000.bed", "linked_region_10f_extend2000.txt", "test_of_meiosis.txt"};
    EXPECT_EQ(namesIn("results/run1"), results);

    // The same run without --out writes the same files, beside the inputs.
    std::vector<std::string> inData = {"--dir", "data"};
    inData.insert(inData.end(), args.begin(), args.end());
    const Result plain = run(inData);
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, r.out);
    for (const auto& name : results) {
        EXPECT_EQ(withoutElapsedTime(dir.read("results/run1/" + name)), withoutElapsedTime(dir.read("data/" + name)))
            << name;
    }

    dir.write("taken", "");
    const Result refused = run({"--dir", "data", "--out", "taken/sub", "compute"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("taken/sub: cannot create the results directory"), std::string::npos) << refused.err;
}

TEST(CommandLine, SummaryLocatesEveryRegionAndSegment) {
    TempDir dir;
    goldenDataIn(dir, "data");
    dir.write("data/chromosome.txt", "chr1\n");
    const Result r = run({"--dir", "data", "--seed", "9", "--meiosis", "interval", "--summary", "run.json", "compute", "--position", "1200",
                          "gap-match", "--from", "0", "--to", "10"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string json = dir.read("run.json");
    EXPECT_NE(json.find("\n  \"founder_samples\": [\"NA"), std::string::npos) << json;
    EXPECT_NE(json.find("\n  \"chromosome\": \"chr1\",\n  \"version\": \"" + std::string(versionString()) +
                        "\",\n  \"meiosis\": {\"model\": \"interval\", \"interference\": 4, \"maps\": \"sex-averaged\", "
                        "\"map_length_cM\": {\"averaged\": 6.578}, \"error_rate\": 0, \"missing_rate\": 0},"
                        "\n  \"disease_model\": {\"penetrance\": 1, \"phenocopy\": 0, \"max_missing_affected\": 0},"
                        "\n  \"command_line\": [\"varnock\", \"--dir\", \"data\", \"--seed\", \"9\", \"--meiosis\", \"interval\", \"--summary\", "
                        "\"run.json\", \"compute\", \"--position\", \"1200\", \"gap-match\", \"--from\", \"0\", "
                        "\"--to\", \"10\"],\n"),
              std::string::npos)
        << json;

    // Segment [500, 1500): SNPs 500 to 1499 of the panel.
    AnalysisState panel;
    panel.founderIndices = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    panel.members.resize(kFounderCount);
    loadPanelHaplotypes(panel, "data/haplotype.phased");
    loadGeneticMap(panel, "data/genetic_map.txt");
    std::string cM;
    for (int i : {500, 1499}) {
        cM += cM.empty() ? "" : ", ";
        appendShortestReal(cM, panel.geneticPositions[i]);
    }
    EXPECT_NE(json.find("\"segments_located\": [{\"snps\": [500, 1500], \"bp\": [" +
                        std::to_string(panel.snpPositions[500]) + ", " + std::to_string(panel.snpPositions[1499]) +
                        "], \"cM\": [" + cM + "]}]"),
              std::string::npos)
        << json;
    // Found around the position: located inside; gap-match over ten SNPs
    // finds nothing, which is no value, not 0.
    EXPECT_NE(json.find("\"position\": 1200, \"position_in_segment\": true, \"distance_snps\": 0, "
                        "\"distance_bp\": 0, \"longest_by_unit\": {\"snps\": {\"precision\": 1, "),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"segments_located\": [], \"diseased_region_located\": {"), std::string::npos) << json;
    EXPECT_NE(json.find("\"metrics\": {\"overlap_precision\": null, \"overlap_recall\": null, \"position\": 1200, "
                        "\"position_in_segment\": null, \"distance_snps\": null, \"distance_bp\": null, "
                        "\"longest_by_unit\": {\"snps\": {\"precision\": null, \"recall\": null}, \"bp\": "
                        "{\"precision\": null, \"recall\": null}, \"cM\": {\"precision\": null, \"recall\": null}}, "
                        "\"segments_by_unit\": {\"snps\": {\"precision\": null, \"recall\": null}, \"bp\": "
                        "{\"precision\": null, \"recall\": null}, \"cM\": {\"precision\": null, \"recall\": null}}}}\n  ]"),
              std::string::npos)
        << json;
    // Every command names its detector; the compute run and the commands
    // after it name the detectable truth, located, and the first region.
    EXPECT_NE(json.find("{\"command\": \"compute\", \"detector\": \"window\", \"parameters\": "), std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"command\": \"gap-match\", \"detector\": \"window\", \"segments\": []"), std::string::npos)
        << json;
    EXPECT_NE(json.find("\"top\": {\"snps\": [500, 1500], "), std::string::npos) << json;
    EXPECT_NE(json.find("\"locus_in_top\": true, \"detectable_region\": {\"snps\": ["), std::string::npos) << json;
    EXPECT_NE(json.find("\"top\": null, \"locus_in_top\": null, \"detectable_region\": {\"snps\": ["),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"detectable_metrics\": {\"overlap_precision\": "), std::string::npos) << json;
    // --chrom overrides the recorded name.
    const Result renamed = run({"--dir", "data", "--chrom", "1", "--seed", "9", "--summary", "run.json", "compute", "--position", "1200"});
    ASSERT_EQ(renamed.status, 0) << renamed.err;
    EXPECT_NE(dir.read("run.json").find("\"chromosome\": \"1\""), std::string::npos);
}

// Under a disease model the summary names it and every compute run's
// carriers: those its truth file traces to the disease SNP (carriers that
// follow from the statuses are not listed).
TEST(CommandLine, SummaryNamesTheModelAndTheRunsCarriers) {
    TempDir dir;
    goldenDataIn(dir, "data");
    const Result r = run({"--dir", "data", "--seed", "5", "--penetrance", "0.6", "--phenocopy", "0.02",
                          "--max-missing-affected", "1", "--summary", "run.json", "compute", "--position", "1200"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string json = dir.read("run.json");
    EXPECT_NE(json.find("},\n  \"disease_model\": {\"penetrance\": 0.6, \"phenocopy\": 0.02, "
                        "\"max_missing_affected\": 1},\n  \"command_line\""),
              std::string::npos)
        << json;
    const auto from = json.find("\"carriers\": [");
    ASSERT_NE(from, std::string::npos) << json;
    const std::string listed = json.substr(from + 13, json.find(']', from) - from - 13);
    std::set<std::string> carriers;
    for (std::size_t at = listed.find('"'); at != std::string::npos; at = listed.find('"', listed.find('"', at + 1) + 1)) {
        carriers.insert(listed.substr(at + 1, listed.find('"', at + 1) - at - 1));
    }
    EXPECT_FALSE(carriers.empty());
    EXPECT_EQ(carriers, test::membersCarryingAt(dir.read("data/disease_haplotype.bed"), 1200)) << listed;
}

// A seed's family is the same whatever detection is asked to do: every
// setting of a study sees the same simulated families, so that settings
// compare pair by pair. Under the classic model (the carriers follow the
// statuses) and under a model whose carriers are drawn, with call errors.
TEST(CommandLine, DetectionOptionsNeverChangeTheSimulatedFamily) {
    TempDir dir;
    goldenDataIn(dir, "data");
    const std::vector<std::string> simulated = {"test_of_meiosis.txt", "disease_haplotype.bed", "diseased_region.bed",
                                                "genotype.txt"};
    const std::vector<std::vector<std::string>> models = {{}, {"--penetrance", "0.8", "--error-rate", "0.01"}};
    // Options before compute, options of compute, and follow-up commands.
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> detection = {
        {{"--max-missing-affected", "1"}, {}},
        {{"--max-missing-affected", "3"}, {}},
        {{}, {"--delta", "30"}},
        {{}, {"--window", "200"}},
        {{}, {"--window", "0.5cM"}},
        {{}, {"--step", "7"}},
        {{"--max-missing-affected", "1"}, {"--delta", "0", "--window", "100", "merge", "extend"}},
    };
    for (const auto& model : models) {
        auto runWith = [&](const std::vector<std::string>& before, const std::vector<std::string>& after,
                           const std::string& out) {
            std::vector<std::string> args = {"--dir", "data", "--out", out, "--seed", "21"};
            args.insert(args.end(), model.begin(), model.end());
            args.insert(args.end(), before.begin(), before.end());
            args.insert(args.end(), {"compute", "--position", "1200"});
            args.insert(args.end(), after.begin(), after.end());
            const Result r = run(args);
            EXPECT_EQ(r.status, 0) << r.err;
        };
        runWith({}, {}, "plain");
        for (std::size_t k = 0; k < detection.size(); ++k) {
            const std::string out = "with" + std::to_string(k);
            runWith(detection[k].first, detection[k].second, out);
            for (const auto& name : simulated) {
                EXPECT_EQ(dir.read(out + "/" + name), dir.read("plain/" + name))
                    << name << " changed with detection setting " << k << " (model of " << model.size()
                    << " option words)";
            }
        }
    }
}

TEST(CommandLine, VersionOnEveryCommand) {
    TempDir dir;
    const std::string expected = "varnock " + std::string(versionString()) + "\n";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--version"}, {"compute", "--version"}, {"gap-match", "--version"}, {"prepare", "--version"}}) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.out, expected) << args[0];
    }
}

// Options of varnock stand before or after any subcommand or command, and
// each subcommand reads the ones it shares with the others alike.
TEST(CommandLine, OptionsOnEitherSideOfASubcommand) {
    TempDir dir;
    dir.write("truth.bed", "20\t100\t200\n");
    dir.write("found.bed", "20\t150\t250\n");
    const std::string table = "truth_bp\tfound_bp\toverlap_bp\tprecision\trecall\n100\t100\t50\t0.5\t0.5\n";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--threads", "1", "score", "--truth", "truth.bed", "--found", "found.bed"},
             {"score", "--truth", "truth.bed", "--found", "found.bed", "--threads", "1", "--quiet"}}) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, table);
    }
    // Parsed, then refused for the missing input, not for the option's place.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--quiet", "prepare", "--vcf", "missing.vcf", "--map", "missing.map"},
             {"prepare", "--quiet", "--vcf", "missing.vcf", "--map", "missing.map"}}) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("missing.map: cannot open"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("not expected"), std::string::npos) << r.err;
    }
    // After a command, a global option is still global.
    const Result late = run({"compute", "--seed", "5", "--dir", "/nonexistent/place"});
    EXPECT_EQ(late.status, 2);
    EXPECT_NE(late.err.find("/nonexistent/place: cannot enter the directory"), std::string::npos) << late.err;
}

// Integers are read as decimal wherever they are typed: on the command line,
// in a dialog and in the input files. Leading zeros are allowed.
TEST(Numbers, DecimalOnTheCommandLineInDialogsAndInFiles) {
    const struct {
        const char* text;
        std::optional<int> value;  // empty: refused
    } cases[] = {
        {"01200", 1200}, {"010", 10}, {"+7", 7}, {"-007", -7}, {"0", 0},
        {"0x10", {}},    {"0b1", {}}, {"1e3", {}}, {"12abc", {}}, {"0o17", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        // The command line: a value that parses goes on to loading, which
        // finds no input files here.
        Result r = run({"compute", "--position", c.text});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.find("--position: expected a decimal integer, got '" + std::string(c.text) + "'") !=
                      std::string::npos,
                  !c.value)
            << r.err;

        // A dialog's field.
        ComputeParameters parameters;
        DiseaseModel model;
        StepInput dialog(parameters, model);
        std::string error;
        EXPECT_EQ(applyDialogAnswers(dialog, {{StepInput::kDiseasePosition, c.text}}, error), c.value.has_value());
        if (c.value) {
            EXPECT_EQ(parameters.diseasePosition, *c.value);
        }

        // A file: the pedigree's sex code (of an affected founder, the carrier).
        dir.write("pedigree.ped", std::string("f0 0 0 ") + c.text + " 0\n");
        AnalysisState state;
        state.runPeopleCount = 1;
        if (c.value) {
            loadPedigree(state);
            EXPECT_EQ(state.members.at(0).sex, *c.value);
        } else {
            EXPECT_THROW(loadPedigree(state), InputError);
        }
    }

    // Accepted values are the decimal ones: 01200 runs with SNP 1200, and
    // --seed 010 with seed 10.
    TempDir dir;
    test::copyGoldenData(dir);
    Result r = run({"--seed", "010", "--summary", "run.json", "compute", "--position", "01200"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("varnock: seed 10 (repeat with --seed 10)"), std::string::npos) << r.err;
    EXPECT_NE(dir.read("run.json").find("\"position\": 1200,"), std::string::npos);
}

// An affection pattern that would stop meiosis is refused before anything is
// simulated: status 2, the lines named, nothing on standard output, nothing
// written, and no key waited for.
TEST(CommandLine, ImpossiblePedigreeIsRefusedBeforeTheSimulation) {
    TempDir dir;
    test::copyGoldenData(dir);
    std::string pedigree = dir.read("pedigree.ped");
    const std::string healthy = "m10 f0 f1 1 1\n";
    ASSERT_NE(pedigree.find(healthy), std::string::npos);
    pedigree.replace(pedigree.find(healthy), healthy.size(), "m10 f0 f1 1 0\n");
    dir.write("pedigree.ped", pedigree);
    Result r = run({"--seed", "9", "--summary", "run.json", "compute", "--position", "1200"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("pedigree.ped:11: the affected 'm10' has two unaffected parents, father 'f0' (line 1) "
                         "unaffected and mother 'f1' (line 2) unaffected"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(dir.exists("test_of_meiosis.txt"));
    EXPECT_FALSE(dir.exists("run.json"));
}

// What the dominant model leaves to chance: an affected child of two
// carriers who got the allele from both, with an unaffected child of its
// own. Meiosis stops the run (seed 8 draws the two copies): the text and the
// prompt on standard output, byte for byte, status 1, no result written, and
// no key read when standard input is not a terminal.
TEST(CommandLine, AMeiosisStopPrintsItsTextAndThePromptAndEndsWithStatusOne) {
    TempDir dir;
    test::copyGoldenData(dir);
    std::string pedigree = dir.read("pedigree.ped");
    for (auto [from, to] : {std::pair{"m30 m20 m15 1 1\n", "m30 m20 m22 1 0\n"},
                            std::pair{"m42 m36 m13 1 1\n", "m42 m30 m13 1 1\n"}}) {
        const auto at = pedigree.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        pedigree.replace(at, std::string(from).size(), to);
    }
    dir.write("pedigree.ped", pedigree);
    const int in = ::dup(0);
    const int empty = ::open("/dev/null", O_RDONLY);
    ::dup2(empty, 0);
    const Result r = run({"--seed", "8", "--meiosis", "map", "compute", "--position", "1200"});
    ::dup2(in, 0);
    ::close(in);
    ::close(empty);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "ERROR:\tm30 cannot generate a healthy haplotype!\nPlease press any key to exit...\n");
    EXPECT_FALSE(dir.exists("linked_region_10f.txt"));
}

TEST(CommandLine, TheSummaryIsUtf8WhateverThePathsHold) {
    // A results directory named in another encoding (Latin-1 "résultats").
    TempDir dir;
    test::copyGoldenData(dir);
    const std::string out = "r\xE9sultats";
    const Result r = run({"--seed", "9", "--out", out, "--summary", "run.json", "compute", "--position", "1200"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string summary = dir.read("run.json");
    EXPECT_NE(summary.find("\"r\\ufffdsultats\""), std::string::npos) << summary;
    for (std::size_t i = 0; i < summary.size(); i += std::max<std::size_t>(utf8CharLength(summary.substr(i)), 1)) {
        ASSERT_NE(utf8CharLength(summary.substr(i)), 0u) << "byte " << i;
    }
}

TEST(CommandLine, ABlankLineThatEndsChildrenPedEarlyIsSaid) {
    // The list ends at its first blank line, as it always has; the
    // individuals after it are not genotyped, and the run says so.
    TempDir dir;
    test::copyGoldenData(dir);
    std::string children = dir.read("children.ped");
    const std::size_t third = children.find('\n', children.find('\n') + 1) + 1;
    children.insert(third, "\n");
    dir.write("children.ped", children);
    const Result r = run({"--seed", "9", "--summary", "run.json", "compute", "--position", "1200"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("varnock: warning: children.ped:3: this blank line ends the file's reading; the 8 lines "
                         "after it that are not blank are left unread"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(dir.read("genotype.txt").substr(0, dir.read("genotype.txt").find('\n')), "rsID\tsnp_position\tm40\tm41");
}

// A bare id that two families of a PLINK pedigree share, listed in
// children.ped: the run names the FAMILY_ID members it could mean, over one
// chromosome and over a genome alike.
TEST(CommandLine, AnIdTwoFamiliesShareIsAnsweredWithTheirNamesUnderGenomeToo) {
    TempDir dir;
    test::copyGoldenData(dir);
    test::copyGoldenFamily(dir);
    dir.write("family.fam", dir.read("family.fam") + "FB k1 0 0 1 1\n");  // children.ped's first line is k1
    std::filesystem::create_directories("g/1");
    for (const char* name : {"haplotype.phased", kReferencePanelFile, "genetic_map.txt"}) {
        std::filesystem::copy_file(name, std::string("g/1/") + name);
    }
    dir.write("g/1/chromosome.txt", "1\n");
    std::filesystem::copy_file("children.ped", "g/children.ped");
    const std::string hint = "'k1' could be any of 'FAM_k1', 'FB_k1' in the pedigree family.fam, whose ids repeat "
                             "across families, so that its members are named FAMILY_ID";
    const std::vector<std::vector<std::string>> runs = {
        {"--seed", "1", "--pedigree", "family.fam", "compute", "--position", "1200"},
        {"--seed", "1", "--pedigree", "family.fam", "--genome", "g", "--out", "scan", "compute"},
        {"--seed", "1", "--pedigree", "family.fam", "--genome", "g", "--replicates", "2", "--table", "t.tsv", "compute"}};
    for (const auto& args : runs) {
        SCOPED_TRACE(args[4] + " " + args[5]);
        const Result r = run(args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(hint), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace varnock
