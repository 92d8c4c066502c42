/*
 * Composes each error's full message when it is thrown, and later turns a caught exception into
 * the text and exit status shown to a user. describeError sorts by type alone, so the class thrown
 * decides between status 2 and status 3.
 */
#include "state/errors.h"

#include <new>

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

namespace {

ErrorReport internal(const std::string& what) {
    return {what + " (this is a bug in varnock, not a fault of the input: please report it with the command and "
                   "input files that caused it)",
            kExitInternal};
}

}  // namespace

// `error` must hold an exception, as rethrowing a null pointer is undefined. Handlers are tried in
// order, so std::exception has to follow the narrower types.
ErrorReport describeError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const InternalError& e) {
        return internal(e.what());
    } catch (const Error& e) {
        return {std::string("error: ") + e.what(), kExitBadInput};
    } catch (const std::out_of_range& e) {
        // The store's range-checked access refuses data of the wrong shape
        // (a member or genotype the files do not have): bad input.
        return {std::string("error: ") + e.what(), kExitBadInput};
    } catch (const std::bad_alloc&) {
        return {"error: out of memory", kExitBadInput};
    } catch (const std::exception& e) {
        return internal(std::string("internal error: ") + e.what());
    } catch (...) {
        return internal("internal error: an unknown exception");
    }
}

}  // namespace varnock
