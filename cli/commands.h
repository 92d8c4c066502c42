// The command line's parsing and dispatch, apart from main() so tests can run
// it in-process.
#pragma once

#include <string>
#include <vector>

namespace varnock {

/// Runs `varnock` with the given arguments (without the program name).
/// Returns the exit status: 0 success, 2 bad usage or input. The meiosis error
/// exit ends the process with status 1 from inside.
int runCommandLine(const std::vector<std::string>& args);

}  // namespace varnock
