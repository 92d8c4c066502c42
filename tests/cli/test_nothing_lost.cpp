// What every command refuses before it writes anything, through the one
// result set: a result onto a file the command reads (wherever its path
// lies), two results in one file or stream, a genome converted half-way,
// options that a run would silently ignore. Each case checks the exit
// status, the message, and that no file under the working directory changed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "state/fingerprint.h"
#include "state/results_lock.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

/// Every file under the working directory, with a fingerprint of each, but
/// the results lock's file (which stays, by design).
std::vector<std::pair<std::string, std::string>> snapshot() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(".")) {
        if (!entry.is_regular_file() || entry.path().filename() == kResultsLockFile) continue;
        files.emplace_back(entry.path().string(), contentFingerprint({entry.path().string()}));
    }
    std::sort(files.begin(), files.end());
    return files;
}

/// A small genome directory `dir`: chromosomes 1 and 2 (each the test
/// dataset), the pedigree and children.ped at the top.
void writeGenome(const TempDir& top, const std::string& dir) {
    for (const char* chromosome : {"1", "2"}) {
        const std::string sub = dir + "/" + chromosome;
        fs::create_directories(sub);
        const std::string panel = test::makePanel(300, 170, chromosome[0] == '1' ? 11 : 12);
        top.write(sub + "/haplotype.phased", panel);
        top.write(sub + "/hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased", panel);
        top.write(sub + "/genetic_map.txt", test::makeMap(310, 1000, 100, 0.02));
        top.write(sub + "/chromosome.txt", std::string(chromosome) + "\n");
    }
    top.write(dir + "/pedigree.ped", test::makePedigree());
    top.write(dir + "/children.ped", test::makeChildren(10));
}

struct Refusal {
    const char* what;
    std::vector<std::string> args;
    const char* message;
};

TEST(NothingLost, RefusedBeforeAnythingIsWrittenAndNothingChanges) {
    TempDir dir;
    writeGenome(dir, "g");
    fs::create_directories("d");
    {
        // A single-chromosome data directory.
        const std::string panel = test::makePanel(300, 170, 11);
        dir.write("d/pedigree.ped", test::makePedigree());
        dir.write("d/haplotype.phased", panel);
        dir.write("d/hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased", panel);
        dir.write("d/genetic_map.txt", test::makeMap(310, 1000, 100, 0.02));
        dir.write("d/children.ped", test::makeChildren(10));
    }
    fs::create_directories("b6");
    dir.write("b6/family.fam", "family 1 0 0 1 1\n");
    dir.write("b6/family.vcf.gz", "an earlier export");
    // prepare's inputs, which exist: the refusals come before they are read.
    for (const char* p : {"pp", "pq/1", "pq/2", "pr"}) fs::create_directories(p);
    dir.write("panel.vcf", "##fileformat=VCFv4.2\n");
    dir.write("pp/genetic_map.txt", "pos chr cM\n1 1 0\n");
    for (const char* c : {"1", "2"}) dir.write(std::string("pq/") + c + "/genetic_map.txt", "pos chr cM\n1 1 0\n");
    dir.write("pr/chromosome.txt", "S1\n");
    dir.write("map1.txt", "pos chr cM\n1 1 0\n");  // chromosome 2's map is missing
    const std::string cwd = "/proc/self/cwd/";

    const Refusal refusals[] = {
        // A genome run's outputs onto its inputs (the pedigree, children.ped,
        // a chromosome's map, the FAM read by --pedigree).
        {"--summary onto the pedigree",
         {"--genome", "g", "--detector", "window", "--seed", "5", "--out", "b1", "--summary", "g/pedigree.ped",
          "compute", "--disease-chrom", "2", "--window", "100"},
         "is the same file as the input"},
        {"--table onto children.ped",
         {"--genome", "g", "--seed", "5", "--replicates", "2", "--table", "g/children.ped", "compute"},
         "is the same file as the input"},
        {"--export-vcf's FAM onto --pedigree",
         {"--genome", "g", "--seed", "5", "--out", "b1", "--pedigree", "b6/family.fam", "--export-vcf",
          "b6/family.vcf.gz", "compute"},
         "is the same file as the input"},
        {"--summary onto a chromosome's map",
         {"--genome", "g", "--seed", "5", "--out", "b1", "--summary", "g/2/genetic_map.txt", "compute"},
         "is the same file as the input"},
        // Wherever the path lies.
        {"--summary onto children.ped through /proc",
         {"--dir", "d", "--seed", "5", "--summary", cwd + "d/children.ped", "compute"},
         "is the same file as the input"},
        {"--summary onto the map through /proc, under --genome",
         {"--genome", "g", "--seed", "5", "--out", "b1", "--summary", cwd + "g/1/genetic_map.txt", "compute"},
         "is the same file as the input"},
        // prepare onto its own inputs.
        {"prepare's map onto --map",
         {"prepare", "--quiet", "--vcf", "panel.vcf", "--map", "pp/genetic_map.txt", "--out", "pp"},
         "is the same file as the input"},
        {"prepare --genome's maps onto --map",
         {"prepare", "--quiet", "--vcf", "panel.vcf", "--chrom", "1,2", "--map", "pq/{chrom}/genetic_map.txt",
          "--genome", "pq"},
         "is the same file as the input"},
        {"prepare's chromosome.txt onto --samples-file",
         {"prepare", "--quiet", "--vcf", "panel.vcf", "--samples-file", "pr/chromosome.txt", "--map", "map1.txt",
          "--out", "pr"},
         "is the same file as the input"},
        // A genome converted half-way: every chromosome's map looked at first.
        {"prepare --genome without chromosome 2's map",
         {"prepare", "--quiet", "--vcf", "panel.vcf", "--chrom", "1,2", "--map", "map{chrom}.txt", "--genome", "pq"},
         "cannot read the map of chromosome 2"},
        // Two results on one stream.
        {"--plot - with --summary -", {"--dir", "d", "--plot", "-", "--summary", "-", "compute"}, "same stream"},
        {"--breakpoints - with --summary -",
         {"--dir", "d", "--breakpoints", "-", "--summary", "-", "compute"},
         "same stream"},
        {"--svg - with --plot -", {"--dir", "d", "--svg", "-", "--plot", "-", "compute"}, "same stream"},
        // A run in which nobody must share the haplotype would report the
        // whole chromosome.
        {"--max-missing-affected beyond the affected",
         {"--dir", "d", "--seed", "5", "--max-missing-affected", "50", "compute", "--position", "100", "--window", "100"},
         "miss the shared haplotype"},
        {"--max-missing-affected beyond the affected, under --genome",
         {"--genome", "g", "--detector", "window", "--seed", "5", "--out", "b1", "--max-missing-affected", "50",
          "compute", "--disease-chrom", "2", "--window", "100"},
         "miss the shared haplotype"},
        // Options a genome's replicates would silently ignore.
        {"--summary with --genome --replicates",
         {"--genome", "g", "--replicates", "2", "--table", "t.tsv", "--summary", "s.json", "compute"},
         "cannot go with --genome --replicates"},
        {"--export-vcf with --genome --replicates",
         {"--genome", "g", "--replicates", "2", "--table", "t.tsv", "--export-vcf", "f.vcf.gz", "compute"},
         "cannot go with --genome --replicates"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        const auto before = snapshot();
        const test::CommandResult result = test::runCommand(r.args);
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_NE(result.err.find(r.message), std::string::npos) << result.err;
        EXPECT_EQ(snapshot(), before);
        fs::remove_all("b1");  // an output directory made before the refusal holds no file
    }
}

}  // namespace
}  // namespace varnock
