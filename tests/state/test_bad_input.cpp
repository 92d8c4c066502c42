// What every reader does with the files real users hand it: each reader gets
// one well-formed fixture, the variants that must read exactly like it (CRLF,
// tabs, no final line feed, a byte-order mark, a very long line), the failures
// every reader shares (missing, a directory, a pipe, a NUL byte) and a table of
// its own bad cases. A refusal is an InputError "<file>:<line>: <what was
// expected>"; nothing else may escape.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <sstream>

#include "cli/commands.h"
#include "pipeline/pipeline.h"
#include "simulation/simulation.h"
#include "state/errors.h"
#include "state/loaders.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

using test::TempDir;

/// One reader under test.
struct Reader {
    // The readers open this bare name themselves, and the tests pass the same name to mkdir and
    // mkfifo, so a read works only while the TempDir that holds the file exists.
    const char* file;
    std::string good;                                 // a well-formed fixture
    // Called anew for each read, so no case sees what an earlier one loaded. It also supplies what
    // the reader expects from earlier steps, such as SNP positions or genotype records.
    std::function<AnalysisState()> store;             // the store it reads into
    // Signals a refusal by throwing InputError. A normal return means the file was accepted,
    // possibly with warnings in the store.
    std::function<void(AnalysisState&)> read;
    // Two files count as read alike when their dumps are equal, so a field left out here is not
    // compared. The fixture's dump must not be empty, or the comparison would prove nothing.
    std::function<std::string(const AnalysisState&)> dump;  // what it read
    /// The fixture with `filler` added to one line where it changes nothing.
    std::function<std::string(const std::string&, const std::string&)> lengthen;
};

/// The error message, or "" and the dump when the file was read.
struct Outcome {
    // A refusal leaves the dump empty. Both strings can be empty as well, when an accepted file
    // holds nothing, as with an empty children list, so acceptance is judged by the error alone.
    std::string error, dump;
};

// Reads whatever already stands under the reader's file name, which lets a test put a directory or
// a pipe there first. Only InputError is turned into an Outcome: another exception type leaves
// this function and fails the test, which is how the rule that nothing else may escape is
// enforced. The console is redirected into a local stream that is not compared.
Outcome readHere(const Reader& reader) {
    AnalysisState state = reader.store();
    std::ostringstream console;
    state.console = &console;
    try {
        reader.read(state);
        return {"", reader.dump(state)};
    } catch (const InputError& e) {
        return {e.what(), ""};
    }
}

// The directory is a local object, so it lasts until readHere has returned and two calls do not
// share files. A text can therefore be read twice, or compared with another, without leftovers.
Outcome readText(const Reader& reader, const std::string& text) {
    TempDir dir;
    dir.write(reader.file, text);
    return readHere(reader);
}

// Continues the search behind the inserted text, so a replacement may contain what it replaces:
// turning a line feed into CR LF ends after one pass. Matches that share a character are not both
// found: in " A A " the first match uses up the middle blank, and only the first A is changed. The
// searched text must not be empty, as it would match everywhere and the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

/// Inserts `what` at the end of line `n` (1-based).
std::string atEndOfLine(std::string text, int n, const std::string& what) {
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) at = text.find('\n', i == 0 ? 0 : at + 1);
    return text.insert(at, what);
}

std::string joinAlleles(const Haplotype& h) { return std::string(h.alleles.begin(), h.alleles.end()); }

// ---- The six readers ---------------------------------------------------------

// Ten founders (f2 affected) and two children, the second a grandchild.
const char* const kPedigree =
    "f0 0 0 1 1\nf1 0 0 2 1\nf2 0 0 1 0\nf3 0 0 2 1\nf4 0 0 1 1\n"
    "f5 0 0 2 1\nf6 0 0 1 1\nf7 0 0 2 1\nf8 0 0 1 1\nf9 0 0 2 1\n"
    "c10 f2 f3 1 0\nc11 c10 f4 2 1\n";

