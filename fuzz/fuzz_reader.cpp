// libFuzzer target for one input reader, chosen at build time by
// VARNOCK_FUZZ_READER. The fuzz input becomes the reader's file in a private
// working directory and is read into a small store. A refusal (InputError or
// another Error) and the out-of-range error of the shared sequences are clean
// outcomes; any other exception escapes and is reported as a crash, and
// sanitizer reports, hangs and large allocations are caught by libFuzzer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "fuzz/workdir.h"
#include "pipeline/pipeline.h"
#include "simulation/simulation.h"
#include "state/errors.h"
#include "state/loaders.h"

namespace {

using namespace varnock;

struct Target {
    const char* name;
    const char* file;
    std::function<void(AnalysisState&)> prepare;
    std::function<void(AnalysisState&)> read;
};

const Target kTargets[] = {
    {"pedigree", kPedigreeFile, [](AnalysisState& s) { s.runPeopleCount = 12; },
     [](AnalysisState& s) {
         loadPedigree(s, kPedigreeFile);
         SimulationNotes notes;
         validatePedigreeOrder(s, notes);
     }},
    // Founders spread out so the loader also skips pairs between them.
    {"panel", kPanelHaplotypeFile,
     [](AnalysisState& s) {
         s.members.resize(kFounderCount);
         s.founderIndices = {0, 2, 3, 5, 6, 7, 8, 11, 12, 15};
     },
     [](AnalysisState& s) { loadPanelHaplotypes(s, kPanelHaplotypeFile); }},
    {"map", kGeneticMapFile, [](AnalysisState& s) { s.snpPositions = {0, 100, 200, 200, 1000, 5000}; },
     [](AnalysisState& s) { loadGeneticMap(s, kGeneticMapFile); }},
    {"children", kChildrenFile, [](AnalysisState&) {}, [](AnalysisState& s) { readChildrenFile(s); }},
    {"genotype", kGenotypeFile,
     [](AnalysisState& s) {
         s.snpPositions = {100, 200, 300};
         s.rsIds = {"rs1", "rs2", "rs3"};
         s.genotypedIndividuals.resize(2);
     },
     [](AnalysisState& s) { readGenotypeFile(s); }},
    {"reference", kReferencePanelFile,
     [](AnalysisState& s) {
         s.snpPositions = {100, 200, 300};
         s.rsIds = {"rs1", "rs2", "rs3"};
     },
     [](AnalysisState& s) { readReferencePanel(s); }},
};

const Target* target = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (const Target& t : kTargets) {
        if (std::strcmp(t.name, VARNOCK_FUZZ_READER) == 0) target = &t;
    }
    if (!target) std::abort();
    varnock::fuzz::enterPrivateDirectory("varnock-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    varnock::fuzz::writeInput(target->file, data, size);

    AnalysisState state;
    target->prepare(state);
    try {
        target->read(state);
    } catch (const Error&) {
    } catch (const std::out_of_range&) {
    }
    return 0;
}
