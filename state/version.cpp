#include "state/version.h"

namespace varnock {

// Defined for this file alone, so a new version recompiles one file.
const char* versionString() { return VARNOCK_VERSION; }

}  // namespace varnock
