// --window N|XcM, read alike by compute and detect: a window of the first
// detection pass in SNPs, or in centimorgans converted once by the panel's
// mean density (engine.h: runWindows, windowFromCentimorgans).
#pragma once

#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "state/analysis_state.h"

namespace varnock {

/// Adds --window to `app`, checked for its shape (N, or a positive XcM) as it
/// is parsed.
CLI::Option* addWindowOption(CLI::App& app, std::optional<std::string>& window);

/// --window's value in SNPs: "N", or "XcM" converted by the density of the
/// panel in `state`. The range (10 to the SNP count) is the run's to check.
int parseWindow(const AnalysisState& state, const std::string& text);

}  // namespace varnock
