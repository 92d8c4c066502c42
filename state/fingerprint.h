// Fingerprints of input files: what a null's slices record of the inputs
// they were made from, so that slices of different inputs are never joined.
#pragma once

#include <string>
#include <vector>

namespace varnock {

/// A fingerprint of the contents of `paths`, in order, as 16 hex digits:
/// the same for byte-identical files wherever they lie (a copy of a genome
/// gives the same), different when a byte, a length or the order differs.
/// A file that does not exist counts as absent, which differs from empty.
/// Not a cryptographic hash: it tells accidents apart, not forgeries.
std::string contentFingerprint(const std::vector<std::string>& paths);

}  // namespace varnock
