// One colour per kind of thing, for every picture made for reading (the plot,
// the track view, the pedigree, the genome picture, the report), so a reader
// who has learnt a colour in one knows it in all. The kinds follow the
// chromosome view's own colours (green the true region, red what detection
// found, yellow the gap match's finds), in shades that read on white.
#pragma once

#include <cstddef>
#include <string>

namespace varnock::palette {

inline constexpr const char* kTrueRegion = "#2e7d32";     ///< the simulation's true region, the disease SNP
inline constexpr const char* kSegment = "#d32f2f";        ///< segments detection found, regions genome-wide
inline constexpr const char* kGapFind = "#f9a825";        ///< gap-match finds
inline constexpr const char* kDiseaseHaplotype = "#7b1fa2";  ///< the disease founder's haplotype, its carriers
inline constexpr const char* kMarker = "#616161";         ///< the panel's markers, axes
inline constexpr const char* kText = "#212121";
inline constexpr const char* kMutedText = "#757575";
inline constexpr const char* kTrackBackground = "#f0f0f0";
inline constexpr const char* kGrid = "#e0e0e0";
inline constexpr const char* kAffected = "#212121";      ///< a filled pedigree symbol
inline constexpr const char* kUnaffected = "#ffffff";
inline constexpr const char* kHighlight = "#0288d1";      ///< a member picked in the pedigree
/// A real family's genotype rows: homozygous for the SNP's first allele,
/// heterozygous, homozygous for another allele (a missing call is left blank).
inline constexpr const char* kHomozygousFirst = "#1565c0";
inline constexpr const char* kHeterozygous = "#bdbdbd";
inline constexpr const char* kHomozygousSecond = "#6d4c41";
/// Where the affected of a real family can share an allele.
inline constexpr const char* kCanShare = "#00838f";
/// Thresholds and other reference lines.
inline constexpr const char* kThreshold = "#455a64";

/// The colour of founder haplotype `haplotype` (0 the paternal copy, 1 the
/// maternal) of the `founder`-th founder (in founder order), apart from the
/// disease haplotype, which is kDiseaseHaplotype wherever it goes. Each
/// founder has a hue of its own (none of the kinds above), its first copy
/// dark and its second light, repeating after ten founders.
std::string founderColor(std::size_t founder, int haplotype);

}  // namespace varnock::palette
