// The inheritance simulation: parent lookup, meiosis with crossovers, and the
// generation of every non-founder member under a dominant disease model.
//
// All draws come from state.random in a fixed order, so a seeded run repeats
// exactly. Diagnostic lines go to *state.console.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "state/analysis_state.h"

namespace varnock {

/// The member whose id equals member.fatherId (the first such, the member
/// itself included), or nullptr after writing
/// "the individual <id> has no father in this pedigree".
PedigreeMember* findFather(AnalysisState& state, const PedigreeMember& member);
/// The same with motherId and " has no mother in this pedigree".
PedigreeMember* findMother(AnalysisState& state, const PedigreeMember& member);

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
/// draws, the result, the narrowing, the crossover log and the console
/// lines are those of meiosisPlain.
Haplotype meiosis(AnalysisState& state, const PedigreeMember& parent, int kind, const Transmission& to = {});

/// The literal meiosis: four full chromatid copies, filled lane by lane, the
/// map model's events placed by walking the intervals. Kept as the reference
/// the fast one is tested against; meiosis falls back to it for a parent
/// whose two haplotypes differ in length.
Haplotype meiosisPlain(AnalysisState& state, const PedigreeMember& parent, int kind, const Transmission& to = {});

/// Gives member its haplotype1 (from the father) and haplotype2 (from the
/// mother), its diseaseHaplotype and its genotype.
/// Throws InputError when a parent is missing from the pedigree.
void generateOffspring(AnalysisState& state, PedigreeMember& member);

/// As generateOffspring for a chromosome without the disease allele (every
/// member's diseaseHaplotype -1): one fairly drawn chromatid of each parent.
void generateUnlinkedOffspring(AnalysisState& state, PedigreeMember& member);

/// Checks that members 10 .. last can be simulated in order:
/// both parents exist (missing ones get their diagnostic line) and stand on
/// earlier lines. Throws InputError naming the line.
void validatePedigreeOrder(AnalysisState& state);

/// Inconsistent pedigree data found by meiosis (a parent asked for a
/// haplotype it cannot give). The run cannot go on: each front end shows
/// `text()` and ends the process with status 1 (engine/errors.h,
/// runMeiosisStopExit).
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
