#include "engine/errors.h"

#include <cstdio>
#include <new>
#include <ostream>
#include <stdexcept>

#include "simulation/simulation.h"
#include "state/errors.h"

namespace varnock {

int runMeiosisStopExit(const MeiosisStop& stop, std::ostream& console,
                       const std::function<void(const std::string&)>& show, bool waitForKey) {
    console << stop.text() << std::endl;
    if (show) show(stop.text());
    console << "Please press any key to exit..." << std::endl;
    if (waitForKey) std::getchar();
    return kExitMeiosisStop;
}

}  // namespace varnock
