// The options of the simulation's model, declared once for every parser
// that takes them (the main command and varnock detect): --meiosis,
// --interference, --breakpoints, and the genotyping's --error-rate and
// --missing-rate.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "state/analysis_state.h"

namespace varnock {

struct MeiosisOptions {
    std::string model = "map";  ///< "map" or "interval"
    int interference = 4;
    bool interferenceGiven = false;
    std::string breakpoints;  ///< the crossover table's file; empty: none
    double errorRate = 0;
    double missingRate = 0;
};

/// Adds the options to `app`; --breakpoints only when `breakpoints`.
void addMeiosisOptions(CLI::App& app, MeiosisOptions& options, bool breakpoints = true);

/// The store's settings. Throws Error for an interference with the interval
/// model, which has its own (M = 4), and for rates whose sum exceeds 1.
MeiosisSettings meiosisSettings(const MeiosisOptions& options);

}  // namespace varnock
