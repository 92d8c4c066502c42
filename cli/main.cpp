// varnock: the command line. Loads the inputs once, then runs the given
// commands in order on the same in-memory state, through the same handlers as
// the window's menu commands.
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "state/text_io.h"

int main(int argc, char** argv) {
    // A file-size limit must fail the write with a message, not kill us.
    std::signal(SIGXFSZ, SIG_IGN);
    // Ctrl-C or a kill ends the run without the results' temporaries left
    // behind; the earlier results stay in place.
    varnock::removeTemporariesOnSignal();
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    return varnock::runCommandLine(args);
}
