#include "state/errors.h"

namespace varnock {

namespace {
std::string where(const std::string& file, long line) {
    return line > 0 ? file + ":" + std::to_string(line) : file;
}
}  // namespace

InputError::InputError(std::string file, long line, const std::string& message)
    : Error(where(file, line) + ": " + message), file_(std::move(file)), line_(line) {}

OutputError::OutputError(const std::string& file, const std::string& reason)
    : Error(file + ": cannot write: " + reason) {}

void internalError(const char* file, int line, const char* what) {
    throw InternalError(std::string("internal error at ") + file + ":" + std::to_string(line) +
                        ": " + what);
}

}  // namespace varnock
