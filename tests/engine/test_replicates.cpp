// Replicates in one process: each must give exactly what a separate run with
// its seed gives, whatever the thread count, with or without its files; and
// the in-memory steps that stand in for files must give what the files give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "engine/detect_real.h"
#include "engine/engine.h"
#include "engine/replicates.h"
#include "picture/calibration_picture.h"
#include "pipeline/pipeline.h"
#include "state/errors.h"
#include "state/loaders.h"
#include "state/text_io.h"
#include "state/version.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

/// The chain every replicate test runs: all four commands, so every kind of
/// row and file is compared.
const std::vector<std::string> kChain = {"compute", "--position", "1200", "merge",  "extend",   "gap-match",
                                         "--from",  "0",          "--to", "500",    "--times",  "3"};

// Splits with getline, so the final newline gives no extra empty entry: "a\nb\n" is two lines, and
// an empty text is none. The row counts below, one header plus the data rows, rely on this.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

/// A file's text without the lines that carry the run's duration.
std::string withoutTimes(const std::string& path) {
    // Opened as binary so that line endings are compared as written. A path that cannot be opened
    // reads as an empty string, so a file absent on one side differs from any file with text on
    // the other.
    std::ifstream in(path, std::ios::binary);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        // The match is on text anywhere in the line, and the whole line goes. Every kept line gets
        // its newline back, so a last line with and without a final newline compare alike.
        if (line.find("the times is") == std::string::npos) out += line + '\n';
    }
    return out;
}

/// A separate run of kChain through the engine, reading and writing files in
/// `out`, as its outcome for the table.
ReplicateOutcome separateRun(const std::string& dir, const std::string& out, int replicate, std::uint32_t seed) {
    // These are the steps of kChain written out by hand, so a change to that chain must be made
    // here too. No meiosis or detector is set: the defaults must give what "--meiosis interval"
    // and "--detector window" give on the command line, or the tables compared below would differ.
    RunOptions options;
    options.dataDir = dir;
    options.outDir = out;
    fs::create_directories(out);
    AnalysisState state;
    std::ostringstream console;
    // The engine writes its console text through this pointer. It goes to a local stream and is
    // dropped; the caller compares only the records and the files in `out`.
    state.console = &console;
    // The seed must be fixed before startUp, which already draws the founders from state.random.
    // Setting it afterwards would leave those draws outside the seed's control.
    state.random.setFixedSeed(seed);
    Observer none;
    startUp(state, options, none);
    ReplicateOutcome outcome;
    outcome.replicate = replicate;
    outcome.seed = seed;
    state.computeParameters.diseasePosition = 1200;
    // The records are pushed in the order the commands stand in kChain, since the table's rows are
    // compared as one text. Each command works on the same state, so it also sees what the
    // commands before it left there.
    outcome.records.push_back(compute(state, options, none));
    outcome.records.push_back(mergeCloseSegments(state, options, none));
    outcome.records.push_back(extendSegments2000(state, options, none));
    // The zoom values match "--from 0 --to 500 --times 3" and must be set before gapMatch, the
    // only command of the four that the chain gives them to.
    state.zoomParameters.segmentStart = 0;
    state.zoomParameters.segmentEnd = 500;
    state.zoomParameters.times = 3;
    outcome.records.push_back(gapMatch(state, options, none));
    return outcome;
}

// `args` is taken by value, so a caller's shared vector such as `common` stays unchanged and can
// be used again. The additions go last, which lets general options come first and the commands
// with their own options follow.
std::vector<std::string> withArgs(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The same four replicates are made in three ways: by the command with one and with two threads,
// by the command without kept files, and by separateRun one seed at a time. All three must give
// the same table text, and the kept files must match those of the separate runs.
TEST(Replicates, RowsAndFilesEqualSeparateRunsAtAnyThreadCount) {
    TempDir dir;
    test::copyGoldenData(dir);
    const std::uint32_t first = 7;
    const int count = 4;
    std::string tables[2];
    // The thread count is part of the table's and the kept directory's names, so the second run
    // cannot overwrite what the first one wrote. It also gives the slot in `tables`: 1 goes to 0
    // and 2 goes to 1.
    for (int threads : {1, 2}) {
        const std::string t = std::to_string(threads);
        const auto result = test::runCommand(withArgs({"--quiet", "--dir", dir.path(), "--seed", "7", "--meiosis", "interval", "--threads", t,
                                                       "--detector", "window", "--replicates",
                                                       std::to_string(count), "--table",
                                                       "rows" + t + ".tsv", "--keep", "keep" + t},
                                                      kChain));
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "");  // the replicates' console lines go to their stdout.txt
        tables[threads - 1] = dir.read("rows" + t + ".tsv");
    }
    EXPECT_EQ(tables[0], tables[1]);

    // The same without any file written.
    const auto quiet = test::runCommand(withArgs(
        {"--quiet", "--dir", dir.path(), "--seed", "7", "--meiosis", "interval", "--detector", "window", "--replicates",
         std::to_string(count), "--table", "rows.tsv"},
        kChain));
    // Neither --keep nor --threads is given here, so this run also covers the default thread
    // count.
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(dir.read("rows.tsv"), tables[0]);

    // `data` is needed here only to format the separate runs' records with replicateTableRows. It
    // is loaded with the same first seed as the command used.
    ReplicateData data;
    RunOptions options;
    options.dataDir = dir.path();
    Observer none;
    loadReplicateData(data, options, first, none);
    EXPECT_EQ(data.founders.shared, &data.referencePanel);  // the same file, held once
    std::string expected = replicateTableHeader();
    // Replicate r has seed first + r, so the four seeds are 7, 8, 9 and 10. The rows are joined in
    // that order, which makes the comparison with tables[0] also check that the table lists
    // replicates in order, whichever thread finishes first.
    for (int r = 0; r < count; ++r) {
        const std::string out = dir.path() + "/separate" + std::to_string(r);
        expected += replicateTableRows(separateRun(dir.path(), out, r, first + static_cast<std::uint32_t>(r)), data);
        // The loop goes over the separate run's files, so a file that only the kept directory
        // holds, such as stdout.txt, is not compared here. The two-thread run's directory is used
        // because that is where threads could disturb one another.
        for (const auto& entry : fs::directory_iterator(out)) {
            const std::string name = entry.path().filename().string();
            SCOPED_TRACE("replicate " + std::to_string(r) + ": " + name);
            EXPECT_EQ(withoutTimes(dir.path() + "/keep2/rep-" + std::to_string(r) + "/" + name),
                      withoutTimes(entry.path().string()));
        }
    }
    EXPECT_EQ(tables[0], expected);
    // Replicates write nothing into the data directory, not even the lock
    // file (it is --keep's directory they write into).
    EXPECT_FALSE(dir.exists(".varnock.lock"));
    EXPECT_TRUE(dir.exists("keep1/.varnock.lock"));
    // Something was detected and something not, or the NA rule went untested.
    EXPECT_NE(expected.find("\tNA\t"), std::string::npos);
    // One header and four commands for each of four replicates: 17 lines.
    EXPECT_EQ(lines(expected).size(), 1u + 4u * count);
}

