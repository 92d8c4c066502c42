// The disease model's options, one place for every command line that
// simulates or detects: --penetrance F, --phenocopy R and
// --max-missing-affected K (state/analysis_state.h: DiseaseModel).
#pragma once

#include <CLI/CLI.hpp>

#include "state/analysis_state.h"

namespace varnock {

/// The option names, each of which takes a value.
inline constexpr const char* kDiseaseModelOptions[] = {"--penetrance", "--phenocopy", "--max-missing-affected"};

/// Adds the three options to `app`, filling `model`: F and R finite
/// probabilities (0 to 1), K a decimal integer from 0.
void addDiseaseModelOptions(CLI::App& app, DiseaseModel& model);

}  // namespace varnock
