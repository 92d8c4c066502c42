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

/// What a meiosis stop shows before the process ends: its text, then
/// "Please press any key to exit...", each a flushed line on `console`;
/// `show` (the window's message box) sees the text between the two lines.
/// Reads nothing: a front end that waits for the key the last line asks for
/// reads it after this returns (the command line, when standard input is a
/// terminal; the window's OK stands for it). Returns the exit status,
/// kExitMeiosisStop.
int reportMeiosisStop(const MeiosisStop& stop, std::ostream& console,
                      const std::function<void(const std::string&)>& show);

}  // namespace varnock