// An empty field between two separators is kept, but one after the last separator is lost:
// "a\t\tb" gives three fields and "a\t" gives one. Checks of a row's size against the header
// therefore need a last cell that is not empty.
std::vector<std::string> splitOn(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, sep)) out.push_back(item);
    return out;
}

// The model's columns and the carriers stand after the earlier columns; the
// carriers are those the run's own truth file traces down to the disease SNP,
// whether they follow from the affection codes or were drawn.
TEST(Replicates, TheTableNamesTheModelAndTheCarriersOfEveryRun) {
    TempDir dir;
    test::copyGoldenData(dir);
    struct Case {
        // `model` holds the options to add; the two strings hold neighbouring cells joined by
        // tabs, exactly as the table prints them, so a change in number format fails the
        // comparison.
        std::vector<std::string> model;
        const char* cells;      // penetrance, phenocopy, K as the table gives them
        const char* meiosis;    // meiosis, interference, maps, error_rate, missing_rate
    };
    // The first case leaves penetrance, phenocopy and error rates at their defaults, the second
    // draws affection with reduced penetrance, and the third switches to the map model and sets
    // both error rates. Together they cover default and given values of these columns, except that
    // "sex-averaged" stays the same throughout.
    const Case cases[] = {
        {{"--meiosis", "interval"}, "1\t0\t0", "interval\t4\tsex-averaged\t0\t0"},
        {{"--meiosis", "interval", "--penetrance", "0.6", "--phenocopy", "0.02", "--max-missing-affected", "1"},
         "0.6\t0.02\t1", "interval\t4\tsex-averaged\t0\t0"},
        {{"--meiosis", "map", "--interference", "0", "--error-rate", "0.01", "--missing-rate", "0.02"}, "1\t0\t0",
         "map\t0\tsex-averaged\t0.01\t0.02"}};
    std::set<std::string> unaffected;  // pedigree.ped: id father mother sex affection (0 affected)
    for (const auto& line : lines(dir.read("pedigree.ped"))) {
        const auto f = splitOn(line, ' ');
        // Only lines with exactly five fields between single spaces are members here; others are
        // passed over. Any affection code except "0" puts the id among the unaffected.
        if (f.size() == 5 && f[4] != "0") unaffected.insert(f[0]);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cells);
        std::vector<std::string> args{"--quiet", "--dir", dir.path(), "--seed", "3",
                                      "--detector", "window", "--replicates", "6", "--table", "t.tsv",
                                      "--keep", "keep"};
        args.insert(args.end(), c.model.begin(), c.model.end());
        const auto result = test::runCommand(withArgs(args, {"compute", "--position", "1200", "merge"}));
        ASSERT_EQ(result.status, 0) << result.err;
        const auto rows = lines(dir.read("t.tsv"));
        // One header, then a compute row and a merge row for each of six replicates: 13 lines.
        ASSERT_EQ(rows.size(), 1u + 2u * 6u);
        const auto header = splitOn(rows[0], '\t');
        // The full width is pinned, so adding a column to the table means changing this number as
        // well as any fixed index it shifts.
        ASSERT_EQ(header.size(), 65u);
        EXPECT_EQ(header[22], "position_in_segment");  // earlier columns stay where they were
        EXPECT_EQ(std::vector<std::string>(header.begin() + 25, header.begin() + 29),
                  (std::vector<std::string>{"penetrance", "phenocopy", "max_missing_affected", "carriers"}));
        EXPECT_EQ(header[38], "recall_cM");
        // Most columns are found by name, so later additions do not disturb these checks. Fixed
        // numbers are used where the position itself is what is being tested, or for the leading
        // cells already checked against the header.
        auto column = [&](const std::string& name) {
            const auto at = std::find(header.begin(), header.end(), name);
            EXPECT_NE(at, header.end()) << name;
            return static_cast<std::size_t>(at - header.begin());
        };
        std::set<std::string> unaffectedCarriers;
        for (std::size_t k = 1; k < rows.size(); ++k) {
            const auto cells = splitOn(rows[k], '\t');
            ASSERT_EQ(cells.size(), header.size()) << rows[k];
            EXPECT_EQ(cells[25] + "\t" + cells[26] + "\t" + cells[27], c.cells);
            // How the row was made, and the truth it is scored against.
            EXPECT_EQ(cells[column("detector")], "window");
            EXPECT_EQ(cells[column("version")], versionString());
            // Only the first of these five columns is looked up; the other four must stand
            // directly after it in the order given in Case.
            const std::size_t m = column("meiosis");
            EXPECT_EQ(cells[m] + "\t" + cells[m + 1] + "\t" + cells[m + 2] + "\t" + cells[m + 3] + "\t" + cells[m + 4],
                      c.meiosis);
            // Where a detectable region is given, both its ends belong to it, so an end of exactly
            // 1200 still holds the disease SNP. The top segment below is different: its end is one
            // past its last SNP.
            const std::string& first = cells[column("detectable_start")];
            if (first != "NA") {
                EXPECT_LE(std::stoi(first), 1200);
                EXPECT_GE(std::stoi(cells[column("detectable_end")]), 1200);
            }
            const std::string& inTop = cells[column("locus_in_top")];
            if (cells[column("top_start")] == "NA") {
                EXPECT_EQ(inTop, "NA");
            } else {
                // A top segment of 1150 to 1200 does not hold SNP 1200, while 1150 to 1201 does. A
                // replicate without a top segment must say NA rather than 0, so that "nothing
                // found" is not counted as a miss.
                const bool holds = std::stoi(cells[column("top_start")]) <= 1200 &&
                                   1200 < std::stoi(cells[column("top_end")]);
                EXPECT_EQ(inTop, holds ? "1" : "0");
            }
            // Comparing the list's size with the set's catches an id named twice, which the
            // comparison of sets below would not show.
            const auto list = splitOn(cells[28], ',');
            const std::set<std::string> carriers(list.begin(), list.end());
            EXPECT_EQ(list.size(), carriers.size()) << cells[28];
            EXPECT_EQ(carriers, test::membersCarryingAt(dir.read("keep/rep-" + cells[0] + "/disease_haplotype.bed"), 1200))
                << "replicate " << cells[0];
            for (const auto& id : carriers) {
                // Collected over all rows of the case, because a single replicate at reduced
                // penetrance may happen to have no unaffected carrier. The check after the loop
                // therefore asks only for one among the six replicates.
                if (unaffected.contains(id)) unaffectedCarriers.insert(id);
            }
        }
        // Full penetrance: every carrier is affected; at 0.6 some are not.
        EXPECT_EQ(unaffectedCarriers.empty(), std::string(c.cells).starts_with("1\t"));
        // The next case keeps its files under the same name, so the directory is cleared to keep
        // one model's truth files from being read as another's.
        fs::remove_all(dir.path() + "/keep");
    }
}

