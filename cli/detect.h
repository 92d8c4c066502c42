// `varnock detect`: the compute run's detection stages on a real family's
// genotypes (a VCF/BCF), then optional follow-up commands.
#pragma once

#include <string>
#include <vector>

namespace varnock {

/// Runs `varnock detect ARGS...` (arguments after "detect"). Returns the exit
/// status: 0 success, 2 bad usage or input.
int runDetect(const std::vector<std::string>& args);

}  // namespace varnock
