// How well a set of segments finds the disease, beyond the result files'
// score of the longest segment: overlap of all segments with the true region,
// and where the disease position lies relative to them. "Nothing detected"
// is no value (std::nullopt, null in JSON), never a 0 that would enter an
// average.
#pragma once

#include <optional>
#include <vector>

#include "state/analysis_state.h"

namespace varnock {

struct RegionMetrics {
    /// SNPs of the segments' union inside the region / SNPs of the union.
    std::optional<double> overlapPrecision;
    /// SNPs of the segments' union inside the region / SNPs of the region.
    std::optional<double> overlapRecall;
    /// Whether the disease position is a SNP of some segment.
    std::optional<bool> positionInSegment;
    /// From the position to the nearest segment: 0 inside one, else the
    /// difference to the segment's nearer end SNP, in SNP indices and in base
    /// pairs.
    std::optional<long long> distanceSnps;
    std::optional<long long> distanceBp;
};

/// The metrics of `segments` (half-open, may overlap or be unsorted) against
/// the inclusive region [regionStart, regionEnd] and the SNP index
/// `position`, on a panel with these base-pair positions (one per SNP). The
/// region and the segments are clipped to the panel. No segment in the panel:
/// every value is empty. An empty region leaves recall empty; a position
/// outside the panel leaves the position's three values empty.
RegionMetrics regionMetrics(const std::vector<Segment>& segments, int regionStart, int regionEnd, int position,
                            const std::vector<int>& snpPositions);

/// Precision (overlap / found) and recall (overlap / true region) in one
/// unit; each empty when its denominator is 0.
struct UnitScore {
    std::optional<double> precision;
    std::optional<double> recall;
};

/// The same overlap measured three ways, so that a SNP-dense stretch and a
/// sparse one weigh as SNP counts, physical length and genetic length would
/// have them weigh. A run of SNPs [first, last] covers
///   SNPs: last - first + 1;
///   bp:   [bp(first) - 1, bp(last)), as its BED line does (so these equal
///         what `varnock score` gives on the BED files);
///   cM:   [cM(first), cM(last)] (a single SNP covers no cM).
struct UnitScores {
    UnitScore snps, bp, cM;
};

/// The scores of the union of `segments` (half-open SNP indices, clipped to
/// the panel) against the inclusive region [regionStart, regionEnd]. `cM`
/// may be empty (no map): the cM scores stay empty.
UnitScores unitScores(const std::vector<Segment>& segments, int regionStart, int regionEnd,
                      const std::vector<int>& snpPositions, const std::vector<double>& cM);

/// The segment longest on the genetic map: greatest cM(last SNP) -
/// cM(first SNP), ties broken by more SNPs, then by the earlier segment.
/// Without a map (`cM` shorter than the panel a segment reaches into) the
/// length in SNPs alone decides. std::nullopt for no segment.
std::optional<Segment> topByCentimorgans(const std::vector<Segment>& segments, const std::vector<double>& cM);

/// Whether SNP `position` lies in `top` (half-open); std::nullopt when there
/// is no top region.
std::optional<bool> locusIn(const std::optional<Segment>& top, int position);

}  // namespace varnock