// Two studies with equal seeds and error rate are run, one with the window scans alone and one
// with the default detector. The second table must be the first one with an extra row after each
// compute row.
TEST(Replicates, TheSharedDetectorGivesARowOfItsOwnBesideTheWindowScans) {
    // With the shared detector each compute run gives a second row, scored from
    // the regions its kept shared_regions.tsv lists; every window-scan row is
    // the row the same seed gives with --detector window.
    TempDir dir;
    test::copyGoldenData(dir);
    // The kept directory is named after the table, giving "keep-w.tsv" and "keep-s.tsv". A failed
    // ASSERT leaves only this lambda, not the test; the row counts checked after both calls stop
    // the test if a table is incomplete.
    auto run = [&](const std::string& table, std::vector<std::string> extra) {
        std::vector<std::string> args{"--quiet", "--dir", dir.path(), "--seed", "11", "--replicates", "4",
                                      "--table", table, "--keep", "keep-" + table, "--error-rate", "0.002"};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto result = test::runCommand(withArgs(args, {"compute", "--position", "1200", "merge"}));
        ASSERT_EQ(result.status, 0) << result.err;
    };
    run("w.tsv", {"--detector", "window"});
    run("s.tsv", {});  // the shared detector is the replicate table's default
    const auto window = lines(dir.read("w.tsv"));
    const auto shared = lines(dir.read("s.tsv"));
    // Two rows per replicate make 9 lines with the header; the shared detector's extra row makes
    // it three per replicate, or 13 lines.
    ASSERT_EQ(window.size(), 1u + 2u * 4u);
    ASSERT_EQ(shared.size(), 1u + 3u * 4u);
    const auto header = splitOn(shared[0], '\t');
    auto column = [&](const std::string& name) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    std::vector<std::string> windowRows;
    for (std::size_t k = 1; k < shared.size(); ++k) {
        const auto cells = splitOn(shared[k], '\t');
        ASSERT_EQ(cells.size(), header.size());
        // Row 0 is the header, so k - 1 counts data rows. Within each replicate the remainder is 0
        // for the compute window scan, 1 for the shared detector and 2 for merge: k = 1, 2, 3
        // belong to the first replicate and k = 4 starts the next.
        const bool second = (k - 1) % 3 == 1;
        EXPECT_EQ(cells[column("command")], second || (k - 1) % 3 == 0 ? "compute" : "merge");
        EXPECT_EQ(cells[column("detector")], second ? "shared" : "window");
        if (!second) {
            windowRows.push_back(shared[k]);
            continue;
        }
        // The detector's own table, best first: the row's segments, top and flags.
        const auto regions = lines(dir.read("keep-s.tsv/rep-" + cells[0] + "/shared_regions.tsv"));
        std::vector<std::pair<int, int>> listed;
        for (const auto& line : regions) {
            // Blank lines, lines starting with '#' and the column heading are skipped, so that
            // only region lines reach std::stoi, which throws on text without a number.
            if (line.empty() || line[0] == '#' || line.starts_with("rank")) continue;
            const auto f = splitOn(line, '\t');
            listed.emplace_back(std::stoi(f[2]), std::stoi(f[3]));
        }
        SCOPED_TRACE(shared[k]);
        EXPECT_EQ(cells[column("segments")], std::to_string(listed.size()));
        ASSERT_FALSE(listed.empty());
        EXPECT_EQ(cells[column("top_start")], std::to_string(listed[0].first));
        EXPECT_EQ(cells[column("top_end")], std::to_string(listed[0].second));
        // Regions are half-open: 1200 to 1300 holds the disease SNP and 1100 to 1200 does not. The
        // first listed region decides locus_in_top, while position_in_segment may be met by any of
        // them.
        const bool inTop = listed[0].first <= 1200 && 1200 < listed[0].second;
        EXPECT_EQ(cells[column("locus_in_top")], inTop ? "1" : "0");
        bool inAny = false;
        int longest = 0;
        for (const auto& [a, b] : listed) {
            inAny = inAny || (a <= 1200 && 1200 < b);
            // With the end excluded, b - a is already the number of SNPs: 1150 to 1250 is 100. The
            // longest region need not be the first, since the list is ordered by rank.
            longest = std::max(longest, b - a);
        }
        EXPECT_EQ(cells[column("position_in_segment")], inAny ? "1" : "0");
        EXPECT_EQ(cells[column("longest_snps")], std::to_string(longest));
        // The same family: truth and detectable truth as the window row's.
        const auto before = splitOn(shared[k - 1], '\t');
        // Row k - 1 is the window scan of the same compute run, as shown by the remainder above.
        // These columns describe the simulated family and not the detector's result, so they must
        // be equal in both rows.
        for (const char* name : {"region_start", "region_end", "carriers", "detectable_start", "detectable_end"}) {
            EXPECT_EQ(cells[column(name)], before[column(name)]) << name;
        }
    }
    // Whole rows are compared as text, so running the shared detector may change no cell of a
    // window scan's row, and in particular must not disturb the random draws behind it. The header
    // of the window table is skipped.
    EXPECT_EQ(windowRows, std::vector<std::string>(window.begin() + 1, window.end()));
}

