// varnock: the command line. Loads the inputs once, then runs the given
// commands in order on the same in-memory state, through the same handlers as
// the window's menu commands.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <cstdio>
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
    // A closed standard output would hand descriptor 1 to the first file
    // the run opens (a result's temporary, the lock), and what the run
    // prints would land there. It is held by a device every write to which
    // fails instead, so the run ends with the reason.
    bool stdoutClosed = false;
    if (::fcntl(STDOUT_FILENO, F_GETFD) < 0 && errno == EBADF) {
        stdoutClosed = true;
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (full >= 0 && full != STDOUT_FILENO) {
            ::dup2(full, STDOUT_FILENO);
            ::close(full);
        }
    }
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    const int status = varnock::runCommandLine(args);
    // What the run printed must have arrived: a full disk behind the
    // redirection, or a closed stream, is an error, not a success.
    std::cout.flush();
    const int error = errno;
    if (status == 0 && (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout))) {
        std::cerr << "varnock: error: cannot write standard output: "
                  << (stdoutClosed ? "it is closed" : std::strerror(error != 0 ? error : EIO)) << '\n';
        return 2;
    }
    return status;
}
