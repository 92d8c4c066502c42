/*
 * Puts the disease model and the choice of detector on a command line and settles that choice
 * after parsing. Parsing notes both the detector options' values and whether they were typed. The
 * command's default is then filled in, and only after that can the error rate be checked against
 * the detector that will run.
 */
#include "options/model_options.h"

#include "options/values.h"
#include "state/errors.h"
#include "state/numbers.h"

namespace varnock {

void addDiseaseModelOptions(CLI::App& app, DiseaseModel& model) {
    app.add_option("--penetrance", model.penetrance,
                   "probability that a carrier of the disease allele is affected (default 1); below 1, unaffected "
                   "relatives may carry it and no longer rule a region out")
        ->check(probability());
    app.add_option("--phenocopy", model.phenocopy,
                   "probability that a non-carrier is affected (default 0)")
        ->check(probability());
    decimal(app.add_option("--max-missing-affected", model.maxMissingAffected,
                           "detection accepts a region that explains all but K affected individuals (phenocopies, "
                           "errors; default 0)"))
        ->check(CLI::Range(0, 1000000));
}

void addDetectorOptions(CLI::App& app, DetectorOptions& options) {
    app.add_option_function<std::string>(
           "--detector",
           [&options](const std::string& name) {
               // CLI11 runs the check below before this callback, and both use parseDetector, so a
               // name that arrives here parses.
               if (const auto detector = parseDetector(name)) options.detector = *detector;
               options.detectorGiven = true;
           },
           "window: the window scan and its stages; shared: also the detector of the region the affected share "
           "by descent, ranked by evidence (shared_regions.bed and .tsv); under --genome the shared detector "
           "alone finds the regions and its null (their LOD and sharers in regions.tsv). Default: shared for "
           "--replicates, detect and --genome; window for a single compute run, whose files stay as specified")
        ->check(CLI::Validator(
            [](std::string& text) {
                // A CLI11 validator accepts by returning an empty string; other text is the error
                // shown to the user.
                return parseDetector(text) ? std::string() : "expected window or shared, got " + text;
            },
            "window|shared"));
    app.add_option_function<double>(
           "--detect-error-rate", [&options](double rate) {
               // Noting that the rate was typed matters even when it equals the default:
               // --detector window --detect-error-rate 0.001 is still refused by
               // checkDetectorOptions.
               options.errorRate = rate;
               options.errorRateGiven = true;
           },
           "the shared detector's rate of wrong calls (default 0.001; apart from --error-rate, which simulates them)")
        ->check(CLI::Validator(
            [](std::string& text) {
                double value = 0;
                // Both ends are excluded, so 0 and 0.5 are refused and 0.001 passes; a NaN fails
                // the comparisons too.
                return parseReal(text, value) && value > 0.0 && value < 0.5
                           ? std::string()
                           : "expected a rate above 0 and below 0.5 (a model without errors would let one wrong "
                             "call cut a region), got " + text;
            },
            "E"));
}

// Works on a copy, so the caller must use the result. A typed --detector window survives a shared
// default.
DetectorOptions withDefaultDetector(DetectorOptions options, Detector byDefault) {
    if (!options.detectorGiven) options.detector = byDefault;
    return options;
}

// Expects options already through withDefaultDetector. On a command that defaults to shared,
// --detect-error-rate 0.01 alone would otherwise be judged against the initial Window and refused.
void checkDetectorOptions(const DetectorOptions& options) {
    if (options.errorRateGiven && options.detector != Detector::Shared) {
        throw Error("--detect-error-rate is the shared detector's and goes with --detector shared");
    }
}

}  // namespace varnock
