#include "state/analysis_state.h"

#include <iostream>
#include <stdexcept>

namespace varnock {

Haplotype::Haplotype(std::string_view letters)
    : alleles(letters.begin(), letters.end()), origins(letters.size(), 0) {}

AnalysisState::AnalysisState() : console(&std::cout) {}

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
