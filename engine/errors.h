// One description of every way a command can fail, for both front ends: the
// text a user sees and the exit status. Bad input and refused values are the
// user's to fix (status 2); a broken internal rule is ours, and says so.
#pragma once

#include <exception>
#include <functional>
#include <iosfwd>
#include <string>

namespace varnock {

class MeiosisStop;

/// Exit statuses of the command line.
enum ExitStatus : int {
    kExitSuccess = 0,
    kExitMeiosisStop = 1,  ///< inconsistent pedigree data found by meiosis
    kExitBadInput = 2,     ///< bad usage, bad input, a refused value, an output that could not be written
    kExitInternal = 3,     ///< a bug in varnock: a broken internal rule
};

struct ErrorReport {
    std::string text;  ///< "error: <what>" or "internal error ...: <what>; ... please report"
    int status = kExitBadInput;
};

/// Describes the exception `error` (anything a command may throw but
/// MeiosisStop, which is not a failure of the command but the end of the
/// process).
ErrorReport describeError(std::exception_ptr error);

/// The exit steps of a meiosis stop: its text, then "Please press any key to
/// exit...", on the console; `show` (the window's message box) sees the text
/// between the two lines. One key is read from standard input when
/// `waitForKey` (the command line: when standard input is a terminal).
/// Returns the exit status, kExitMeiosisStop.
int runMeiosisStopExit(const MeiosisStop& stop, std::ostream& console,
                       const std::function<void(const std::string&)>& show, bool waitForKey);

}  // namespace varnock
