#include <algorithm>
#include <ostream>
#include <tuple>
#include <vector>

#include "state/errors.h"
#include "state/text_io.h"

#include "simulation/simulation.h"

namespace varnock {

namespace {
PedigreeMember* findById(AnalysisState& state, const std::string& id, const PedigreeMember& member,
                         const char* which) {
    // Every call scans again, on purpose: no index is kept, and a missing
    // parent is reported at every lookup.
    for (auto& candidate : state.members) {
        if (candidate.id == id) return &candidate;
    }
    *state.console << "the individual " << member.id << " has no " << which << " in this pedigree"
                   << std::endl;
    return nullptr;
}
}  // namespace

PedigreeMember* findFather(AnalysisState& state, const PedigreeMember& member) {
    return findById(state, member.fatherId, member, "father");
}

PedigreeMember* findMother(AnalysisState& state, const PedigreeMember& member) {
    return findById(state, member.motherId, member, "mother");
}

void validatePedigreeOrder(AnalysisState& state) {
    std::vector<bool> founder(state.members.size(), false);
    for (std::size_t f : state.founderMembers) {
        if (f < founder.size()) founder[f] = true;
    }
    const std::string file = state.pedigreeName.empty() ? "pedigree.ped" : state.pedigreeName;
    for (std::size_t i = 0; i < state.members.size(); ++i) {
        if (founder[i]) continue;
        const PedigreeMember& member = state.members[i];
        PedigreeMember* father = findFather(state, member);
        PedigreeMember* mother = findMother(state, member);
        const long line = static_cast<long>(i) + 1;
        for (auto [parent, role, id] : {std::tuple{father, "father", &member.fatherId},
                                        std::tuple{mother, "mother", &member.motherId}}) {
            if (!parent) {
                throw InputError(file, line,
                                 std::string(role) + " " + quoted(*id) + " of " + quoted(member.id) +
                                     " is not in the pedigree (expected the id of a founder or of an earlier line)");
            }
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
    for (std::size_t i = 0; i < n; ++i) out[i] = Genotype{a[i], b[i]};
    return record;
}

}  // namespace varnock
