// The disease model's options, one place for every command line that
// simulates or detects: --penetrance F, --phenocopy R and
// --max-missing-affected K (state/analysis_state.h: DiseaseModel).
#pragma once

#include <CLI/CLI.hpp>

#include "detection/shared_regions.h"
#include "state/analysis_state.h"

namespace varnock {

/// Adds the three options to `app`, filling `model`: F and R finite
/// probabilities (0 to 1), K a decimal integer from 0.
void addDiseaseModelOptions(CLI::App& app, DiseaseModel& model);

/// The detector's options: --detector window|shared and its error rate.
struct DetectorOptions {
    Detector detector = Detector::Window;
    bool detectorGiven = false;  ///< --detector was typed
    double errorRate = kDefaultDetectErrorRate;
    bool errorRateGiven = false;
};

/// Adds --detector and --detect-error-rate (over 0 and below 0.5) to `app`.
void addDetectorOptions(CLI::App& app, DetectorOptions& options);

/// Refuses (Error) --detect-error-rate without --detector shared, which
/// alone reads it.
void checkDetectorOptions(const DetectorOptions& options);

/// `options` with `byDefault` where --detector was not typed. The shared-region
/// detector is the default of the runs made to say where the locus is (the
/// replicate table, a real family's detect, the genome-wide scan and its
/// null); a single compute run keeps the window scan, whose files are the
/// specified ones.
DetectorOptions withDefaultDetector(DetectorOptions options, Detector byDefault);

}  // namespace varnock
