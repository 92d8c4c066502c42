#include "engine/errors.h"

#include <cstdio>
#include <new>
#include <ostream>
#include <stdexcept>

#include "simulation/simulation.h"
#include "state/errors.h"

namespace varnock {

namespace {

ErrorReport internal(const std::string& what) {
    return {what + " (this is a bug in varnock, not a fault of the input: please report it with the command and "
                   "input files that caused it)",
            kExitInternal};
}

}  // namespace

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

int runMeiosisStopExit(const MeiosisStop& stop, std::ostream& console,
                       const std::function<void(const std::string&)>& show, bool waitForKey) {
    console << stop.text() << std::endl;
    if (show) show(stop.text());
    console << "Please press any key to exit..." << std::endl;
    if (waitForKey) std::getchar();
    return kExitMeiosisStop;
}

}  // namespace varnock
