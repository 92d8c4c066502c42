// The calibration picture of detect --calibrate: how the simulated
// replicates of the family did, drawn from the calibration's results.
#pragma once

#include <string>
#include <vector>

#include "engine/detect_real.h"

namespace varnock {

/// Precision against recall per replicate on axes with values, and each
/// real segment's share of replicates whose disease SNP it holds.
std::string calibrationSvg(const Calibration& c, const std::vector<Segment>& real);

}  // namespace varnock
