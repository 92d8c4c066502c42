/*
 * Holds the text of simulation notes, finds parents by id, checks that the pedigree can be
 * simulated in line order, and pairs two haplotypes into genotypes. The order check runs the
 * parent lookups over the shared member list and reports in two ways: missing parents become
 * notes, and the first problem found then ends the check with an InputError. The lookups return
 * pointers into that list, so they hold only while it is not resized.
 */
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "state/errors.h"
#include "state/text_io.h"

#include "simulation/simulation.h"

namespace varnock {

void SimulationNotes::add(std::string text) {
    // Only the latest line is compared, so order survives: A, A, B, A is held as A twice, B once,
    // A once.
    if (!lines_.empty() && lines_.back().text == text) {
        ++lines_.back().times;
        return;
    }
    lines_.push_back({std::move(text), 1});
}

std::string SimulationNotes::printed() const {
    std::string out;
    for (const Line& line : lines_) {
        for (std::size_t k = 0; k < line.times; ++k) out += line.text + '\n';
    }
    return out;
}

namespace {
PedigreeMember* findById(AnalysisState& state, const std::string& id) {
    // Every call scans again, on purpose: no index is kept, and a missing
    // parent is reported at every lookup.
    for (auto& candidate : state.members) {
        if (candidate.id == id) return &candidate;
    }
    return nullptr;
}
}  // namespace

PedigreeMember* findFather(AnalysisState& state, const PedigreeMember& member) {
    return findById(state, member.fatherId);
}

PedigreeMember* findMother(AnalysisState& state, const PedigreeMember& member) {
    return findById(state, member.motherId);
}

std::string missingParentLine(const PedigreeMember& member, std::string_view which) {
    return "the individual " + member.id + " has no " + std::string(which) + " in this pedigree";
}

void validatePedigreeOrder(AnalysisState& state, SimulationNotes& notes) {
    std::vector<bool> founder(state.members.size(), false);
    for (std::size_t f : state.founderMembers) {
        // An index past the last member is ignored, which keeps the write inside the flags.
        if (f < founder.size()) founder[f] = true;
    }
    const std::string file = state.pedigreeName.empty() ? "pedigree.ped" : state.pedigreeName;
    for (std::size_t i = 0; i < state.members.size(); ++i) {
        if (founder[i]) continue;
        const PedigreeMember& member = state.members[i];
        PedigreeMember* father = findFather(state, member);
        if (!father) notes.add(missingParentLine(member, "father"));
        // The mother is looked up before any throw, so a child lacking both parents leaves both
        // notes even though the exception names only the father.
        PedigreeMember* mother = findMother(state, member);
        if (!mother) notes.add(missingParentLine(member, "mother"));
        const long line = static_cast<long>(i) + 1;
        for (auto [parent, role, id] : {std::tuple{father, "father", &member.fatherId},
                                        std::tuple{mother, "mother", &member.motherId}}) {
            if (!parent) {
                throw InputError(file, line,
                                 std::string(role) + " " + quoted(*id) + " of " + quoted(member.id) +
                                     " is not in the pedigree (expected the id of a founder or of an earlier line)");
            }
            // The parent points into state.members, so the subtraction gives its index. Equality
            // is refused too: a member at index 12 naming itself gives at = 12 and i = 12. With
            // duplicate ids the first match decides.
            const std::size_t at = static_cast<std::size_t>(parent - state.members.data());
            if (at >= i) {
                throw InputError(file, line,
                                 std::string(role) + " " + quoted(*id) + " of " + quoted(member.id) + " is on line " +
                                     std::to_string(at + 1) +
                                     ", not before the child (parents must be simulated before their children)");
            }
        }
    }
}

GenotypeRecord buildGenotype(const Haplotype& first, const Haplotype& second) {
    GenotypeRecord record;
    const std::size_t n = first.alleles.size();
    // With 3 alleles against 2, at(2) throws std::out_of_range and no record is returned. Extra
    // alleles in a longer second haplotype are ignored.
    if (second.alleles.size() < n) {
        // Fails with the checked access's own error where `second` ends.
        record.genotypes.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            record.genotypes.push_back(Genotype{first.alleles[i], second.alleles.at(i)});
        }
        return record;
    }
    // Interleaving two arrays: a loop the compiler can vectorise.
    record.genotypes.resize(n);
    Genotype* out = record.genotypes.data();
    const char* a = first.alleles.data();
    const char* b = second.alleles.data();
    // The unchecked reads rely on the length test above, and the writes on the resize to n.
    for (std::size_t i = 0; i < n; ++i) out[i] = Genotype{a[i], b[i]};
    return record;
}

}  // namespace varnock
