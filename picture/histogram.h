// The null's distribution as a histogram: how long the longest shared
// region of each null genome was, with the real region's length marked, so a
// reader sees where the real finding stands among chance ones.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace varnock {

/// A histogram of `values` (cM) in about 30 bins, each bar a count, with the
/// thresholds (cM, labelled) drawn as dashed lines and `real` (when given)
/// as a solid line in the segment colour, labelled with `realLabel`.
std::string histogramSvg(const std::vector<double>& values, std::optional<double> real, const std::string& realLabel,
                         const std::vector<std::pair<std::string, double>>& thresholds, const std::string& title);

}  // namespace varnock
