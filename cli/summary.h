// The machine-readable summary of one varnock process (--summary FILE): the
// seed, the panel, and per command its parameters, segments and scores, so
// that many runs can be compared.
#pragma once

#include <string>
#include <vector>

#include "state/analysis_state.h"
#include "engine/engine.h"

namespace varnock {

/// The summary as JSON.
std::string summaryJson(const AnalysisState& state, std::uint32_t seed, const std::vector<CommandRecord>& commands);

}  // namespace varnock
