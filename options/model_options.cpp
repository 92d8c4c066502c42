#include "options/model_options.h"

#include "options/values.h"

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

}  // namespace varnock