// Loading and the order check are run as one reader, so a refusal from either step counts as the
// pedigree's. The filler becomes a sixth field on the first founder's line, which the five-field
// layout ignores.
Reader pedigreeReader() {
    return {kPedigreeFile, kPedigree,
            [] {
                AnalysisState state;
                // Matches the twelve lines of the fixture, but the file need not have this many:
                // the table below also accepts eleven lines with the same store.
                state.runPeopleCount = 12;
                return state;
            },
            [](AnalysisState& state) {
                // The order check works on the members as the loader leaves them, not on the lines
                // of the file. That is why a child listed before its parent passes here, although
                // validatePedigreeOrder refuses a father who stands later among the members.
                loadPedigree(state, kPedigreeFile);
                SimulationNotes notes;
                validatePedigreeOrder(state, notes);  // parents exist and come first
            },
            [](const AnalysisState& state) {
                std::string out;
                for (const auto& m : state.members) {
                    out += m.id + "|" + m.fatherId + "|" + m.motherId + "|" + std::to_string(m.sex) + "|" +
                           std::to_string(m.affection) + "\n";
                }
                return out;
            },
            [](const std::string& good, const std::string& filler) { return atEndOfLine(good, 1, " " + filler); }};
}

/// A panel line: twelve individuals, individual i with alleles ACGT[i % 4]
/// and TGCA[i % 4]; founders are 0..9, so the last two pairs are never read.
std::string panelLine(const std::string& rsId, int position) {
    std::string line = rsId + " " + std::to_string(position);
    // The position shifts the second allele, so two SNPs differ: individual 0 gets A T at position
    // 100 (100 % 4 = 0) and A G at 201 (201 % 4 = 1). The cast keeps the index in range for a
    // negative position: -100 wraps to 4294967196, whose remainder by 4 is 0, where a signed
    // remainder could be negative.
    for (int i = 0; i < 12; ++i) line += std::string(" ") + "ACGT"[i % 4] + " " + "TGCA"[static_cast<unsigned>(i + position) % 4];
    return line + "\n";
}

Reader panelReader() {
    return {kPanelHaplotypeFile, "rsID pos a_A a_B\n" + panelLine("rs1", 100) + panelLine("rs2", 201),
            [] {
                AnalysisState state;
                // The alleles end up in members that exist already, so ten have to stand ready.
                // The founder indices run from 0 to 9 in order, which lets the dump find founder j
                // at members[j].
                state.members.resize(kFounderCount);
                state.founderIndices = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
                return state;
            },
            [](AnalysisState& state) { loadPanelHaplotypes(state, kPanelHaplotypeFile); },
            [](const AnalysisState& state) {
                std::string out;
                for (std::size_t i = 0; i < state.rsIds.size(); ++i) {
                    out += state.rsIds[i] + "@" + std::to_string(state.snpPositions[i]) + "\n";
                }
                // Reads just the founders, so the last two pairs of a panel line could change
                // without changing the dump.
                for (int j = 0; j < kFounderCount; ++j) {
                    out += joinAlleles(state.members[j].haplotype1) + "/" + joinAlleles(state.members[j].haplotype2) +
                           "\n";
                }
                return out;
            },
            [](const std::string& good, const std::string& filler) { return atEndOfLine(good, 2, " " + filler); }};
}

Reader mapReader() {
    return {kGeneticMapFile, "position rate cM\n100 0.5 0.1\n200 0.5 0.2\n300 0.5 0.4\n",
            [] {
                AnalysisState state;
                // The positions equal those of the fixture's map lines, so each SNP has a line of
                // its own. The last one, 300, also decides where reading stops: lines after its
                // match are not looked at.
                state.snpPositions = {100, 200, 300};
                return state;
            },
            [](AnalysisState& state) { loadGeneticMap(state, kGeneticMapFile); },
            [](const AnalysisState& state) {
                std::ostringstream out;
                // Seventeen significant digits tell any two different doubles apart, so equal
                // dumps mean equal values and not merely values that round alike.
                out.precision(17);
                for (double g : state.geneticPositions) out << g << ' ';
                for (double p : state.recombinationProbabilities) out << p << ' ';
                return out.str();
            },
            [](const std::string& good, const std::string& filler) { return atEndOfLine(good, 2, " " + filler); }};
}

Reader childrenReader() {
    // Needs nothing from earlier steps, so the store starts out empty; the reader creates the
    // records itself, one per line of the file.
    return {kChildrenFile, "c1 1 0\nc2 1 1\n", [] { return AnalysisState{}; },
            [](AnalysisState& state) { readChildrenFile(state); },
            [](const AnalysisState& state) {
                std::string out;
                for (const auto& r : state.genotypedIndividuals) out += r.id + "|" + std::to_string(r.status) + "\n";
                return out;
            },
            [](const std::string& good, const std::string& filler) { return atEndOfLine(good, 1, " " + filler); }};
}

