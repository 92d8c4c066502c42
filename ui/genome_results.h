// File > Open results: the results directory of a genome-wide run (varnock
// --genome, varnock detect --genome, varnock combine-null) read back for the
// genome tab: its regions and, when the run had a whole null, the null with
// the chromosomes' extents.
#pragma once

#include <string>

#include "picture/genome_view.h"

namespace varnock {

/// Reads regions.tsv of `dir` (required; longest first, as written) and null.tsv (when present). A
/// null that is only a slice (--null-seeds) gives no p-values: the result
/// then has no null, and says why in its source line. Throws Error naming
/// the directory or InputError naming the file and line.
GenomeResultSet readGenomeResults(const std::string& dir);

}  // namespace varnock
