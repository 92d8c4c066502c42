#include <ostream>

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

GenotypeRecord buildGenotype(const Haplotype& first, const Haplotype& second) {
    GenotypeRecord record;
    const std::size_t n = first.alleles.size();
    record.genotypes.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        record.genotypes.push_back(Genotype{first.alleles[i], second.alleles.at(i)});
    }
    return record;
}

}  // namespace varnock