Reader genotypeReader() {
    return {kGenotypeFile, "rsID\tsnp_position\tc1\tc2\nrs1\t100\tAG\tCC\nrs2\t200\tAT\tGG\n",
            [] {
                AnalysisState state;
                // The number of SNPs known here, two, is the number of lines the reader asks for:
                // fewer are an error and further ones are not read.
                state.rsIds = {"rs1", "rs2"};
                state.snpPositions = {100, 200};
                // The records must exist beforehand, as children.ped would have created them.
                // Their number says how many genotype columns a line must have at least, and the
                // columns are given out to them in order.
                state.genotypedIndividuals.resize(2);
                return state;
            },
            [](AnalysisState& state) { readGenotypeFile(state); },
            [](const AnalysisState& state) {
                std::string out;
                for (const auto& r : state.genotypedIndividuals) {
                    for (const auto& g : r.genotypes) out += std::string{g.first, g.second} + " ";
                    out += "\n";
                }
                return out;
            },
            // The header is read and dropped.
            [](const std::string& good, const std::string& filler) { return atEndOfLine(good, 1, "\t" + filler); }};
}

Reader referenceReader() {
    return {kReferencePanelFile, "rsID pos x_A x_B\nrs1 100 A G\nrs2 200 C T\n",
            [] {
                AnalysisState state;
                // The reader compares its rows with these positions one by one, in order. Rows
                // that all differ are refused, while a partial mismatch is only a warning.
                state.snpPositions = {100, 200};
                return state;
            },
            [](AnalysisState& state) { readReferencePanel(state); },
            [](const AnalysisState& state) {
                std::string out;
                // The name comes from the header column, so the dump also shows that each column's
                // alleles went to the right haplotype.
                for (const auto& h : state.referencePanel) out += h.name + "=" + joinAlleles(h) + "\n";
                return out;
            },
            // The header's first token is skipped.
            [](const std::string& good, const std::string& filler) { return filler + good; }};
}

// A new reader has to be added here to take part in the shared tests; its own table of cases does
// not bring it in.
std::vector<Reader> allReaders() {
    return {pedigreeReader(), panelReader(), mapReader(), childrenReader(), genotypeReader(), referenceReader()};
}

// ---- What every reader shares -------------------------------------------------

TEST(AnyReader, LayoutVariantsReadLikeTheFixture) {
    // 20 << 20 is 20971520 bytes. Built once and shared by the six readers, since only the copies
    // made by lengthen are changed.
    const std::string filler(20 << 20, 'x');  // one 20 MB token
    for (const Reader& reader : allReaders()) {
        SCOPED_TRACE(reader.file);
        const Outcome good = readText(reader, reader.good);
        ASSERT_EQ(good.error, "");
        // Stops the test when the fixture itself yields nothing, because the variants below would
        // otherwise match an empty dump.
        ASSERT_NE(good.dump, "");
        std::string noFinalLineFeed = reader.good;
        // Removes exactly one character, so each fixture has to end in a single line feed.
        noFinalLineFeed.pop_back();
        // The blanks variant is made in two steps. A blank first becomes blank, tab, blank, and
        // then each tab gets one more blank in front, which gives two blanks, a tab and a blank.
        // The tab-separated genotype fixture is changed by both steps too, as the second one turns
        // its tabs into blank and tab.
        const struct {
            const char* what;
            std::string text;
        } variants[] = {
            {"CRLF line ends", replaceAll(reader.good, "\n", "\r\n")},
            {"tabs and runs of blanks", replaceAll(replaceAll(reader.good, " ", " \t "), "\t", " \t")},
            {"no final line feed", noFinalLineFeed},
            {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + reader.good},
            {"a 20 MB line", reader.lengthen(reader.good, filler)},
        };
        for (const auto& v : variants) {
            const Outcome got = readText(reader, v.text);
            EXPECT_EQ(got.error, "") << v.what;
            EXPECT_EQ(got.dump, good.dump) << v.what;
        }
    }
}

