// The shared-region detector run on a store: its records, reference panel
// and map, under the store's disease model; and the files it writes beside
// the compute run's (shared_regions.bed, shared_regions.tsv).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "detection/shared_regions.h"
#include "state/analysis_state.h"

namespace varnock {

inline constexpr const char* kSharedRegionsBedFile = "shared_regions.bed";
inline constexpr const char* kSharedRegionsTableFile = "shared_regions.tsv";

/// The detector's model for a disease model: its F and R, the detector's
/// own error rate, and the subsets K: --max-missing-affected when given,
/// else what the model asks for (SharedModel::automaticExcluded).
SharedModel sharedModelOf(const DiseaseModel& model, double detectErrorRate);

/// The regions the store's genotyped records share (affected: status 0;
/// unaffected: any other known status; unknown statuses ignored), on the
/// reference panel's frequencies (its own, or rows of a shared panel, with
/// `counts` prepared from that shared panel when given) and the
/// sex-averaged map. Reads the store only.
std::vector<SharedRegion> detectSharedRegions(const AnalysisState& state, const SharedModel& model,
                                              const PanelLetterCounts* counts = nullptr);

/// A LOD as the detector's tables write it: three decimals, never "-0.000".
std::string lodText(double value);

/// How a run's shared regions were made, as `#` lines: version, seed,
/// detector and its model, and the simulation's models.
/// A real family's run has no seed (nullopt).
std::string sharedProvenance(const AnalysisState& state, const SharedModel& model, std::optional<std::uint32_t> seed);

/// shared_regions.bed: the provenance lines, the BED header, then one line
/// per region in rank order named shared_<rank>.
void appendSharedRegionsBed(std::string& out, const AnalysisState& state, const std::vector<SharedRegion>& regions,
                            const std::string& provenance);

/// shared_regions.tsv: the provenance lines, the header line and one row per
/// region in rank order: coordinates in SNP indices (half-open), base pairs
/// (first and last SNP) and cM, the evidence and the sharers' ids.
void appendSharedRegionsTable(std::string& out, const AnalysisState& state, const std::vector<SharedRegion>& regions,
                              const std::string& provenance);

/// The detector on a real family's store (varnock detect): its regions,
/// with shared_regions.bed and .tsv written into `outDir` together.
std::vector<SharedRegion> detectAndWriteSharedRegions(const AnalysisState& state, const SharedModel& model,
                                                      const std::string& outDir);

/// The header line of shared_regions.tsv.
inline constexpr const char* kSharedRegionsHeader =
    "rank\tchrom\tfirst_snp\tend_snp\tstart_bp\tend_bp\tstart_cM\tend_cM\tlength_cM\tlod\taffected_lod\t"
    "unaffected_lod\tsearch_lod\tsharers\tsharer_ids\n";

}  // namespace varnock
