// Several families' genome-wide evidence together. Each family is scanned
// with its own null (its own pedigree and genotyped set); at every position
// of the genome the families' p-values are joined by Fisher's combination,
// X = -2 sum ln p_f, and the largest X of the genome is judged against the
// same statistic of the combined null genomes: null genome k of every family
// joined into combined null genome k. The chi-squared table would ignore the
// maximisation over the genome (and the p-values being discrete), so it is
// never used.
//
// A family's p-value at a position is that of its longest region over it
// (1 where it has none), counted among all N + 1 genomes of its scan, the
// real one and the null's alike: p(L) = #{genomes with a longest region of
// at least L} / (N + 1). For the real genome that is today's (1 + k) / (N + 1);
// for a null genome it is the same rule with the real genome standing among
// the others, so that the real and the N combined null statistics are
// exchangeable when no family is linked and the combined p-value
// (1 + #{k : X_k >= X}) / (N + 1) is exact.
#pragma once

#include <string>
#include <vector>

#include "engine/genome.h"

namespace varnock {

/// The files of a several-family run, in its --out (each family's own files
/// are in a subdirectory named after it).
inline constexpr const char* kCombinedRegionsFile = "combined_regions.tsv";
inline constexpr const char* kCombinedTrackFile = "combined_evidence.bedGraph";
inline constexpr const char* kCombinedPictureFile = "combined_evidence.svg";

/// One family as the combination reads it: its real regions and its whole
/// null, built to keep where the null genomes' regions lie (NullSet's
/// `placed`). Both are read in place.
struct FamilyScan {
    std::string name;
    const std::vector<GenomeRegion>* regions = nullptr;
    const NullSet* null = nullptr;
};

/// A stretch of the genome over which the combined statistic is one value.
struct CombinedInterval {
    std::string chromosome;
    int chromosomeIndex = 0;
    long long startBp = 0, endBp = 0;  ///< BED-like: the families' region boundaries
    double startCm = 0, endCm = 0;
    double statistic = 0;              ///< Fisher's X = -2 sum ln p_f
    int families = 0;                  ///< families with a region over it
    std::vector<double> familyP;       ///< per family (in the run's order), 1 where it has no region
    Evidence evidence;                 ///< genome-wide, against the combined null's largest X
};

/// What the combination found.
struct CombinedEvidence {
    std::vector<std::string> families;
    std::vector<std::string> chromosomes;
    long long genomes = 0;  ///< N, the null genomes every family ran
    /// Every stretch where some family has a region, the strongest first
    /// (then in genome order); touching stretches of the same values joined.
    std::vector<CombinedInterval> intervals;
    /// Each combined null genome's largest X, ascending.
    std::vector<double> nullMaxima;
    /// The X above which a stretch has p <= 0.05 genome-wide (none for fewer
    /// than 20 null genomes).
    Threshold significant;
};

/// Joins `families` (at least two, their nulls of the same genomes 0 .. N - 1
/// over the same chromosomes, each with its regions' places). Throws Error
/// naming the family whose null does not fit.
CombinedEvidence combineFamilies(const std::vector<FamilyScan>& families);

/// The largest combined statistic over the genome of one set of per-family
/// regions (each with its p-value): the kernel that judges a combined null
/// genome, exposed for its reference test.
struct PlacedP {
    int chromosome = 0;
    long long startBp = 0, endBp = 0;
    double p = 1;
};
double largestCombined(const std::vector<std::vector<PlacedP>>& families);

/// combined_regions.tsv: "# key<TAB>value" lines saying how it was made
/// (`provenance`, then the families, the null's size and the significant
/// statistic), then chrom start_bp end_bp start_cM end_cM fisher families
/// p_value p_low p_high lod_equivalent and one p_FAMILY column per family.
std::string combinedRegionsTable(const CombinedEvidence& combined,
                                 const std::vector<std::pair<std::string, std::string>>& provenance);
/// combined_evidence.bedGraph: -log10 of each stretch's genome-wide p-value.
std::string combinedBedGraph(const CombinedEvidence& combined, const std::string& provenance);

}  // namespace varnock