TEST(AnyReader, UnreadableFilesAreRefusedByName) {
    // Unreadable permissions cannot be set up here: the tests may run as
    // root, who reads everything. A pipe must fail at once, not wait for a
    // writer.
    for (const Reader& reader : allReaders()) {
        const std::string file = reader.file;
        // Each entry builds its own obstacle under the reader's file name, and the missing file is
        // the entry that builds nothing. An ASSERT inside these lambdas leaves only the lambda, so
        // after a failed set-up the read below still runs and reports its own mismatch.
        const struct {
            const char* what;
            std::function<void(const TempDir&)> make;
            std::string error;
        } cases[] = {
            {"missing", [](const TempDir&) {}, file + ": cannot open: No such file or directory"},
            {"a directory", [&](const TempDir&) { ASSERT_EQ(::mkdir(reader.file, 0755), 0); },
             file + ": is a directory, expected a text file"},
            {"a pipe", [&](const TempDir&) { ASSERT_EQ(::mkfifo(reader.file, 0600), 0); },
             file + ": is not a regular file, expected a text file"},
            // The system's reason is passed on.
            {"a link to itself", [&](const TempDir&) { ASSERT_EQ(::symlink(reader.file, reader.file), 0); },
             file + ": cannot open: Too many levels of symbolic links"},
            {"a NUL byte on line 2",
             [&](const TempDir& dir) {
                 std::string text = reader.good;
                 text.insert(text.find('\n') + 2, 1, '\0');
                 dir.write(reader.file, text);
             },
             file + ":2: contains a NUL byte, expected plain text"},
        };
        for (const auto& c : cases) {
            // A fresh directory for each case, because mkdir, mkfifo and symlink fail when the
            // name is already taken.
            TempDir dir;
            c.make(dir);
            const Outcome got = readHere(reader);
            // rfind with position 0 can match only at the very start, so this tests for a prefix.
            // The table can then leave out the rest of a long message.
            EXPECT_EQ(got.error.rfind(c.error, 0), 0u) << c.what << ": " << got.error;
        }
    }
}

// ---- Each reader's own cases --------------------------------------------------

/// `error` is the expected message's start; "" means the file is accepted,
/// and then it reads like `sameAs` when that is given.
struct Case {
    const char* what;
    std::string text;
    std::string error;
    // Left empty in most entries, which then check acceptance or the error alone. Since empty
    // means no comparison, a case cannot ask to be read like an empty file.
    std::string sameAs = {};
};

// Runs a table of cases through one reader. Mismatches are recorded with EXPECT, so a failing case
// does not hide those after it, and the trace names the case.
void check(const Reader& reader, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome got = readText(reader, c.text);
        // The empty error needs a branch of its own: as a prefix it would match any message, and a
        // refused file would pass as accepted.
        if (c.error.empty()) {
            EXPECT_EQ(got.error, "");
            if (!c.sameAs.empty()) {
                EXPECT_EQ(got.dump, readText(reader, c.sameAs).dump);
            }
        } else {
            EXPECT_EQ(got.error.rfind(c.error, 0), 0u) << got.error;
        }
    }
}

// Replaces line n, counted from 1, and keeps its line feed. For "a\nb\nc\n", n = 2 and "x", begin
// is 2 and end is 3, which gives "a\nx\nc\n". Line n must exist and end in a line feed; without
// one, end is npos and the second substr throws.
std::string withLine(const std::string& text, int n, const std::string& line) {
    std::size_t begin = 0;
    for (int i = 1; i < n; ++i) begin = text.find('\n', begin) + 1;
    const std::size_t end = text.find('\n', begin);
    return text.substr(0, begin) + line + text.substr(end);
}

TEST(BadInput, Pedigree) {
    const std::string good = kPedigree;
    check(pedigreeReader(),
          {
              {"empty", "", "pedigree.ped: the pedigree has no members"},
              {"a header line is read as a person", "id father mother sex affection\n" + good,
               "pedigree.ped:1: expected an integer sex code, got 'sex'"},
              {"any number of lines", good.substr(0, good.find("c11")), ""},
              {"too few tokens", withLine(good, 11, "c10 f2 f3 1"),
               "pedigree.ped:11: found 4 fields, which fits neither layout"},
              {"too many tokens", withLine(good, 11, "c10 f2 f3 1 0 extra"), "", good},
              {"every line is a member", good + "c12 c10 f5 1 1\nnot a person\n",
               "pedigree.ped:14: found 3 fields, which fits neither layout"},
              {"non-numeric sex", withLine(good, 11, "c10 f2 f3 M 0"),
               "pedigree.ped:11: expected an integer sex code, got 'M'"},
              {"overflowing affection", withLine(good, 11, "c10 f2 f3 1 4294967296"),
               "pedigree.ped:11: affection '4294967296' is not a code of the 5-field layout (0 affected, 1 unaffected)"},
              {"two signs", withLine(good, 11, "c10 f2 f3 +-1 0"), "pedigree.ped:11: expected an integer sex code"},
              {"non-ASCII identifiers", withLine(withLine(good, 11, "J\xC3\xBCrgen f2 f3 1 0"), 12,
                                                 "c11 J\xC3\xBCrgen f4 2 1"),
               ""},
              {"duplicate identifier", withLine(good, 12, "c10 f2 f4 2 1"),
               "pedigree.ped:12: identifier 'c10' is already used on line 11"},
              {"a parent that does not exist", withLine(good, 12, "c11 c10 f44 2 1"),
               "pedigree.ped:12: 'c11' has a father in the pedigree but its mother 'f44' is not"},
              {"a parent after its child",
               withLine(withLine(good, 11, "c10 c11 f3 1 0"), 12, "c11 f2 f4 2 0"),
               ""},  // simulated parents first
              {"an affected founder beside the one of line 3", withLine(good, 6, "f5 0 0 2 0"),
               "pedigree.ped: several founders are affected: 'f2' (line 3), 'f5' (line 6)"},
          });
}

