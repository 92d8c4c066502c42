// The window's genome tab and the report's genome section: the results of a
// genome-wide run (its regions and, when it ran one, its null) drawn for
// reading. Every chromosome is a bar to scale in cM; each region is marked
// on its chromosome in a shade of the segment colour that says how strong
// its genome-wide evidence is; the 5 % and 1 % thresholds, which are
// lengths, are drawn as bars of that length on the same scale, so a region
// longer than a threshold bar is significant at its level. The view can
// also show one chromosome across the whole width, centred on a region,
// with an axis in cM.
//
// genome.svg, the run's own picture, stays as the run writes it; this one
// is drawn for a viewport.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/genome.h"

namespace varnock {

/// A genome-wide run's results as the view reads them.
struct GenomeResultSet {
    std::string source;  ///< where they were read from (shown in the title)
    std::vector<ChromosomeExtent> extents;
    std::vector<GenomeRegion> regions;  ///< longest first
    std::optional<NullSet> null;
    /// True when the chromosomes' extents came from the null's table; false
    /// when only the regions were known (each bar then ends at its last region).
    bool extentsKnown = false;

    bool hasNull() const { return null && !null->genomes.empty(); }
};

/// How strong a region's evidence is: the colour band it is drawn in.
enum class EvidenceBand { Strong, Suggestive, Weak, Unknown };
/// p <= 0.01, p <= 0.05, above, or no null to tell.
EvidenceBand evidenceBand(const GenomeRegion& region, const NullSet* null);
/// The band's colour (shades of the segment colour, pale for weak evidence).
const char* evidenceColor(EvidenceBand band);

/// What the view shows: the whole genome, or one chromosome over
/// [fromCm, toCm]; `picked` (an index into the regions) is outlined.
struct GenomeViewport {
    int width = 1100;
    int chromosome = -1;  ///< index into the extents; -1: the whole genome
    double fromCm = 0, toCm = 0;
    int picked = -1;
};

/// The viewport that shows region `index` centred on its chromosome, with
/// room on each side (four times its length, at least 10 cM, within the
/// chromosome).
GenomeViewport focusOn(const GenomeResultSet& set, int index, int width);

/// The picture over `viewport`, as one SVG document `viewport.width` wide.
std::string genomeViewSvg(const GenomeResultSet& set, const GenomeViewport& viewport);

/// Extents for regions alone (no null table): each chromosome with a
/// region, from 0 to its last region's end, in the regions' genome order.
std::vector<ChromosomeExtent> extentsOfRegions(const std::vector<GenomeRegion>& regions);

}  // namespace varnock
