// `varnock prepare`: converts a phased VCF/BCF or a haps/sample pair and a
// genetic map in a common layout into varnock's input files.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace varnock {

/// How the command line hands prepare the options every subcommand shares:
/// `declare` adds them to prepare's parser, and `quiet` reads --quiet after
/// the parse (no informative lines; warnings and errors still show).
struct SharedPrepareOptions {
    std::function<void(CLI::App&)> declare;
    std::function<bool()> quiet;
};

/// Runs `varnock prepare ARGS...` (arguments after "prepare"). Returns the
/// exit status (state/errors.h): 0 success, 2 bad usage or input (the message
/// names the file and line on standard error), 3 an internal error.
int runPrepare(const std::vector<std::string>& args, const SharedPrepareOptions& shared = {});

}  // namespace varnock
