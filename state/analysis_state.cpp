#include "state/analysis_state.h"

#include <iostream>
#include <stdexcept>

namespace varnock {

Haplotype::Haplotype(std::string_view letters)
    : alleles(letters.begin(), letters.end()), origins(letters.size(), 0) {}

AnalysisState::AnalysisState()
    : founderIndices(kFounderCount, 0), founderSamples(kFounderCount), console(&std::cout) {
    // The usual pedigree's shape (its first ten lines are the founders) until
    // a pedigree file says otherwise.
    for (std::size_t j = 0; j < kFounderCount; ++j) founderMembers.push_back(j);
}

PedigreeMember& AnalysisState::memberAt(std::size_t i) {
    if (i >= members.size()) {
        throw std::out_of_range("member index " + std::to_string(i) + " is outside the pedigree of " +
                                std::to_string(members.size()) + " members");
    }
    return members[i];
}

const PedigreeMember& AnalysisState::memberAt(std::size_t i) const {
    return const_cast<AnalysisState*>(this)->memberAt(i);
}

}  // namespace varnock