// Both sides go through the command line here, unlike the first test, which calls the engine for
// its separate runs. That lets the console output be compared as well.
TEST(Replicates, AnyPedigreeKeepsTheFilesOfSeparateRuns) {
    // Children before their parents, four founders, the carrier on line 9,
    // a window of 200 SNPs: the founders' draw and the children by id.
    TempDir dir;
    test::copyGoldenData(dir);
    const std::string family = VARNOCK_SOURCE_DIR "/tests/golden/family";
    for (const char* name : {"family.fam", "children.ped"}) {
        // Overwriting is allowed because the golden data copied just before may already include a
        // file of the same name, and copy_file would otherwise fail.
        fs::copy_file(family + "/" + name, dir.path() + "/" + name, fs::copy_options::overwrite_existing);
    }
    const std::vector<std::string> chain = {"compute", "--position", "1200", "--window", "200", "merge"};
    const std::vector<std::string> common = {"--quiet", "--dir", dir.path(), "--pedigree", dir.path() + "/family.fam"};
    auto replicates = withArgs(common, {"--seed", "11", "--replicates", "3", "--threads", "2", "--keep", "keep"});
    const auto result = test::runCommand(withArgs(replicates, chain));
    ASSERT_EQ(result.status, 0) << result.err;
    for (int r = 0; r < 3; ++r) {
        const std::string out = "separate" + std::to_string(r);
        // Replicate r corresponds to a single run with seed 11 + r, so 11, 12 and 13. The relative
        // --out is resolved against --dir, which is why the files are looked for under dir.path()
        // below.
        const auto separate =
            test::runCommand(withArgs(withArgs(common, {"--seed", std::to_string(11 + r), "--out", out}), chain));
        ASSERT_EQ(separate.status, 0) << separate.err;
        // Compared without withoutTimes: with --quiet the printed text must be equal to the last
        // byte.
        EXPECT_EQ(dir.read("keep/rep-" + std::to_string(r) + "/stdout.txt"), separate.out);
        for (const auto& entry : fs::directory_iterator(dir.path() + "/" + out)) {
            const std::string name = entry.path().filename().string();
            // A separate run leaves a lock file in its own output directory, whereas a replicate
            // study has one in the directory given to --keep and not one per replicate.
            if (name == ".varnock.lock") continue;
            SCOPED_TRACE("replicate " + std::to_string(r) + ": " + name);
            EXPECT_EQ(withoutTimes(dir.path() + "/keep/rep-" + std::to_string(r) + "/" + name),
                      withoutTimes(entry.path().string()));
        }
    }
}

// The same loaded data is run twice, the second time after two input files have been deleted.
// Equal tables show that a replicate takes those inputs from `data` and neither reopens the files
// nor changes `data` between studies.
TEST(Replicates, ReadNoInputFileOnceLoaded) {
    TempDir dir;
    test::copyGoldenData(dir);
    RunOptions options;
    options.dataDir = dir.path();
    Observer none;
    ReplicateData data;
    loadReplicateData(data, options, 7, none);
    ReplicateRunOptions run;
    run.count = 3;
    run.firstSeed = 7;
    // This is called for each replicate with that replicate's own state, options and inputs. It
    // uses the compute that takes RunInputs, which is how the data already in memory reaches the
    // command.
    const ReplicateChain chain = [](AnalysisState& state, const RunOptions& own, const RunInputs& inputs,
                                    Observer& observer) {
        state.computeParameters.diseasePosition = 1200;
        return std::vector<CommandRecord>{compute(state, own, inputs, observer)};
    };
    // Each call makes a complete study from the same `data`, `run` and `chain`, with an empty
    // table of its own, so the two results can be compared directly.
    auto rows = [&] {
        std::string table;
        runReplicates(data, options, run, chain, none,
                      [&](ReplicateOutcome& outcome) { table += replicateTableRows(outcome, data); });
        return table;
    };
    const std::string withFiles = rows();
    // children.ped and the reference panel were loaded once: every replicate
    // runs from memory, the same without them.
    fs::remove(dir.path() + "/" + kChildrenFile);
    // The files may go only after loadReplicateData has read them; from here on, any attempt to
    // open one would show up as an exception or as a different table.
    fs::remove(dir.path() + "/" + kReferencePanelFile);
    std::string withoutFiles;
    ASSERT_NO_THROW(withoutFiles = rows());
    EXPECT_EQ(withoutFiles, withFiles);
}

