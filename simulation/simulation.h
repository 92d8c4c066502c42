// The inheritance simulation: parent lookup, meiosis with crossovers, and the
// generation of every non-founder member under a dominant disease model.
//
// All draws come from state.random in a fixed order, so a seeded run repeats
// exactly. The simulation writes and reads nothing: its diagnostic lines are
// handed back in SimulationNotes, and inconsistent data stops it with
// MeiosisStop; the driver that runs it prints both.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <functional>
#include <vector>

#include "state/analysis_state.h"

namespace varnock {

/// The diagnostic lines a simulation step met, in the order it met them, for
/// the driver to print (the command line writes each as one flushed line on
/// standard output). A line repeated back to back is held once with its
/// count: a parent whose two haplotypes differ in length gives one "the
/// haplotype is not so long" per SNP.
class SimulationNotes {
public:
    struct Line {
        std::string text;       ///< without its end of line
        std::size_t times = 1;  ///< printed this many times in a row
    };
    void add(std::string text);
    const std::vector<Line>& lines() const { return lines_; }
    bool empty() const { return lines_.empty(); }
    /// Every line as printed: `times` copies of each, each ending in '\n'.
    std::string printed() const;

private:
    std::vector<Line> lines_;
};

/// The member whose id equals member.fatherId (the first such, the member
/// itself included), or nullptr. Every call scans the pedigree again.
PedigreeMember* findFather(AnalysisState& state, const PedigreeMember& member);
/// The same with motherId.
PedigreeMember* findMother(AnalysisState& state, const PedigreeMember& member);
/// The line a lookup that found no `which` ("father", "mother") of `member`
/// reports: "the individual <id> has no <which> in this pedigree".
std::string missingParentLine(const PedigreeMember& member, std::string_view which);

/// Genotype i is allele i of `first` then allele i of `second` (unsorted).
/// `second` must be at least as long as `first`.
GenotypeRecord buildGenotype(const Haplotype& first, const Haplotype& second);

/// What to transmit: 0 a disease-carrying haplotype, 1 a healthy one.
enum MeiosisKind : int { kDiseased = 0, kHealthy = 1 };

/// Which parent a meiosis is of, and for whom: the role picks the map when
/// the store has sex-specific maps; child and parent (member indices) name
/// the crossovers in the log (meiosisSettings.recordCrossovers). A meiosis
/// of role Either draws on the sex-averaged map and logs nothing.
enum class ParentRole : std::uint8_t { Either, Father, Mother };
struct Transmission {
    ParentRole role = ParentRole::Either;
    std::size_t child = 0;
    std::size_t parent = 0;
};

/// The haplotype `parent` transmits: four chromatids, chiasmata drawn by
/// the crossover model of state.meiosisSettings (the interval model: from
/// recombinationProbabilities, every fifth candidate from a random offset;
/// the map model: on the parent's map), then a chromatid chosen by `kind`
/// and the parent's diseaseHaplotype. Narrows [diseasedStart, diseasedEnd]
/// when the parent carries exactly one disease haplotype. On inconsistent
/// data it throws MeiosisStop.
///
/// Builds only the chromatid it transmits, from the list of chiasmata; the
/// draws, the result, the narrowing, the crossover log and the notes are
/// those of meiosisPlain. `notes` (when given) receives the lines of a fill
/// that runs past a chromatid's end.
Haplotype meiosis(AnalysisState& state, const PedigreeMember& parent, int kind, const Transmission& to = {},
                  SimulationNotes* notes = nullptr);

/// The literal meiosis: four full chromatid copies, filled lane by lane, the
/// map model's events placed by walking the intervals. Kept as the reference
/// the fast one is tested against; meiosis falls back to it for a parent
/// whose two haplotypes differ in length. A position past the end of the
/// target chromatid is skipped with the note "the haplotype is not so long".
Haplotype meiosisPlain(AnalysisState& state, const PedigreeMember& parent, int kind, const Transmission& to = {},
                       SimulationNotes* notes = nullptr);

/// A haplotype told by the founder haplotypes it is made of, not by its
/// alleles: piece k covers SNPs [end of piece k - 1, end) and copies founder
/// haplotype `label` there. A null genome needs the alleles of its genotyped
/// members only; the rest of the family passes labels down.
struct LabelPiece {
    std::size_t end;
    int label;
};
using LabelHaplotype = std::vector<LabelPiece>;

/// Whether meiosis() takes its fast path for parents of n SNPs, the one whose
/// draws labelMeiosis repeats (the literal path draws otherwise).
bool labelMeiosisApplies(const AnalysisState& state, std::size_t n);

/// A healthy meiosis of `parent` (diseaseHaplotype -1) whose haplotypes are
/// the labels h1 and h2 over n SNPs: the same draws, in the same order, as
/// meiosis(state, parent, kHealthy, to), so the labels handed on are those
/// whose alleles meiosis would copy (when labelMeiosisApplies).
LabelHaplotype labelMeiosis(AnalysisState& state, const PedigreeMember& parent, const LabelHaplotype& h1,
                            const LabelHaplotype& h2, std::size_t n, const Transmission& to);

/// Appends the alleles of `labels` to `alleles`, `column(label)` giving a
/// founder haplotype's letters.
void materialise(const LabelHaplotype& labels, const std::function<const std::vector<char>&(int)>& column,
                 std::vector<char>& alleles);

/// Gives member its haplotype1 (from the father) and haplotype2 (from the
/// mother), its diseaseHaplotype and its genotype. A diseased member whose
/// parents cannot pass the allele gets no meiosis and the note
/// "<father> and <mother> can not bear a diseased child <id>".
/// Throws InputError when a parent is missing from the pedigree (after the
/// missing parent's note).
void generateOffspring(AnalysisState& state, PedigreeMember& member, SimulationNotes& notes);

/// As generateOffspring for a chromosome without the disease allele (every
/// member's diseaseHaplotype -1): one fairly drawn chromatid of each parent.
void generateUnlinkedOffspring(AnalysisState& state, PedigreeMember& member, SimulationNotes& notes);

/// Checks that members 10 .. last can be simulated in order:
/// both parents exist (missing ones get their note, missingParentLine) and
/// stand on earlier lines. Throws InputError naming the line.
void validatePedigreeOrder(AnalysisState& state, SimulationNotes& notes);

/// Inconsistent pedigree data found by meiosis (a parent asked for a
/// haplotype it cannot give). The run cannot go on: each front end shows
/// `text()` and ends the process with status 1 (engine/errors.h,
/// reportMeiosisStop).
class MeiosisStop : public std::exception {
public:
    explicit MeiosisStop(std::string text) : text_(std::move(text)) {}
    /// The console line, "ERROR:\t..." as meiosis words it.
    const std::string& text() const { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

}  // namespace varnock
