// The end of a run stopped by inconsistent pedigree data, for both front
// ends. Every other failure is described by the one table in state/errors.h.
#pragma once

#include <exception>
#include <functional>
#include <iosfwd>
#include <string>

#include "state/errors.h"

namespace varnock {

class MeiosisStop;

/// The exit steps of a meiosis stop: its text, then "Please press any key to
/// exit...", on the console; `show` (the window's message box) sees the text
/// between the two lines. One key is read from standard input when
/// `waitForKey` (the command line: when standard input is a terminal).
/// Returns the exit status, kExitMeiosisStop.
int runMeiosisStopExit(const MeiosisStop& stop, std::ostream& console,
                       const std::function<void(const std::string&)>& show, bool waitForKey);

}  // namespace varnock
