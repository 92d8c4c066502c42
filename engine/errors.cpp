/*
 * Prints a meiosis stop's closing lines, skips an empty `show`, and returns the exit status,
 * leaving it to the caller to end the process.
 */
#include "engine/errors.h"

#include <ostream>

#include "simulation/simulation.h"
#include "state/errors.h"

namespace varnock {

int reportMeiosisStop(const MeiosisStop& stop, std::ostream& console,
                      const std::function<void(const std::string&)>& show) {
    console << stop.text() << std::endl;
    if (show) show(stop.text());
    console << "Please press any key to exit..." << std::endl;
    return kExitMeiosisStop;
}

}  // namespace varnock