// A line needs 22 tokens: an identifier, a position and 2 x 10 alleles. The position is looked at
// before the count, which is why the short line "rs1 1e5 A A" is refused for its position and not
// for its four tokens.
TEST(BadInput, PanelHaplotypes) {
    const std::string head = "rsID pos a_A a_B\n";
    const std::string good = head + panelLine("rs1", 100) + panelLine("rs2", 201);
    // With the identifier and position this makes 2 + 19 = 21 tokens, one fewer than required.
    std::string nineteen = "rs1 100";
    for (int i = 0; i < 19; ++i) nineteen += " A";
    // The run of blanks counts as one separator, so the allele is not read as empty but is
    // missing: one T and nine pairs give 19 alleles, again 21 tokens.
    std::string emptyAllele = "rs1 100 \t T";  // blanks where the first allele belongs
    for (int i = 0; i < 9; ++i) emptyAllele += " A T";
    // In the overflow case replace(4, 3, ...) exchanges the "100" behind "rs1 " for 2147483648,
    // one more than the largest accepted position. Positions may repeat but not fall. The case
    // with an empty line has a well-formed rs3 row behind it, so equality with the fixture shows
    // that reading stopped there.
    check(panelReader(),
          {
              {"empty", "", "haplotype.phased: the file is empty, expected a header line"},
              {"header only", head, "haplotype.phased:1: no SNP lines after the header"},
              {"no header", panelLine("rs1", 100) + panelLine("rs2", 201),
               "haplotype.phased:1: the first line holds data (position '100'), expected a header line"},
              {"too few tokens", head + nineteen + "\n",
               "haplotype.phased:2: expected at least 22 tokens (identifier, position and two alleles for each of "
               "the first 10 individuals), found 21"},
              {"an empty allele is a missing token", head + emptyAllele + "\n",
               "haplotype.phased:2: expected at least 22 tokens (identifier, position and two alleles for each of "
               "the first 10 individuals), found 21"},
              {"non-numeric position", withLine(good, 2, "rs1 1e5 A A"),
               "haplotype.phased:2: expected a base-pair position, got '1e5' (an integer from 0 to 2147483647)"},
              {"overflowing position", head + panelLine("rs1", 100).replace(4, 3, "2147483648"),
               "haplotype.phased:2: expected a base-pair position, got '2147483648'"},
              {"negative position", head + panelLine("rs1", -100),
               "haplotype.phased:2: expected a base-pair position, got '-100'"},
              {"positions going backwards", head + panelLine("rs1", 100) + panelLine("rs2", 99),
               "haplotype.phased:3: position 99 lies before the previous SNP's 100, expected the SNPs in "
               "increasing position order"},
              {"equal positions", head + panelLine("rs1", 100) + panelLine("rs2", 100), ""},
              {"multi-character alleles keep their first letter",
               head + replaceAll(panelLine("rs1", 100), " A ", " AT ") + panelLine("rs2", 201), "", good},
              {"a non-ASCII allele", head + replaceAll(panelLine("rs1", 100), " A ", " \xC3\xA9 "),
               "haplotype.phased:2: expected allele letters for individual 0, got '\\xc3\\xa9'"},
              {"an empty line ends the table", good + "\n" + panelLine("rs3", 300), "", good},
          });
}