// One simulated family is put through both routes to the genotypes: reading the file that compute
// wrote, and taking them straight from the members. Genotypes, warnings and error texts must
// agree.
TEST(Replicates, GenotypesFromMembersEqualTheFileReadBack) {
    TempDir dir;
    test::writeDataset(dir, 1200);
    RunOptions options;
    options.dataDir = dir.path();
    // Output goes into the data directory, so the genotype file compute writes is the one read
    // back below.
    options.outDir = dir.path();
    AnalysisState simulated;
    std::ostringstream console;
    simulated.console = &console;
    simulated.random.setFixedSeed(3);
    Observer none;
    startUp(simulated, options, none);
    simulated.computeParameters.diseasePosition = 600;
    compute(simulated, options, none);
    // Fewer, as many, and more children.ped lines than genotype columns.
    for (int children : {7, 10, 11}) {
        SCOPED_TRACE(std::to_string(children) + " genotyped individuals");
        // Both copies start from the same finished simulation, so whatever differs afterwards
        // comes from the two functions under test.
        AnalysisState fromFile = simulated, fromMembers = simulated;
        std::vector<GenotypeRecord> records(static_cast<std::size_t>(children));
        for (int k = 0; k < children; ++k) records[static_cast<std::size_t>(k)].id = "c" + std::to_string(k);
        fromFile.genotypedIndividuals = fromMembers.genotypedIndividuals = records;
        // Warnings left over from startUp and compute are dropped, so that only those of the
        // genotype step are compared.
        fromFile.warnings.clear();
        fromMembers.warnings.clear();
        const std::string path = dir.path() + "/" + kGenotypeFile;
        std::string fileError, memberError;
        try {
            readGenotypeFile(fromFile, path);
        } catch (const InputError& e) {
            fileError = e.what();
        }
        try {
            // The file's path is passed here too, and the error text must equal that of the file
            // reader.
            genotypesFromMembers(fromMembers, path);
        } catch (const InputError& e) {
            memberError = e.what();
        }
        EXPECT_EQ(memberError, fileError);
        // The simulation gives ten genotyped individuals. With 11 records both routes throw, with
        // 7 they warn, and with 10 they do neither, so each outcome is met once.
        EXPECT_EQ(children > 10, !fileError.empty());
        EXPECT_EQ(fromMembers.warnings, fromFile.warnings);
        EXPECT_EQ(children < 10, !fromFile.warnings.empty());
        // After a refusal there are no complete genotypes to compare, only the messages already
        // checked above.
        if (!fileError.empty()) continue;
        for (int k = 0; k < children; ++k) {
            EXPECT_EQ(fromMembers.genotypedIndividuals[static_cast<std::size_t>(k)].genotypes,
                      fromFile.genotypedIndividuals[static_cast<std::size_t>(k)].genotypes);
        }
    }
}

// prepareReplicate, which serves founders from loaded data, is set against startUp, which reads
// them from the file. They must agree when the seed's founders are readable and also when they are
// not.
TEST(Replicates, FoundersFromThePanelInMemoryOrTheFileAlike) {
    TempDir dir;
    test::writeDataset(dir, 60);
    // Individual 100 has no allele letter on the third SNP line: a run whose
    // founders include it stops there, one whose founders do not never reads
    // it.
    std::string panel = dir.read("haplotype.phased");
    // Row 0 is the panel's heading, so rows[3] is the third SNP line.
    std::vector<std::string> rows = lines(panel);
    {
        Tokenizer tokens(rows[3]);
        std::string rebuilt;
        std::string_view token;
        // Two leading columns come before the alleles and each individual has two of them, so
        // individual i starts at token 2 + 2i. For individual 100 that is token 202, which is
        // replaced by a token of two bytes. The line is rebuilt with single spaces.
        for (int k = 0; tokens.next(token); ++k) {
            rebuilt += (k ? " " : "") + std::string(k == 2 + 2 * 100 ? "\xc3\xa9" : token);
        }
        rows[3] = rebuilt;
    }
    panel.clear();
    for (const auto& row : rows) panel += row + '\n';
    dir.write("haplotype.phased", panel);
    RunOptions options;
    options.dataDir = dir.path();
    Observer none;
    // Loaded with a seed whose own founders the file serves.
    std::unique_ptr<ReplicateData> loaded;
    // Loading draws founders for the seed it is given, so it fails for a seed that picks the
    // unreadable individual. Each try uses a new object, so nothing from a failed load is carried
    // over, and the loop ends at the first seed that loads.
    for (std::uint32_t seed = 1; !loaded; ++seed) {
        loaded = std::make_unique<ReplicateData>();
        try {
            loadReplicateData(*loaded, options, seed, none);
        } catch (const InputError&) {
            loaded.reset();
        }
    }
    const ReplicateData& data = *loaded;
    // The individuals before the unreadable one, 0 to 99, can be served from memory; their two
    // columns each are the 200 columns named below.
    EXPECT_EQ(data.founders.usable, 100);
    // Columns 0..199 are the reference panel's too.
    EXPECT_EQ(data.founders.shared, &data.referencePanel);
    int refused = 0, served = 0;
    // Stops as soon as both outcomes have been seen, and after 40 seeds at the latest.
    for (std::uint32_t seed = 1; seed <= 40 && (refused == 0 || served == 0); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::string separateError, replicateError;
        AnalysisState separate, replicate;
        separate.random.setFixedSeed(seed);
        try {
            startUp(separate, options, none);
        } catch (const InputError& e) {
            separateError = e.what();
        }
        try {
            prepareReplicate(replicate, data, seed, options);
        } catch (const InputError& e) {
            replicateError = e.what();
        }
        // Both texts are empty when both succeed, so this one comparison also catches the case
        // where one route throws and the other does not.
        EXPECT_EQ(replicateError, separateError);
        if (!separateError.empty()) {
            ++refused;
            continue;
        }
        ++served;
        EXPECT_EQ(replicate.founderIndices, separate.founderIndices);
        EXPECT_EQ(replicate.founderSamples, separate.founderSamples);
        // An equal next number shows that both routes used the same draws from the generator.
        // Without that, the founders could agree and everything simulated after them still differ.
        EXPECT_EQ(replicate.random.next(), separate.random.next());
        for (std::size_t j : separate.founderMembers) {
            EXPECT_EQ(replicate.members[j].haplotype1.alleles, separate.members[j].haplotype1.alleles);
            EXPECT_EQ(replicate.members[j].haplotype2.alleles, separate.members[j].haplotype2.alleles);
            EXPECT_EQ(replicate.members[j].haplotype1.origins, separate.members[j].haplotype1.origins);
        }
    }
    // If either kind of seed never came up, the comparisons above would have passed without
    // testing it.
    EXPECT_GT(refused, 0);
    EXPECT_GT(served, 0);
}

