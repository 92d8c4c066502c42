/*
 * Loads a results directory into one set: the regions file must be there, the null is optional. A
 * null that can be combined supplies the chromosome extents; otherwise they are worked out from
 * the regions. Last, the chromosome of each region is looked up among the extents, and a region
 * without a match ends the load with an error.
 */
#include "ui/genome_results.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "state/errors.h"

namespace varnock {

namespace {

bool readText(const std::filesystem::path& path, std::string& text) {
    // False means the file could not be opened; text is then left as it was.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

}  // namespace

GenomeResultSet readGenomeResults(const std::string& dir) {
    const std::filesystem::path root(dir);
    GenomeResultSet set;
    set.source = root.string();
    std::string text;
    const std::filesystem::path regions = root / kRegionsFile;
    if (!readText(regions, text)) {
        throw Error(dir + ": no " + std::string(kRegionsFile) +
                    " here (expected the results directory of varnock --genome or varnock detect --genome)");
    }
    set.regions = readRegionsTable(text, regions.string());
    const std::filesystem::path null = root / kNullFile;
    if (readText(null, text)) {
        try {
            set.null = combineNull({text}, {null.string()});
            set.extents = set.null->extents;
            set.extentsKnown = !set.extents.empty();
        } catch (const InputError&) {
            // Caught ahead of Error, so that an input error in the null's text reaches the caller
            // instead of being taken for a slice.
            throw;
        } catch (const Error& e) {
            // A slice of a null: its genomes do not start at 0, so it gives
            // no p-values until combine-null has joined the slices.
            set.source += " (" + std::string(kNullFile) + " is a slice of a null, no p-values: " + e.what() + ")";
            set.null.reset();
        }
    }
    // Covers a missing null, a slice and a null that lists no extents; extentsKnown is not set to
    // true for these.
    if (set.extents.empty()) set.extents = extentsOfRegions(set.regions);
    for (const GenomeRegion& r : set.regions) {
        bool known = false;
        for (const ChromosomeExtent& e : set.extents) known = known || e.name == r.chromosome;
        if (!known) {
            throw Error(regions.string() + ": its region on chromosome " + r.chromosome + " is on no chromosome of " +
                        null.string() + " (expected the regions and the null of one run)");
        }
    }
    return set;
}

}  // namespace varnock