// Positions and cM values may stay equal from line to line but must not fall. Both rules are
// checked only up to the line that reaches the last SNP.
TEST(BadInput, GeneticMap) {
    const std::string head = "position rate cM\n";
    const std::string good = head + "100 0.5 0.1\n200 0.5 0.2\n300 0.5 0.4\n";
    // The same text serves an empty file and one with a header only, as in both no line reaches
    // the first SNP. It has no line number, since there is no line to point at.
    const std::string noLine = "genetic_map.txt: no map line reaches the first SNP's position 100";
    const std::string badPosition =
        "genetic_map.txt:2: expected a base-pair position, got ";
    const std::string badCm = "genetic_map.txt:2: expected a map position in cM, got ";
    check(mapReader(),
          {
              {"empty", "", noLine},
              {"header only", head, noLine},
              {"no header", "100 0.5 0.1\n200 0.5 0.2\n300 0.5 0.4\n",
               "genetic_map.txt:1: the first line holds data (position '100'), expected a header line"},
              {"too few tokens", withLine(good, 2, "100 0.1"),
               "genetic_map.txt:2: expected 3 fields (position, rate, map position in cM), found 2"},
              {"too many tokens", withLine(good, 2, "100 0.5 0.1 extra"), "", good},
              {"non-numeric position", withLine(good, 2, "1O0 0.5 0.1"), badPosition + "'1O0' (an integer from 0 to 2147483647)"},
              {"overflowing position", withLine(good, 2, "99999999999 0.5 0.1"), badPosition + "'99999999999'"},
              {"negative position", withLine(good, 2, "-100 0.5 0.1"), badPosition + "'-100'"},
              {"non-numeric cM", withLine(good, 2, "100 0.5 0,1"), badCm + "'0,1'"},
              {"overflowing cM", withLine(good, 2, "100 0.5 1e999"), badCm + "'1e999'"},
              {"infinite cM", withLine(good, 2, "100 0.5 inf"), badCm + "'inf'"},
              {"NaN cM", withLine(good, 2, "100 0.5 nan"), badCm + "'nan'"},
              {"positions going backwards", head + "100 0.5 0.1\n200 0.5 0.2\n150 0.5 0.4\n",
               "genetic_map.txt:4: the map goes backwards here (position 150, '0.4' cM after position 200), "
               "expected positions and cM values that never decrease"},
              {"cM going backwards", head + "100 0.5 0.5\n200 0.5 0.2\n300 0.5 0.6\n",
               "genetic_map.txt:3: the map goes backwards here (position 200, '0.2' cM after position 100)"},
              {"equal positions and values", head + "100 0.5 0.1\n100 0.5 0.1\n200 0.5 0.2\n300 0.5 0.4\n", ""},
              // A huge value would make the meiosis draw crossovers without end.
              {"a span beyond any chromosome", withLine(good, 4, "300 0.5 1e300"),
               "genetic_map.txt:4: the map spans 1e+300 cM over the panel by this line (from 0.1 cM at its first "
               "SNP), expected at most 10000 cM"},
              {"lines after the last SNP's match are not read", good + "50 0.5 0.0\nnot a map line\n", "", good},
          });
}

// An empty file is accepted here, unlike in the pedigree and panel readers, and simply lists
// nobody. The header line is refused only because its second field is no integer. The status
// -2147483649 is one below the smallest 32-bit integer.
TEST(BadInput, Children) {
    const std::string good = "c1 1 0\nc2 1 1\n";
    check(childrenReader(),
          {
              {"empty: nobody is listed", "", ""},
              {"a header line", "id family status\n" + good,
               "children.ped:1: expected an integer in field 2, got 'family'"},
              {"too few tokens", "c1 1 0\nc2 1\n", "children.ped:2: expected 3 fields (id, an integer, status), found 2"},
              {"too many tokens", "c1 1 0 x y\nc2 1 1 z\n", "", good},
              {"non-numeric status", "c1 1 affected\n", "children.ped:1: expected an integer status (0 affected)"},
              {"overflowing status", "c1 1 -2147483649\n", "children.ped:1: expected an integer status"},
              {"an empty line ends the list", good + "\nc3 1 0\n", "", good},
              {"non-ASCII identifier", "J\xC3\xBCrgen 1 0\n", ""},
              {"duplicate identifier", good + "c1 1 1\n",
               "children.ped:3: identifier 'c1' is already listed on line 1 (expected one line per genotyped "
               "individual)"},
          });
}

