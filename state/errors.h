// Error types. User errors (bad input files, refused values, files that cannot
// be written) are reported and end the command; program bugs are internal
// errors that name the source line.
#pragma once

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

}  // namespace varnock

#define VARNOCK_CHECK(cond)                                              \
    do {                                                                 \
        if (!(cond)) ::varnock::internalError(__FILE__, __LINE__, #cond); \
    } while (0)
