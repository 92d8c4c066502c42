/*
 * Builds what the tests run on: generated and golden datasets in temporary directories, ready-made
 * states and results, child processes that take the results lock, and readers that turn output or
 * recorded draw calls into comparable values. A TempDir comes first; the dataset writers fill it,
 * and code run in-process then has it as working directory. The panel generator draws from its own
 * seeded sequence, so equal arguments give equal text. Working directory and captured streams
 * belong to the whole process, so tests using them can't run side by side in threads.
 */
#include "tests/testlib.h"

#include <map>
#include <tuple>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "cli/commands.h"
#include "pipeline/pipeline.h"
#include "state/errors.h"
#include "state/results_lock.h"

namespace varnock::test {

// mkdtemp fills in the X's in place, so the pattern is a writable array. The chdir acts on the
// whole process: objects that overlap have to be destroyed in reverse order of creation, or the
// wrong directory is restored. previous_ stays empty when getcwd fails, and the destructor then
// skips the way back.
TempDir::TempDir() {
    char pattern[] = "/tmp/varnock-test-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd)) previous_ = cwd;
    if (::chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
}

// Goes back before deleting, so the process doesn't stand in a removed directory. A failed return
// aborts, since a destructor must not throw and later tests would run in the wrong place. A failed
// deletion is ignored.
TempDir::~TempDir() {
    if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) std::abort();
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& content) const {
    std::ofstream out(path_ + "/" + name, std::ios::binary);
    out << content;
}

// A file that can't be opened reads as "", the same as an empty one; exists() tells them apart.
std::string TempDir::read(const std::string& name) const {
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool TempDir::exists(const std::string& name) const { return std::filesystem::exists(path_ + "/" + name); }

namespace {
// Unsigned arithmetic wraps modulo 2^32, and the result is bits 16 to 30 of the state, so 0 to
// 32767.
struct Lcg {
    unsigned state;
    unsigned next() {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7fff;
    }
};
}  // namespace

// The draws come from one generator in a fixed order, so adding, dropping or moving a next() call
// changes what follows it for a given seed. The header has two names per individual, to match the
// 2 * individuals allele columns.
std::string makePanel(int snps, int individuals, unsigned seed, int firstPosition, int spacing) {
    static const char letters[] = "ACGT";
    Lcg rng{seed};
    std::ostringstream out;
    out << "rsID position_b36";
    for (int i = 0; i < individuals; ++i) out << " NA" << (10000 + i) << "_A NA" << (10000 + i) << "_B";
    out << '\n';
    for (int s = 0; s < snps; ++s) {
        char a = letters[rng.next() % 4];
        char b = letters[rng.next() % 4];
        // Adds 1 to 3 to the index of a, modulo 4, so the result can't be a again. With a = 'G'
        // (index 2) and a draw that gives 2, the sum 4 wraps to index 0, 'A'.
        if (a == b) b = letters[(rng.next() % 3 + 1 + (a == 'A' ? 0 : a == 'C' ? 1 : a == 'G' ? 2 : 3)) % 4];
        // The percentage chance, 0 to 99, that a column carries b; at 0 the whole row shows a.
        const unsigned frequency = rng.next() % 100;
        out << "rs" << (100000 + s) << ' ' << (firstPosition + s * spacing);
        for (int h = 0; h < 2 * individuals; ++h) out << ' ' << ((rng.next() % 100) < frequency ? b : a);
        out << '\n';
    }
    return out.str();
}

std::string makeMap(int lines, int from, int step, double cmPerLine) {
    std::ostringstream out;
    out << "position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n";
    for (int i = 0; i < lines; ++i) out << (from + i * step) << " 1.0 " << (i * cmPerLine) << '\n';
    return out.str();
}

namespace {
// Pedigree of 50: founders f0..f9 (f2 affected); generation 2 (10..19) the
// children of the founder pairs (f0,f1), (f2,f3), ...; member 11 is an
// affected child of f2; generations 3 to 5 descend from 11 with healthy
// spouses from generation 2, so the disease reaches many of members 40..49.
struct Person {
    int father, mother, affection;
};
// Affection 0 means affected and 1 unaffected. Rows are filled in generation order, because the
// last loop looks up the father's code in the table.
std::vector<Person> pedigreeTable() {
    std::vector<Person> people(50, Person{-1, -1, 1});
    people[2].affection = 0;
    for (int m = 10; m < 20; ++m) {
        // Members five apart share parents: 11 and 16 both get pair 1, founders 2 and 3, but of
        // the two only 11 is affected.
        int pair = (m - 10) % 5;
        people[m] = {2 * pair, 2 * pair + 1, m == 11 ? 0 : 1};
    }
    const int spouses[] = {10, 12, 13, 14, 15, 16, 17, 18, 19};
    // Nine spouses serve ten children, so member 29 wraps round to spouse 10. The even members are
    // affected.
    for (int m = 20; m < 30; ++m) people[m] = {11, spouses[(m - 20) % 9], m % 2 == 0 ? 0 : 1};
    // The father is m - 10. Affected are 32, 34 and 38: 30 and 36 drop out as multiples of 3, and
    // the odd members have unaffected fathers.
    for (int m = 30; m < 40; ++m) people[m] = {20 + (m - 30), spouses[(m - 30 + 4) % 9], (m % 2 == 0 && m % 3 != 0) ? 0 : 1};
    for (int m = 40; m < 50; ++m) {
        // * and % group from the left, so this is 32 + (2 * (m - 40)) % 8: members 40 to 44 get
        // fathers 32, 34, 36, 38 and 32 again. Members 45 to 49 get 20, 22, 24, 26 and 28. Father
        // 36 is healthy, so 42 is too; 47 is kept healthy although its father 24 is affected.
        const int father = m < 45 ? 32 + 2 * (m - 40) % 8 : 20 + 2 * (m - 45);
        const bool fatherAffected = people[father].affection == 0;
        people[m] = {father, spouses[(m - 40) % 9], (fatherAffected && m != 47) ? 0 : 1};
    }
    return people;
}
std::string idOf(int m) { return m < 10 ? "f" + std::to_string(m) : "m" + std::to_string(m); }
}  // namespace

std::string makePedigree() {
    std::ostringstream out;
    const auto people = pedigreeTable();
    for (int m = 0; m < 50; ++m) {
        const Person& p = people[m];
        out << idOf(m) << ' ' << (p.father < 0 ? "0" : idOf(p.father)) << ' ' << (p.mother < 0 ? "0" : idOf(p.mother))
            << ' ' << (m % 2 ? 2 : 1) << ' ' << p.affection << '\n';
    }
    return out.str();
}

// count must lie in 0 to 50, since a larger one would index before the table. With 10 the lines
// run from m40 to m49.
std::string makeChildren(int count) {
    std::ostringstream out;
    const auto people = pedigreeTable();
    for (int m = 50 - count; m < 50; ++m) out << idOf(m) << "\t1\t" << people[m].affection << '\n';
    return out.str();
}

// The map repeats makePanel's default start 1000 and spacing 100, so map row i lies on SNP i, and
// ten extra rows reach past the last SNP. Change the two together.
void writeDataset(const TempDir& dir, int snps, unsigned seed) {
    const std::string panel = makePanel(snps, 170, seed);
    dir.write("pedigree.ped", makePedigree());
    dir.write("haplotype.phased", panel);
    dir.write("genetic_map.txt", makeMap(snps + 10, 1000, 100, 0.02));
    dir.write("children.ped", makeChildren(10));
    dir.write("hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased", panel);
}

namespace {

/// Repeats every column after the first two (rsID, position), renaming the
/// copies' header names with a "_r" suffix.
std::string withRelatives(const std::string& panel) {
    // "rs1 100 A G" becomes "rs1 100 A G A G". The copies are gathered apart and appended after
    // the originals, so the original columns keep their places.
    std::istringstream in(panel);
    std::ostringstream out;
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string rs, pos, column, originals, copies;
        fields >> rs >> pos;
        while (fields >> column) {
            originals += ' ' + column;
            copies += ' ' + (header ? column + "_r" : column);
        }
        out << rs << ' ' << pos << originals << copies << '\n';
        header = false;
    }
    return out.str();
}

}  // namespace

void writeRelatedDataset(const TempDir& dir, int snps, unsigned seed) {
    // Has to come first: the reference panel is read back from the directory, widened and written
    // over itself.
    writeDataset(dir, snps, seed);
    dir.write(kReferencePanelFile, withRelatives(dir.read(kReferencePanelFile)));
}

void writeStretchedGoldenData(const TempDir& dir, int factor) {
    const std::string golden = VARNOCK_SOURCE_DIR "/tests/golden/data/";
    auto readAll = [](const std::string& path) {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    std::istringstream panelIn(readAll(golden + "haplotype.phased"));
    std::string line, panel;
    std::getline(panelIn, line);
    panel = line + '\n';
    for (int snp = 0; std::getline(panelIn, line); ++snp) {
        // Keeps the text from the second space on, that space included, so a new ID and position
        // can go straight in front.
        const std::string alleles = line.substr(line.find(' ', line.find(' ') + 1));
        for (int k = 0; k < factor; ++k) {
            // With factor 10, copy 3 of SNP 2 gets index 23 and position 2000000 + 23 * 37 =
            // 2000851. The map loop below uses the same formula, so its rows fall on the SNPs.
            const int index = snp * factor + k;
            panel += "rs" + std::to_string(1000000 + index) + ' ' + std::to_string(2000000 + index * 37) + alleles + '\n';
        }
    }
    dir.write("haplotype.phased", panel);
    dir.write(kReferencePanelFile, panel);

    std::istringstream mapIn(readAll(golden + "genetic_map.txt"));
    std::getline(mapIn, line);
    std::string map = line + '\n';
    double previous = 0;
    for (int row = 0; std::getline(mapIn, line); ++row) {
        std::istringstream fields(line);
        std::string position, rate;
        double cm = 0;
        fields >> position >> rate >> cm;
        for (int k = 0; k < factor; ++k) {
            char text[96];
            // Copy k lies (k + 1) / factor of the way from the previous row's cM to this one's:
            // from 0.2 to 0.4 with factor 10, k = 4 gives 0.3. The last copy gets this row's own
            // value, and the first row starts from 0.
            std::snprintf(text, sizeof text, "%d 1.0 %.6f\n", 2000000 + (row * factor + k) * 37,
                          previous + (cm - previous) * (k + 1) / factor);
            map += text;
        }
        previous = cm;
    }
    dir.write("genetic_map.txt", map);
    for (const char* name : {"children.ped", "pedigree.ped"}) dir.write(name, readAll(golden + name));
}

// GoogleTest allows one capture per stream at a time, so this can't be called while a test
// captures either stream itself.
CommandResult runCommand(const std::vector<std::string>& args) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = runCommandLine(args);
    std::string out = ::testing::internal::GetCapturedStdout();
    return {status, std::move(out), ::testing::internal::GetCapturedStderr()};
}

// copy_file without options throws when the target exists, so the directory must not hold these
// files yet.
void copyGoldenData(const TempDir& dir) {
    const std::string golden = VARNOCK_SOURCE_DIR "/tests/golden/data";
    for (const auto& entry : std::filesystem::directory_iterator(golden)) {
        std::filesystem::copy_file(entry.path(), dir.path() + "/" + entry.path().filename().string());
    }
    // The reference panel is byte for byte haplotype.phased, so the folder
    // stores it once; a copy (not a link) lets a test rewrite one of the two.
    std::filesystem::copy_file(golden + "/haplotype.phased", dir.path() + "/" + kReferencePanelFile);
}

// Has to run after copyGoldenData: it replaces files of the same name, such as children.ped,
// whereas copyGoldenData would throw on finding them.
void copyGoldenFamily(const TempDir& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(VARNOCK_SOURCE_DIR "/tests/golden/family")) {
        std::filesystem::copy_file(entry.path(), dir.path() + "/" + entry.path().filename().string(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

namespace {

/// Runs `child` in a forked process whose exit status is its result; the
/// child writes its report into the pipe `report` and closes `parentEnds`
/// first, so that each pipe ends when the parent's end closes.
pid_t forkChild(int (*child)(const std::string&, int, int), const std::string& dir, int report, int release,
                std::initializer_list<int> parentEnds) {
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Without these closes the child would keep its own copy of the write end it waits on, and
        // its read would never see the end of the pipe. _exit then skips the exit handlers and
        // stdio buffers inherited from the parent, which could otherwise print pending output
        // twice.
        for (int fd : parentEnds) ::close(fd);
        ::_exit(child(dir, report, release));
    }
    return pid;
}

int holdLock(const std::string& dir, int report, int release) {
    // The lock lives until the function returns. The byte goes out after it is taken, so a parent
    // that has read the byte knows the lock is held.
    const ResultsLock lock(dir, "");
    char byte = 1;
    if (::write(report, &byte, 1) != 1) return 1;
    if (::read(release, &byte, 1) < 0) return 1;  // returns when the parent closes its end
    return 0;
}

// Getting the lock writes nothing, so the parent reads an empty text; a refusal sends its message.
// The unnamed parameter is there to fit forkChild.
int tryLock(const std::string& dir, int report, int) {
    try {
        const ResultsLock lock(dir, "");
    } catch (const Error& e) {
        const std::string text = e.what();
        return ::write(report, text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1;
    }
    return 0;
}

}  // namespace

// After the fork the parent closes its copies of the child's ends. With report[1] left open, the
// read would block for good if the child ended without writing. The constructor returns once the
// child has reported, so the lock is held from then on.
LockHolder::LockHolder(const std::string& dir) {
    int report[2], release[2];
    if (::pipe(report) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe failed");
    pid_ = forkChild(holdLock, dir, report[1], release[0], {report[0], release[1]});
    ::close(report[1]);
    ::close(release[0]);
    releaseFd_ = release[1];
    char byte = 0;
    const bool held = ::read(report[0], &byte, 1) == 1;
    ::close(report[0]);
    if (!held) throw std::runtime_error("the lock holder did not take the lock");
}

// Closing the write end ends the child's read, so the child returns and drops its lock. Waiting
// for it means the lock is gone when this returns. Resetting pid_ makes a second call, such as the
// destructor's, do nothing.
void LockHolder::release() {
    if (pid_ < 0) return;
    ::close(releaseFd_);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

AnalysisState patterned(int snps, const std::vector<std::pair<int, int>>& bad) {
    AnalysisState state;
    state.snpPositions.assign(snps, 0);
    state.referencePanel.push_back(Haplotype(std::string(snps, 'A')));
    GenotypeRecord record;
    record.status = 0;
    record.genotypes.assign(snps, Genotype{'A', 'A'});
    // The ranges index the genotypes unchecked, so they must lie within [0, snps). {40, 42} turns
    // SNPs 40 and 41 into CC.
    for (auto [from, to] : bad) {
        for (int i = from; i < to; ++i) record.genotypes[i] = {'C', 'C'};
    }
    state.genotypedIndividuals.push_back(record);
    state.sharedAlleleCodes.assign(snps, 0);
    state.runDelta = 10.0;
    return state;
}

AnalysisState locatedPanel(int snps) {
    AnalysisState state;
    state.chromosome = "chr7";
    for (int i = 0; i < snps; ++i) {
        state.snpPositions.push_back(1000 + 100 * i);
        state.geneticPositions.push_back(0.5 * i);
    }
    return state;
}

std::vector<std::string> hiddenFiles(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.front() == '.' && name != kResultsLockFile) names.push_back(name);
    }
    return names;
}

std::string tryLockFromAnotherProcess(const std::string& dir) {
    int report[2];
    if (::pipe(report) != 0) throw std::runtime_error("pipe failed");
    // tryLock ignores the release descriptor, hence -1.
    const pid_t pid = forkChild(tryLock, dir, report[1], -1, {report[0]});
    ::close(report[1]);
    std::string text;
    char buffer[512];
    // Reads to the end of the pipe, as a message may exceed one buffer. The end comes when the
    // child exits, because the parent has closed its own write end. Reading before waitpid keeps a
    // child with a long message from blocking on a full pipe.
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(report[0]);
    ::waitpid(pid, nullptr, 0);
    return text;
}

std::set<std::string> membersCarryingAt(const std::string& diseaseHaplotypeBed, int snp) {
    // Columns: chrom, start, end, name (<member id>:hap1 or :hap2), first_snp, end_snp, ...
    std::set<std::string> members;
    std::istringstream bed(diseaseHaplotypeBed);
    for (std::string line; std::getline(bed, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string chrom, start, end, name;
        int first = 0, last = 0;
        fields >> chrom >> start >> end >> name >> first >> last;
        // The stretch is half open: 10 to 20 covers SNP 10 but not 20. Cutting at the last colon
        // keeps IDs that contain one, and the set merges a member's two haplotypes.
        if (first <= snp && snp < last) members.insert(name.substr(0, name.rfind(':')));
    }
    return members;
}

// Replays the pen and the position from `from` on, starting with a black pen of width 1 at (0, 0).
// Pens are known by the CreatePen calls in that range; selecting one created earlier gives a
// default colour and width 0.
std::vector<DrawnLine> drawnLines(const std::vector<DrawCall>& calls, std::size_t from) {
    std::vector<DrawnLine> result;
    std::map<int, std::pair<Color, int>> pens;
    Color color = kBlack;
    int width = 1;
    int x = 0, y = 0;
    for (std::size_t i = from; i < calls.size(); ++i) {
        const DrawCall& c = calls[i];
        switch (c.op) {
            case DrawCall::Op::CreatePen: pens[c.a] = {c.color, c.b}; break;
            case DrawCall::Op::SelectPen: std::tie(color, width) = pens[c.a]; break;
            case DrawCall::Op::MoveTo: x = c.a, y = c.b; break;
            case DrawCall::Op::LineTo:
                // A line ends where the next one starts: MoveTo (1,2), LineTo (5,2), LineTo (5,9)
                // gives (1,2)-(5,2) and (5,2)-(5,9).
                result.push_back({x, y, c.a, c.b, color, width, c.target});
                x = c.a, y = c.b;
                break;
            default: break;
        }
    }
    return result;
}

std::vector<std::string> drawnTexts(const std::vector<DrawCall>& calls, std::size_t from) {
    std::vector<std::string> result;
    for (std::size_t i = from; i < calls.size(); ++i) {
        const DrawCall& c = calls[i];
        if (c.op == DrawCall::Op::TextOut) result.push_back(std::to_string(c.a) + "," + std::to_string(c.b) + ":" + c.text);
    }
    return result;
}

RealFamily tinyRealFamily() {
    RealFamily f;
    AnalysisState& s = f.state;
    s.chromosome = "7";
    for (int i = 0; i < 6; ++i) {
        s.rsIds.push_back("rs" + std::to_string(i + 1));
        s.snpPositions.push_back(1000 * (i + 1));
        s.geneticPositions.push_back(0.1 * i);
    }
    // Column 0 is the ID, so column i holds SNP i - 1. An ID that starts with 'A' gets status 0,
    // affected.
    const char* calls[][7] = {{"A1", "AA", "AG", "GG", "AA", "..", "AG"},
                              {"A2", "AA", "GG", "AA", "AG", "AA", "GG"},
                              {"U", "GG", "AG", "AG", "AA", "AA", "AA"}};
    for (const auto& row : calls) {
        GenotypeRecord r;
        r.id = row[0];
        r.status = r.id[0] == 'A' ? 0 : 1;
        for (int i = 1; i <= 6; ++i) {
            r.genotypes.push_back(row[i][0] == '.' ? kMissingGenotype : Genotype{row[i][0], row[i][1]});
        }
        s.genotypedIndividuals.push_back(std::move(r));
    }
    CommandRecord detect;
    detect.name = "detect";
    detect.run.detected = {{0, 2}};
    detect.run.detector = Detector::Shared;
    SharedRegion region;
    region.start = 3;
    region.end = 6;
    region.lod = 1.5;
    region.affectedLod = 1.5;
    // The positions of A1 and A2 in genotypedIndividuals, so the rows above must keep their order.
    region.sharers = {0, 1};
    detect.run.shared = {region};
    // The same segment stands in the run, the record and the store, so the three agree; change
    // them together.
    detect.segments = {{0, 2}};
    f.records.push_back(std::move(detect));
    s.segments = {{0, 2}};
    return f;
}

// The seed is fixed before the run, so the family comes out the same each time. The steps share
// one state, each working on what the one before left, and records keeps their order: compute,
// merge, extend, extend. SNP 12000 is the first copy of golden SNP 1200.
SimulatedFamily::SimulatedFamily() {
    writeStretchedGoldenData(dir, 10);
    RunOptions options;
    options.dataDir = options.outDir = dir.path();
    state.console = &console;
    state.random.setFixedSeed(15);
    Observer quiet;
    startUp(state, options, quiet);
    state.computeParameters.diseasePosition = 12000;
    records.push_back(compute(state, options, quiet));
    records.push_back(mergeCloseSegments(state, options, quiet));
    records.push_back(extendSegments2000(state, options, quiet));
    records.push_back(extendSegments2000(state, options, quiet));
}

// Built on the first call and kept until the process exits. That call also makes the family's
// directory the working directory, and the destructor returns to the one current before it, which
// must still exist then.
const SimulatedFamily& simulatedFamily() {
    static const SimulatedFamily family;
    return family;
}

GenomeResultSet genomeResults() {
    GenomeResultSet set;
    set.extents = {{"1", 0.0, 280.0}, {"2", 0.0, 260.0}};
    NullSet null;
    null.seed = 3;
    null.first = 0;
    null.last = 99;
    null.settings = {{"detector", "window"}, {"window", "100"}, {"tolerance", "10"}, {"models", "meiosis=map"},
                     {"pedigree", "0001"},   {"genotyped", "0002"}, {"maps", "0003"},    {"panel", "0004"}};
    null.chromosomes = {"1", "2"};
    null.extents = set.extents;
    // Genome k has longest region k + 1, so the three regions below have known p-values: 100 cM is
    // reached by none, p = 0.01; 96.5 by 97, 98 and 99, p = 0.04; 50 by fifty genomes, p = 0.51.
    for (int k = 0; k < 99; ++k) {
        const double longest = k + 1;
        null.genomes.push_back({k, {longest}, {longest, 0.0}});
    }
    set.null = null;
    set.extentsKnown = true;
    // Takes 1 cM as 1,000,000 bp and 100 SNPs: start 40 and length 96.5 give 40,000,000 to
    // 136,500,000 bp and 9650 SNPs.
    auto region = [](const char* chromosome, double start, double length) {
        GenomeRegion r;
        r.chromosome = chromosome;
        r.startCm = start;
        r.endCm = start + length;
        r.lengthCm = length;
        r.startBp = static_cast<long long>(start * 1e6);
        r.endBp = static_cast<long long>((start + length) * 1e6);
        r.snps = static_cast<int>(length * 100);
        r.stage = "extended_100";
        return r;
    };
    set.regions = {region("2", 120, 100), region("1", 40, 96.5), region("1", 200, 50)};
    return set;
}

}  // namespace varnock::test