// Too few columns are an error because a record would stay without a genotype, while surplus
// columns only cause a warning. The extra line "rs3 300" has no genotypes and would be refused if
// it were read, so its acceptance shows that reading ends at the SNP count.
TEST(BadInput, GenotypeReadBack) {
    const std::string head = "rsID\tsnp_position\tc1\tc2\n";
    const std::string good = head + "rs1\t100\tAG\tCC\nrs2\t200\tAT\tGG\n";
    check(genotypeReader(),
          {
              {"empty", "", "genotype.txt: the file ends after 0 SNP lines, expected 2"},
              {"header only", head, "genotype.txt:1: the file ends after 0 SNP lines, expected 2"},
              {"children.ped names more individuals than there are columns", head + "rs1\t100\tAG\n",
               "genotype.txt:2: expected 2 genotype columns, one per line of children.ped, found 1"},
              // The records take the first columns, with a warning.
              {"children.ped names fewer individuals than there are columns",
               head + "rs1\t100\tAG\tCC\tTT\nrs2\t200\tGG\tCT\tTT\n", ""},
              {"lines past the SNP count are not read", good + "rs3\t300\n", "", good},
          });
}

TEST(BadInput, ReferencePanel) {
    const std::string head = "rsID pos x_A x_B\n";
    const std::string good = head + "rs1 100 A G\nrs2 200 C T\n";
    // A std::string, so that the literals in the table can be joined to it with +.
    const std::string file = kReferencePanelFile;
    // The two cases of differing positions mark the border between error and warning: with rows
    // 101 and 201 none of the two SNPs matches and the panel is refused, with 100 and 250 one
    // matches and it is accepted. The case of duplicate names has no rows at all, yet the expected
    // error is the one about the header, so names are checked before rows are counted.
    check(referenceReader(),
          {
              {"empty", "", file + ": the file is empty, expected a header line of haplotype names"},
              {"header only", head,
               file + ":1: the panel has 0 SNP rows, expected one per SNP of haplotype.phased (2)"},
              {"no header", "rs1 100 A G\nrs2 200 C T\n",
               file + ":1: the first line holds data (position '100'), expected a header line"},
              {"too few alleles", head + "rs1 100 A\n", file + ":2: expected 2 alleles (one per header column), found 1"},
              {"too many alleles", head + "rs1 100 A G T\n",
               file + ":2: more alleles than the header's 2 haplotype columns"},
              {"more rows than SNPs are read and not used (with a warning)", good + "rs3 300 A A\n", ""},
              {"non-numeric position", head + "rs1 p100 A G\n", file + ":2: expected a base-pair position"},
              {"negative position", head + "rs1 -100 A G\n", file + ":2: expected a base-pair position"},
              {"multi-character alleles keep their first letter", head + "rs1 100 AT GC\nrs2 200 C T\n", "", good},
              {"a non-ASCII allele", head + "rs1 100 \xC3\xA9 G\n",
               file + ":2: expected an allele letter in column 'x_A', got '\\xc3\\xa9'"},
              {"duplicate column names", "rsID pos x_A x_A\n",
               file + ":1: haplotype column 'x_A' is named twice, expected one name per column"},
              {"an empty line ends the table", good + "\nrs3 300 A A\n", "", good},
              {"positions of another chromosome or build", head + "rs1 101 A G\nrs2 201 C T\n",
               file + ": none of its 2 SNP rows has the position of its SNP in haplotype.phased (first row 101, first "
                      "SNP 100), expected the same panel: this one is of another chromosome or genome build"},
              // Read as written, with a warning (see WarningsDoNotStopTheWork).
              {"some positions differ", head + "rs1 100 A G\nrs2 250 C T\n", "", good},
          });
}

