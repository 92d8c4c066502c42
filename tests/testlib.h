// Helpers shared by the tests: temporary working directories and small
// datasets written inline.
#pragma once

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/recorder.h"
#include "engine/engine.h"
#include "state/analysis_state.h"
#include "state/errors.h"
#include "ui/genome_results.h"

namespace varnock::test {

/// A fresh temporary directory that becomes the working directory for the
/// lifetime of the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    void write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::string path_;
    std::string previous_;
};

/// A panel text in the HapMap phased layout: header, then one line per SNP
/// with `individuals` pairs of alleles, generated from `seed`.
std::string makePanel(int snps, int individuals, unsigned seed, int firstPosition = 1000, int spacing = 100);
/// A genetic map with one line per `step` bp from `from`, cM growing linearly.
std::string makeMap(int lines, int from, int step, double cmPerLine);

/// The 50-member test pedigree: founders 0..9 (member 2 affected), then
/// members whose parents come earlier, with affection codes that the model
/// can serve (diseased children only of a diseased parent).
std::string makePedigree();

/// A children.ped text for the last `count` members of makePedigree().
std::string makeChildren(int count);

/// Writes a complete small dataset (pedigree, panel of `snps` SNPs, map,
/// children, reference panel = the same panel) to the working directory.
void writeDataset(const TempDir& dir, int snps, unsigned seed = 11);
/// writeDataset, with every panel individual in the reference panel twice
/// (the copies' names end in "_r"): the founders' relatives stay in it after
/// the founders are taken out, so detection has shared stretches to find.
void writeRelatedDataset(const TempDir& dir, int snps, unsigned seed = 11);
/// The golden dataset (tests/golden/data) with every SNP repeated `factor`
/// times in a row (positions 37 bp apart, the map interpolated), so its
/// shared stretches and the segments found in them are `factor` times as
/// long: wide enough to see at the view's 93 SNPs a pixel.
void writeStretchedGoldenData(const TempDir& dir, int factor);

/// What runCommand saw: the exit status and the captured output.
struct CommandResult {
    int status;
    std::string out, err;
};
/// Runs the command line in-process (runCommandLine, without the program
/// name) with standard output and standard error captured.
CommandResult runCommand(const std::vector<std::string>& args);

/// Copies the golden dataset (tests/golden/data) into `dir`, adding the
/// reference panel as a copy of its haplotype.phased.
void copyGoldenData(const TempDir& dir);
/// Adds the golden PLINK family (tests/golden/family: family.fam, whose
/// children stand before their parents, four founders, the carrier on line 9
/// and unknown phenotypes 0 and -9, and its children.ped) over copied golden
/// data.
void copyGoldenFamily(const TempDir& dir);

/// The members whose stretches in a run's disease_haplotype.bed (its text)
/// cover SNP `snp`: the carriers of the run at that SNP.
std::set<std::string> membersCarryingAt(const std::string& diseaseHaplotypeBed, int snp);

/// Another process holding the results lock on `dir` (a forked child) until
/// release() or destruction.
class LockHolder {
public:
    explicit LockHolder(const std::string& dir);
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    int pid() const { return pid_; }
    /// Ends the child, and so its lock.
    void release();

private:
    int pid_ = -1;
    int releaseFd_ = -1;
};

/// The text of the Error `run` throws, or "" when it throws nothing.
template <class Run>
std::string errorOf(Run run) {
    try {
        run();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

/// A store whose detection accepts exactly the windows free of "bad" SNPs:
/// one panel haplotype of A, one affected record homozygous A except CC in
/// the bad ranges [from, to) (each bad SNP charges both haplotypes).
AnalysisState patterned(int snps, const std::vector<std::pair<int, int>>& bad);

/// SNP i at base pair 1000 + 100 i and 0.5 i cM, on "chr7".
AnalysisState locatedPanel(int snps);

/// Hidden names in `dir` other than the results lock: the temporaries a
/// write left behind.
std::vector<std::string> hiddenFiles(const std::string& dir = ".");

/// Tries the results lock on `dir` from another process: "" when it got it,
/// else the refusal's text.
std::string tryLockFromAnotherProcess(const std::string& dir);

/// A real family as varnock detect leaves its store, small enough to check
/// by hand: six SNPs 1,000 bp and 0.1 cM apart, two affected relatives and
/// one unaffected, no descent known. Their calls ("." missing):
///
///     SNP    0   1   2   3   4   5
///     A1     AA  AG  GG  AA  ..  AG     affected
///     A2     AA  GG  AA  AG  AA  GG     affected
///     U      GG  AG  AG  AA  AA  AA     unaffected
///
/// The affected can share an allele everywhere but at SNP 2. One record
/// "detect", whose window scan found SNPs [0, 2) and whose shared-region
/// detector found [3, 6) with LOD 1.5.
struct RealFamily {
    AnalysisState state;
    std::vector<CommandRecord> records;
};
RealFamily tinyRealFamily();

/// A line drawn on a recording host: its ends, its pen and its surface.
struct DrawnLine {
    int x0, y0, x1, y1;
    Color color;
    int width;
    DrawCall::Target target;
    bool operator==(const DrawnLine&) const = default;
};
/// The lines of calls[from..], one per LineTo, with the pen selected then.
std::vector<DrawnLine> drawnLines(const std::vector<DrawCall>& calls, std::size_t from = 0);
/// The texts of calls[from..] as "x,y:text".
std::vector<std::string> drawnTexts(const std::vector<DrawCall>& calls, std::size_t from = 0);

/// A family simulated by the compute run on the golden dataset stretched ten
/// times (seed 15, disease at SNP 12000), then merged and extended twice;
/// made once per process.
struct SimulatedFamily {
    SimulatedFamily();
    TempDir dir;
    AnalysisState state;
    std::vector<CommandRecord> records;
    std::ostringstream console;
};
const SimulatedFamily& simulatedFamily();

/// A genome's results: two chromosomes, three regions, and a null of 99
/// genomes whose longest regions are 1, 2, ..., 99 cM, so that a region of
/// L cM has p = (1 + #{k >= L}) / 100.
GenomeResultSet genomeResults();

}  // namespace varnock::test
