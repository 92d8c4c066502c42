// A picture made for reading (--plot): the whole panel on a Mb axis, the true
// region, the segments of every stage of the last compute run and of the
// follow-up commands, and where each genotyped member carries the disease
// haplotype, so that a reader sees why a run found or missed the region.
// Plain SVG text built here; it is not the window's view (--svg is).
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"
#include "state/analysis_state.h"

namespace varnock {

/// Up to this many genotyped members get a track each; more are grouped,
/// affected and unaffected apart, in pedigree order, into at most this many
/// rows, each shaded by the share of its members carrying the disease
/// haplotype.
inline constexpr int kPlotMemberRows = 60;

/// The picture of the store after `records` (the commands run, in order).
/// Without a compute run among them the picture says so and shows what the
/// store holds. After a detect run on a real family's genotypes it shows
/// that run's stages and the follow-up commands, without what only a
/// simulation knows (the true region, the disease SNP, the carriers).
std::string renderPlot(const AnalysisState& state, const std::vector<CommandRecord>& records);

}  // namespace varnock
