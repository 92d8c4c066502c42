// The command line's parsing and dispatch, apart from main() so tests can run
// it in-process.
#pragma once

#include <string>
#include <vector>

namespace varnock {

/// Runs `varnock` with the given arguments (without the program name).
/// Returns the exit status (engine/errors.h): 0 success, 1 the meiosis stop,
/// 2 bad usage or input, 3 an internal error.
int runCommandLine(const std::vector<std::string>& args);

}  // namespace varnock
