#include <algorithm>

#include "pipeline/pipeline.h"

namespace varnock {

std::vector<std::string> explainEmptyDetection(const AnalysisState& state) {
    std::vector<std::string> reasons;
    const auto& records = state.genotypedIndividuals;
    const auto affected = std::count_if(records.begin(), records.end(), [](auto& r) { return r.status == 0; });
    if (records.empty()) {
        reasons.push_back(std::string(kChildrenFile) + " lists no individual");
    } else if (affected == 0) {
        reasons.push_back(std::string("no individual in ") + kChildrenFile + " has status 0 (affected)");
    }
    if (static_cast<long long>(records.size()) != state.runInputCount) {
        reasons.push_back(std::string(kChildrenFile) + " lists " + std::to_string(records.size()) +
                          " individuals but " + std::to_string(state.runInputCount) +
                          " input individuals were simulated; genotype columns are matched to its lines by position");
    }
    if (state.referencePanel.empty()) reasons.push_back("the reference panel has no haplotypes left after removing the founders");
    const auto conflicts = std::count(state.sharedAlleleCodes.begin(), state.sharedAlleleCodes.end(), -1);
    if (state.snpCount() > 0 && conflicts * 1000 > static_cast<long long>(state.snpCount())) {
        reasons.push_back(std::to_string(conflicts) + " SNPs have affected individuals homozygous for different alleles (" +
                          "every window containing one is rejected): check the affection codes in " + kChildrenFile +
                          " and that its lines follow the genotype columns");
    }
    reasons.push_back("the tolerance delta " + std::to_string(state.runDelta).substr(0, std::to_string(state.runDelta).find('.') + 2) +
                      "% may be too strict for this panel; a larger --delta accepts more mismatches per window");
    return reasons;
}

}  // namespace varnock
