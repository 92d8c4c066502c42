// libFuzzer target for the command line's parsing. Each line of the fuzz input
// is one argument. It runs in an empty working directory, so a command line
// that parses stops at loading the first input file; what is tested is that
// no argument list crashes, throws past runCommandLine or returns anything
// but 0 or 2.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "fuzz/workdir.h"

namespace {

/// Swallows the usage and error texts, which would drown libFuzzer's output.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
};

NullBuffer nullBuffer;
std::string home;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    home = varnock::fuzz::enterPrivateDirectory("varnock-fuzz-cli");
    std::cout.rdbuf(&nullBuffer);
    std::cerr.rdbuf(&nullBuffer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            args.emplace_back();
        } else {
            args.back() += static_cast<char>(data[i]);
        }
    }
    if (size == 0) args.clear();
    const int status = varnock::runCommandLine(args);
    if (status != 0 && status != 2) std::abort();
    // --dir moves the process; the next input starts from the empty directory.
    if (::chdir(home.c_str()) != 0) std::abort();
    return 0;
}
