// The program's version, as CMake's project(VERSION) gives it: printed by
// --version and recorded in the run summary.
#pragma once

namespace varnock {

/// "0.1", for example.
const char* versionString();

}  // namespace varnock
