// One family's simulation at the bundled example's density (118,350 SNPs
// over 33.25 cM, 40 children of a 50-member pedigree: 80 meioses), under
// the map model and the interval model, beside the cost of only copying the
// alleles the children receive.
#include <benchmark/benchmark.h>


#include "simulation/crossovers.h"
#include "simulation/simulation.h"
#include "state/loaders.h"

namespace varnock {
namespace {

constexpr std::size_t kSnps = 118350;
constexpr double kMapLength = 33.25;

/// Ten founders with random haplotypes, then forty children, each of two
/// earlier members; everyone healthy, so every meiosis may transmit any
/// chromatid. The map has hotspots as real maps do.
AnalysisState family(CrossoverModel model) {
    AnalysisState state;
    Random draw;
    draw.seed(1);
    state.geneticPositions.push_back(0);
    for (std::size_t i = 1; i < kSnps; ++i) {
        state.geneticPositions.push_back(state.geneticPositions.back() + (draw.uniform() < 0.05 ? 40.0 : 1.0));
    }
    const double scale = kMapLength / state.geneticPositions.back();
    for (double& cM : state.geneticPositions) cM *= scale;
    state.recombinationProbabilities = recombinationProbabilities(state.geneticPositions);
    state.crossoverDrawLimits = Random::drawLimits(state.recombinationProbabilities);
    state.meiosisSettings.model = model;
    for (int m = 0; m < 50; ++m) {
        PedigreeMember member;
        member.id = "m" + std::to_string(m);
        member.affection = 1;
        if (m < 10) {
            for (Haplotype* h : {&member.haplotype1, &member.haplotype2}) {
                for (std::size_t i = 0; i < kSnps; ++i) h->appendAllele("ACGT"[draw.next() & 3]);
            }
        } else {
            member.fatherId = "m" + std::to_string(draw.next() % m);
            member.motherId = "m" + std::to_string(draw.next() % m);
        }
        state.members.push_back(std::move(member));
    }
    return state;
}

void simulate(benchmark::State& bench, CrossoverModel model) {
    AnalysisState state = family(model);
    SimulationNotes notes;
    state.random.seed(7);
    for (auto _ : bench) {
        for (std::size_t m = 10; m < state.members.size(); ++m) generateOffspring(state, state.members[m], notes);
        benchmark::DoNotOptimize(state.members.back().haplotype2.alleles.data());
    }
}

void BM_FamilyMapModel(benchmark::State& bench) { simulate(bench, CrossoverModel::Map); }
void BM_FamilyIntervalModel(benchmark::State& bench) { simulate(bench, CrossoverModel::Interval); }

/// The floor: each child's two haplotypes copied whole from its parents,
/// with their origin flags, and its genotype built, as a simulation without
/// any crossover would do.
void BM_FamilyCopyOnly(benchmark::State& bench) {
    AnalysisState state = family(CrossoverModel::Map);
    for (auto _ : bench) {
        for (std::size_t m = 10; m < state.members.size(); ++m) {
            PedigreeMember& child = state.members[m];
            const PedigreeMember& father = *findFather(state, child);
            const PedigreeMember& mother = *findMother(state, child);
            child.haplotype1 = father.haplotype1;
            child.haplotype2 = mother.haplotype2;
            child.genotype = buildGenotype(child.haplotype1, child.haplotype2);
        }
        benchmark::DoNotOptimize(state.members.back().haplotype2.alleles.data());
    }
}

BENCHMARK(BM_FamilyMapModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FamilyIntervalModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FamilyCopyOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnock

BENCHMARK_MAIN();
