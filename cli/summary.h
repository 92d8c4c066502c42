// The machine-readable summary of one varnock process (--summary FILE): the
// program, the seed, the panel, and per command its parameters, segments,
// scores and metrics with genomic coordinates, so that many runs can be
// compared.
#pragma once

#include <string>
#include <vector>

#include "state/analysis_state.h"
#include "engine/engine.h"

namespace varnock {

/// The summary as JSON; `commandLine` is the arguments after the program's
/// name.
std::string summaryJson(const AnalysisState& state, std::uint32_t seed, const std::vector<CommandRecord>& commands,
                        const std::vector<std::string>& commandLine = {});

}  // namespace varnock