TEST(BadInput, WarningsDoNotStopTheWork) {
    // Doubts that the rules resolve one way: the file is read as written and
    // a warning says what was made of it.
    const struct {
        Reader reader;
        std::string text, warning, dump;
    } cases[] = {
        {genotypeReader(), "h\nrs1\t100\tAG\tCC\tTT\nrs2\t200\tGG\tCT\tTT\n",
         "genotype.txt has 3 genotype columns but children.ped lists 2 individuals: its lines take the first 2 "
         "columns in order, the others are not used",
         "AG GG \nCC CT \n"},
        {referenceReader(), "rsID pos x_A x_B\nrs1 100 A G\nrs2 200 C T\nrs3 300 T T\n",
         std::string(kReferencePanelFile) + " has more SNP rows than haplotype.phased has SNPs (2); the rows after "
                                            "line 3 are not used",
         ""},
        {referenceReader(), "rsID pos x_A x_B\nrs1 100 A G\nrs2 250 C T\n",
         std::string(kReferencePanelFile) + ": 1 of 2 SNPs have other positions than haplotype.phased; the "
                                            "reference panel's rows are matched to SNPs by order",
         "x_A=AC\nx_B=GT\n"},
        {mapReader(), "position rate cM\n100 0.5 0.1\n200 0.5 0.2\n",
         "genetic_map.txt: the map runs out at position 200, before 1 of the 3 SNPs (from position 300); they take "
         "its last value, so no crossover falls among them",
         ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write(c.reader.file, c.text);
        AnalysisState state = c.reader.store();
        std::ostringstream console;
        state.console = &console;
        // Called directly and not through readHere, which would drop the store and its warnings.
        // An InputError is not caught here and fails the test.
        c.reader.read(state);
        // Exactly one warning is expected, so a reader that repeats it for each row fails too.
        // ASSERT is needed because the next line reads the first element.
        ASSERT_EQ(state.warnings.size(), 1u) << c.reader.file;
        EXPECT_EQ(state.warnings[0].rfind(c.warning, 0), 0u) << state.warnings[0];
        if (!c.dump.empty()) {
            EXPECT_EQ(c.reader.dump(state), c.dump);
        }
    }
}

// Runs whole command lines inside the test process and expects them to be refused for the value of
// one option. The files named after detect do not exist in the empty directory, so its entry also
// shows that the value is checked before they are opened.
TEST(BadInput, CommandLineValuesOutsideTheirRange) {
    TempDir dir;  // no input files: a command line that parses fails at loading
    // A value that is no decimal integer and one outside the range get different messages: 1.5
    // fails the first check of --max-missing-affected and -1 the second. NaN has entries of its
    // own because it compares false with both ends of a range, so a plain comparison with the
    // limits could let it through.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--threads", "5000", "merge"}, "--threads: Value 5000 not in range 0 to 1024"},
        {{"gap-match", "--from", "0", "--to", "5", "--d", "nan"}, "--d: expected a finite number, got nan"},
        {{"gap-match", "--from", "0", "--to", "5", "--d", "-inf"}, "--d: expected a finite number, got -inf"},
        // Integers are decimal, as in the files and dialogs: no octal, hex,
        // binary or exponent, whatever CLI11 would make of them.
        {{"compute", "--position", "0x10"}, "--position: expected a decimal integer, got '0x10'"},
        {{"--seed", "0b1", "merge"}, "--seed: expected a decimal integer, got '0b1'"},
        {{"--threads", "1e3", "merge"}, "--threads: expected a decimal integer, got '1e3'"},
        {{"gap-match", "--from", "0", "--to", "12abc"}, "--to: expected a decimal integer, got '12abc'"},
        {{"compute", "--people", ""}, "--people: expected a decimal integer, got ''"},
        {{"compute", "--delta", "-0x1"}, "--delta: expected a decimal integer, got '-0x1'"},
        // detect's follow-up commands take gap-match's options with the same checks.
        {{"detect", "--vcf", "f.vcf", "--reference", "p", "--map", "m", "--pedigree", "f.ped", "gap-match", "--from",
          "0", "--to", "5", "--d", "nan"},
         "--d: expected a finite number, got nan"},
        // The disease model: probabilities, and a whole number of affected.
        {{"--penetrance", "1.5", "merge"}, "--penetrance: expected a probability from 0 to 1, got 1.5"},
        {{"--phenocopy", "nan", "merge"}, "--phenocopy: expected a probability from 0 to 1, got nan"},
        {{"--phenocopy", "-0.1", "merge"}, "--phenocopy: expected a probability from 0 to 1, got -0.1"},
        {{"--max-missing-affected", "-1", "merge"}, "--max-missing-affected: Value -1 not in range 0 to 1000000"},
        {{"--max-missing-affected", "1.5", "merge"}, "--max-missing-affected: expected a decimal integer, got '1.5'"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        const int status = runCommandLine(c.args);
        // Has to be fetched before the next round, since googletest allows only one capture of
        // stderr at a time. Taking it before the checks also keeps their output out of the
        // captured text.
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 2) << c.message;
        // The message may stand anywhere in the output, unlike in the file tests, where it must
        // come first. The status alone would not tell which option was refused.
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

}  // namespace
}  // namespace varnock
