// Error types. User errors (bad input files, refused values, files that cannot
// be written) are reported and end the command; program bugs are internal
// errors that name the source line.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace varnock {

/// A user-facing error. The message says what is wrong and what was expected.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Bad input in a file: "<file>:<line>: <message>" (or "<file>: <message>"
/// when no line applies).
class InputError : public Error {
public:
    InputError(std::string file, long line, const std::string& message);
    const std::string& file() const { return file_; }
    long line() const { return line_; }

private:
    std::string file_;
    long line_;
};

/// An output file that could not be written.
class OutputError : public Error {
public:
    OutputError(const std::string& file, const std::string& reason);
};

/// A broken invariant of the program itself.
class InternalError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

[[noreturn]] void internalError(const char* file, int line, const char* what);

// ---- One table of failures for every front end ---------------------------------

/// Exit statuses of the command line (every subcommand).
enum ExitStatus : int {
    kExitSuccess = 0,
    kExitMeiosisStop = 1,  ///< inconsistent pedigree data found by meiosis
    kExitBadInput = 2,     ///< bad usage, bad input, a refused value, an output that could not be written
    kExitInternal = 3,     ///< a bug in varnock: a broken internal rule
};

/// What a user is told of a failure, and the exit status it gives.
struct ErrorReport {
    std::string text;  ///< "error: <what>" or "internal error ...: <what>; ... please report"
    int status = kExitBadInput;
};

/// Describes the exception `error`: bad input and refused values are the
/// user's to fix (status 2); anything else is a broken internal rule, ours to
/// fix, and says so (status 3). The command line, prepare, detect, score and
/// the window all describe failures through here. (The meiosis stop is not a
/// failure of a command but the end of the process: its front end handles
/// it before asking here.)
ErrorReport describeError(std::exception_ptr error);

}  // namespace varnock

#define VARNOCK_CHECK(cond)                                              \
    do {                                                                 \
        if (!(cond)) ::varnock::internalError(__FILE__, __LINE__, #cond); \
    } while (0)