/// The report's power and localisation table, recounted from the table's
/// rows: per command (and the shared detector's regions), the replicates,
/// those with a segment, those whose longest segment holds the disease SNP,
/// and the mean precision and recall.
TEST(Replicates, TheReportSumsUpTheTablesRows) {
    TempDir dir;
    test::copyGoldenData(dir);
    const auto result = test::runCommand({"--quiet", "--dir", dir.path(), "--seed", "3", "--replicates", "4", "--table",
                                          "rows.tsv", "--report", "report.html", "compute", "--position", "1200",
                                          "merge"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> rows = lines(dir.read("rows.tsv"));
    auto cellsOf = [](const std::string& row) {
        std::vector<std::string> cells;
        std::istringstream in(row);
        for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
        return cells;
    };
    const std::vector<std::string> header = cellsOf(rows.at(0));
    auto column = [&](const char* name) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    struct Count {
        int replicates = 0, found = 0, holding = 0;
        double precision = 0, recall = 0;
    };
    std::map<std::string, Count> counts;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        // Rows are grouped by command, except that the shared detector's go under "shared",
        // whatever command they came from. Compute, shared and merge make the three groups
        // expected below.
        const std::vector<std::string> cells = cellsOf(rows[r]);
        // The shared detector's rows (the default of a replicate study) are its own line.
        Count& c = counts[cells[column("detector")] == "shared" ? "shared" : cells[column("command")]];
        ++c.replicates;
        // A replicate without a segment still counts in `replicates`, but adds nothing to the
        // means: precision and recall are averaged over `found` only.
        if (cells[column("longest_start")] == "NA") continue;
        ++c.found;
        const int position = std::stoi(cells[column("position")]);
        // The comparison adds 1 or 0. The longest segment excludes its end, so a position equal to
        // longest_end is not held.
        c.holding += std::stoi(cells[column("longest_start")]) <= position &&
                     position < std::stoi(cells[column("longest_end")]);
        c.precision += std::stod(cells[column("precision")]);
        c.recall += std::stod(cells[column("recall")]);
    }
    ASSERT_EQ(counts.size(), 3u);
    const std::string page = dir.read("report.html");
    auto share = [](int part, int whole) {
        // Three of four gives "0.750 (3 of 4)", the share followed by its counts, as the page
        // prints it.
        char text[64];
        std::snprintf(text, sizeof text, "%.3f (%d of %d)", static_cast<double>(part) / whole, part, whole);
        return std::string(text);
    };
    auto mean = [](double sum, int n) {
        char text[32];
        // With n = 0 the division is still a floating-point one; its formatted result is dropped
        // and "NA" is returned instead.
        std::snprintf(text, sizeof text, "%.3f", sum / n);
        return n > 0 ? std::string(text) : std::string("NA");
    };
    for (const auto& [command, c] : counts) {
        const std::string name = command == "compute" ? "compute"
                                 : command == "shared" ? "shared_regions"
                                                       : "merged_3500";
        // The complete table row is searched for, markup included, so both the order of the
        // figures and their three decimals are checked. The table must print enough digits for its
        // sums to round as the page's do.
        const std::string row = "<tr><td>" + name + "</td><td>" + std::to_string(c.replicates) + "</td><td>" +
                                share(c.found, c.replicates) + "</td><td>" + share(c.holding, c.replicates) +
                                "</td><td>" + mean(c.precision, c.found) + "</td><td>" + mean(c.recall, c.found) +
                                "</td></tr>";
        EXPECT_NE(page.find(row), std::string::npos) << row;
    }
    // Four replicates from seed 3 use 3, 4, 5 and 6; the last seed is first + count - 1.
    EXPECT_NE(page.find("4 replicates, seeds 3 to 6"), std::string::npos);
}

TEST(Replicates, CommandLineRefusesWhatDescribesOneRun) {
    TempDir dir;
    test::copyGoldenData(dir);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The seed case sits at the top of the 32-bit range: 4294967295 alone is valid, but a second
    // replicate would need 4294967296. Other cases give options that describe a single run, lack
    // --replicates, keep no result, or send two outputs to the console.
    const std::vector<Case> cases = {
        {{"--replicates", "2", "--svg", "v.svg", "compute"}, "--svg describes one run"},
        {{"--replicates", "2", "--summary", "-", "compute"}, "--summary describes one run"},
        {{"--replicates", "2", "--out", "o", "compute"}, "--out describes one run"},
        {{"--table", "t.tsv", "compute"}, "--table goes with --replicates N"},
        {{"--keep", "k", "compute"}, "--keep goes with --replicates N"},
        {{"--replicates", "0", "--table", "t.tsv", "compute"}, "--replicates"},
        {{"--seed", "4294967295", "--replicates", "2", "--table", "t.tsv", "compute"},
         "would need seeds past 4294967295"},
        {{"--replicates", "2", "compute"}, "--replicates alone keeps no result"},
        {{"--replicates", "2", "--table", "-", "--report", "-", "compute"}, "--report and --table cannot both"},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        args.insert(args.begin(), {"--quiet", "--dir", dir.path()});
        const auto result = test::runCommand(args);
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    // Several of the refused commands name t.tsv; none of them may have created it.
    EXPECT_FALSE(dir.exists("t.tsv"));

    // A run refused before its first replicate finished leaves the previous
    // table as it was; the failing replicate is named.
    dir.write("old.tsv", "a previous study\n");
    // These options are accepted, and the failure comes only when a replicate runs with a position
    // the data do not reach. That is why the message can name replicate 0 and its seed, 5.
    const auto refused = test::runCommand({"--quiet", "--dir", dir.path(), "--seed", "5", "--replicates", "2",
                                           "--table", "old.tsv", "compute", "--position", "999999"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("replicate 0 (seed 5) failed"), std::string::npos) << refused.err;
    EXPECT_EQ(dir.read("old.tsv"), "a previous study\n");
}

// calibrate is run with one and with several workers on a simulator whose results can be worked
// out by hand. The figures must be equal, and so must the failure that is reported.
TEST(Calibration, WorkersChangeNothingAndTheFirstFailureIsThrown) {
    // A stand-in simulator whose outcome depends on the seed and position
    // only; from seed `failFrom` on, even seeds fail.
    struct Stub : ReplicateSimulator {
        long failFrom = -1;
        CalibrationReplicate simulate(std::uint32_t seed, int position) override {
            // A negative failFrom switches failures off and is tested first. simulate only reads
            // the member, so several workers can call it on the same object.
            if (failFrom >= 0 && seed >= failFrom && seed % 2 == 0) throw Error("replicate " + std::to_string(seed));
            CalibrationReplicate r;
            r.trueStart = position;
            r.trueEnd = position + static_cast<int>(seed % 50);
            // For seed 7 at position 950 the segment is 940 to 964 and the true region 950 to 957.
            // Seeds divisible by 3 return no segment at all.
            if (seed % 3 != 0) r.segments = {{position - 10, position + static_cast<int>(seed % 70) * 2}};
            return r;
        }
    };
    const std::vector<Segment> real = {{100, 160}, {900, 1000}, {1500, 1530}};
    Observer none;
    Stub stub;
    auto run = [&](int workers, int position) {
        // 2000 SNPs, 60 replicates and first seed 7, so the seeds run from 7 to 66.
        return calibrate(stub, real, 2000, 60, position, 7, none, workers);
    };
    for (int position : {-1, 950}) {
        const Calibration one = run(1, position);
        // The longest real segment has 100 SNPs, from 900 to 1000. The stub's segments have 10 + 2
        // * (seed % 70), so seed 46 is the first to pass it, with 102; the count would be zero if
        // lengths were not compared.
        EXPECT_GT(one.atLeastAsLong, 0);
        for (int workers : {2, 5}) {
            const Calibration many = run(workers, position);
            EXPECT_EQ(many.positions, one.positions);
            EXPECT_EQ(many.atLeastAsLong, one.atLeastAsLong);
            EXPECT_EQ(many.precision, one.precision);
            EXPECT_EQ(many.recall, one.recall);
            EXPECT_EQ(many.holdingLocus, one.holdingLocus);
        }
    }
    // A replicate that detects nothing (every seed divisible by 3) has no
    // precision: the table's figures are over the others, and it says how
    // many those are.
    const Calibration c = run(1, 950);
    int detected = 0;
    double sum = 0;
    // Replicate k has seed 7 + k, so k = 2, seed 9, is the first without a detection. Of the 60
    // seeds 20 are divisible by 3, leaving 40 in the mean.
    for (int k = 0; k < c.replicates; ++k) {
        EXPECT_EQ(c.detected[static_cast<std::size_t>(k)] != 0, (7 + k) % 3 != 0) << k;
        if (c.detected[static_cast<std::size_t>(k)]) {
            ++detected;
            sum += c.precision[static_cast<std::size_t>(k)];
        }
    }
    EXPECT_EQ(c.detectedCount, detected);
    char mean[32];
    // The leading newline ties the match to the start of a table line, so text elsewhere that
    // mentions precision cannot satisfy it.
    std::snprintf(mean, sizeof mean, "\nprecision\t%.3f\t", sum / detected);
    const std::string table = calibrationTable(c, real, AnalysisState{});
    EXPECT_NE(table.find("replicates detecting any segment: " + std::to_string(detected) + " ("), std::string::npos)
        << table;
    EXPECT_NE(table.find(mean), std::string::npos) << table;

    stub.failFrom = 30;  // seeds 30, 32, ... fail: replicate 23 (seed 30) first
    // With three workers seed 32 may fail before seed 30 does. The error thrown must still be the
    // one of the earliest replicate, and its text must arrive unchanged.
    for (int workers : {1, 3}) {
        try {
            run(workers, -1);
            ADD_FAILURE() << "no failure with " << workers << " workers";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "replicate 30") << workers << " workers";
        }
    }
}

/// Replicates whose disease SNP and true region are given, to count per
/// real segment.
class FixedReplicates : public ReplicateSimulator {
public:
    // The seed is ignored, so each replicate at a given position is the same: a segment from
    // position - 5 to position + 5 inside a true region reaching 400 to either side.
    CalibrationReplicate simulate(std::uint32_t, int position) override {
        // A true region far wider than any real segment: none contains it.
        return {{{position - 5, position + 5}}, position - 400, position + 400};
    }
};

// The count per real segment must follow the disease SNP alone. At position 150 the true region
// reaches 550 and covers both real segments, yet only 100 to 200 holds the SNP, so the counts for
// four replicates are 4 and 0.
TEST(Calibration, EachRealSegmentCountsTheReplicatesWhoseLocusItHolds) {
    FixedReplicates simulator;
    Observer none;
    const std::vector<Segment> real = {{100, 200}, {500, 520}};
    const Calibration c = calibrate(simulator, real, 1000, 4, 150, 1, none);
    EXPECT_EQ(c.holdingLocus, (std::vector<int>{4, 0}));
    AnalysisState state;
    // Evenly spaced SNPs make the lengths easy to check. Segment 100 to 200 covers SNPs 100 to
    // 199, at 2000 to 2990 bp, which is 991 bp with both ends counted, and at 1.00 to 1.99 cM,
    // which is 0.9900 cM.
    for (int i = 0; i < 1000; ++i) {
        state.snpPositions.push_back(1000 + 10 * i);
        state.geneticPositions.push_back(0.01 * i);
    }
    const std::string table = calibrationTable(c, real, state);
    EXPECT_NE(table.find("real longest segment: 100 SNPs, 991 bp, 0.9900 cM\n"), std::string::npos) << table;
    EXPECT_NE(table.find("[100, 200)\t100\t991\t0.9900\t4 (1.000)\n"), std::string::npos) << table;
    const std::string svg = calibrationSvg(c, real);
    for (const char* mark : {">0.50</text>", ">1.00</text>", "disease SNP"}) {
        EXPECT_NE(svg.find(mark), std::string::npos) << mark;
    }
}

// The scores in the table are worked out again from the row's own coordinates and the loaded
// genetic map. Regions include their last SNP while segments end one past it, and the formulas
// below turn on that difference.
TEST(ReplicateTable, MapPositionsAndScoresInEachUnitAgainstBothTruths) {
    TempDir dir;
    test::copyGoldenData(dir);
    const auto run = test::runCommand({"--quiet", "--dir", dir.path(), "--seed", "5", "--meiosis", "interval",
                                       "--replicates", "3", "--table", "rows.tsv", "compute", "--position", "1200",
                                       "merge"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = splitOn(dir.read("rows.tsv"), '\n');
    const auto header = splitOn(rows.at(0), '\t');
    const std::vector<std::string> tail = {"region_start_cM", "region_end_cM", "longest_start_cM", "longest_end_cM",
                                           "precision_snps",  "recall_snps",   "precision_bp",     "recall_bp",
                                           "precision_cM",    "recall_cM"};
    // After carriers (column 28), before the later additions.
    ASSERT_GT(header.size(), 29 + tail.size());
    EXPECT_EQ(std::vector<std::string>(header.begin() + 29, header.begin() + 29 + static_cast<long>(tail.size())), tail);
    EXPECT_EQ(header.at(0), "replicate");
    EXPECT_EQ(header.at(24), "distance_bp");  // the earlier columns stay where they were

    AnalysisState state;
    Observer none;
    RunOptions options;
    options.dataDir = dir.path();
    // This state serves only for its geneticPositions, so no seed is fixed and no command is run
    // on it.
    startUp(state, options, none);
    int detecting = 0;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const auto cells = splitOn(rows[r], '\t');
        ASSERT_EQ(cells.size(), header.size());
        std::map<std::string, std::string> row;
        for (std::size_t k = 0; k < header.size(); ++k) row[header[k]] = cells[k];
        const auto cMAt = [&](const std::string& snp) { return state.geneticPositions.at(std::stoul(snp)); };
        EXPECT_DOUBLE_EQ(std::stod(row["region_start_cM"]), cMAt(row["region_start"]));
        EXPECT_DOUBLE_EQ(std::stod(row["region_end_cM"]), cMAt(row["region_end"]));
        // Without a segment there is nothing to locate or score, so those cells must be NA, and
        // the conversions to numbers further down must not be reached.
        if (row["segments"] == "0") {
            for (const char* na : {"longest_start_cM", "precision_snps", "recall_cM"}) EXPECT_EQ(row[na], "NA");
            continue;
        }
        ++detecting;
        EXPECT_DOUBLE_EQ(std::stod(row["longest_start_cM"]), cMAt(row["longest_start"]));
        // longest_end is one past the last SNP, so a segment of 1100 to 1300 ends at the map
        // position of SNP 1299. region_end above is itself the last SNP and is looked up directly.
        EXPECT_DOUBLE_EQ(std::stod(row["longest_end_cM"]), cMAt(std::to_string(std::stoi(row["longest_end"]) - 1)));
        // The SNP score is the one the result files give.
        EXPECT_EQ(row["precision_snps"], row["precision"]);
        EXPECT_EQ(row["recall_snps"], row["recall"]);
        // bp as BED lines count it: the region's first SNP - 1 to its last.
        const double regionBp = std::stod(row["region_end_bp"]) - std::stod(row["region_start_bp"]) + 1;
        // The overlap runs from the later start to the earlier end, both counted. A region at 1000
        // to 1999 bp and a segment at 1500 to 2500 bp share 1500 to 1999, so recall is 500 / 1000
        // = 0.5. If they lie apart, the difference is negative and is raised to 0.
        const double from = std::max(std::stod(row["longest_start_bp"]), std::stod(row["region_start_bp"]));
        const double to = std::min(std::stod(row["longest_end_bp"]), std::stod(row["region_end_bp"]));
        EXPECT_NEAR(std::stod(row["recall_bp"]), std::max(0.0, to - from + 1) / regionBp, 1e-12);
        // The same longest segment against the detectable truth, in SNPs.
        ASSERT_NE(row["detectable_start"], "NA");
        const int ds = std::stoi(row["detectable_start"]), de = std::stoi(row["detectable_end"]);
        EXPECT_DOUBLE_EQ(std::stod(row["detectable_start_cM"]), cMAt(row["detectable_start"]));
        const int s0 = std::stoi(row["longest_start"]), s1 = std::stoi(row["longest_end"]);
        // The segment's last SNP is s1 - 1, while `de` is already included. A detectable region of
        // 1150 to 1250 and a segment of 1200 to 1300 share 51 SNPs, giving a precision of 51 / 100
        // and a recall of 51 / 101.
        const double overlap = std::max(0, std::min(de, s1 - 1) - std::max(ds, s0) + 1);
        EXPECT_NEAR(std::stod(row["detectable_precision_snps"]), overlap / (s1 - s0), 1e-12);
        EXPECT_NEAR(std::stod(row["detectable_recall_snps"]), overlap / (de - ds + 1), 1e-12);
    }
    EXPECT_GT(detecting, 0) << "the fixture should detect something";
}

}  // namespace
}  // namespace varnock
