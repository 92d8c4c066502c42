/*
 * Binds the disease model's command-line options straight to the fields of a DiseaseModel, so
 * parsing fills the model in and an option left out keeps the value the field already had. The
 * model must therefore outlive the app's parse.
 */
#include "cli/model_options.h"

#include "cli/options.h"
#include "state/text_io.h"

namespace varnock {

namespace {

/// A finite number from 0 to 1 ("nan" and "inf" read as numbers to CLI11).
CLI::Validator probability() {
    return CLI::Validator(
        [](std::string& text) {
            // CLI11 takes an empty string as acceptance, so 0 and 1 pass, while 1.2 comes back as
            // the error text.
            double value = 0;
            return parseReal(text, value) && value >= 0.0 && value <= 1.0
                       ? std::string()
                       : "expected a probability from 0 to 1, got " + text;
        },
        "P");
}

}  // namespace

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

}  // namespace varnock
