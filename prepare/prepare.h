// `varnock prepare`: converts a phased VCF/BCF or a haps/sample pair and a
// genetic map in a common layout into varnock's input files.
#pragma once

#include <string>
#include <vector>

namespace varnock {

/// Runs `varnock prepare ARGS...` (arguments after "prepare"). Returns the
/// exit status: 0 success, 2 bad usage or input (the message names the file
/// and line on standard error).
int runPrepare(const std::vector<std::string>& args);

}  // namespace varnock
