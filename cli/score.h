// `varnock score`: base-pair precision and recall of a BED file against a
// truth BED file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pipeline/bp_score.h"

namespace varnock {

/// Runs `varnock score ARGS...` (arguments after "score"). Returns the exit
/// status: 0 success, 2 bad usage or input.
int runScore(const std::vector<std::string>& args);

/// The score in every unit the files allow: base pairs always; SNPs and
/// cM when both files are varnock's own BED files (which carry the panel's
/// SNP indices and map positions).
struct ScoreReport {
    BpScore bp;
    std::optional<UnitTotals> snps, cM;
};

/// The score as `varnock score` prints it: a TSV header line and one row, or
/// with `json` one JSON object. NA (JSON null) stands for an undefined
/// precision or recall; a unit the files lack has no columns.
std::string formatScore(const ScoreReport& score, bool json);
/// Base pairs alone, as for another tool's files.
inline std::string formatScore(const BpScore& score, bool json) {
    return formatScore(ScoreReport{score, std::nullopt, std::nullopt}, json);
}

}  // namespace varnock
