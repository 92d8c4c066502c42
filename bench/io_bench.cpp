// Text input and output at full size: the start-up panel loader, the
// reference-panel reader and the two simulation writers, on a generated
// HapMap-layout panel of 116,414 SNPs x 170 individuals (80 MB), the size the
// system was designed for. Throughput is reported in bytes of file per second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "pipeline/pipeline.h"
#include "state/loaders.h"

namespace varnock {
namespace {

constexpr int kSnps = 116414;
constexpr int kIndividuals = 170;

/// A directory holding the generated panel, made once per process.
const std::string& panelDir() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/varnock-io-bench-XXXXXX";
        std::string path = ::mkdtemp(pattern);
        std::FILE* f = std::fopen((path + "/haplotype.phased").c_str(), "wb");
        std::string line = "rsID position_b36";
        for (int i = 0; i < kIndividuals; ++i) line += " NA" + std::to_string(i) + "_A NA" + std::to_string(i) + "_B";
        line += '\n';
        std::fputs(line.c_str(), f);
        unsigned state = 12345;
        for (int s = 0; s < kSnps; ++s) {
            line = "rs" + std::to_string(1000000 + s) + ' ' + std::to_string(10000 + 25 * s);
            for (int h = 0; h < 2 * kIndividuals; ++h) {
                state = state * 1103515245u + 12345u;
                line += ' ';
                line += ((state >> 16) & 1) ? 'A' : 'G';
            }
            line += '\n';
            std::fputs(line.c_str(), f);
        }
        std::fclose(f);
        std::filesystem::copy_file(path + "/haplotype.phased", path + "/" + kReferencePanelFile);
        return path;
    }();
    return dir;
}

std::int64_t panelBytes() { return static_cast<std::int64_t>(std::filesystem::file_size(panelDir() + "/haplotype.phased")); }

void BM_LoadPanelHaplotypes(benchmark::State& bench) {
    for (auto _ : bench) {
        AnalysisState state;
        state.members.resize(50);
        state.founderIndices = {3, 20, 41, 60, 77, 90, 111, 130, 150, 169};  // the whole line is needed
        loadPanelHaplotypes(state, panelDir() + "/haplotype.phased");
        benchmark::DoNotOptimize(state.snpPositions.data());
    }
    bench.SetBytesProcessed(bench.iterations() * panelBytes());
}
BENCHMARK(BM_LoadPanelHaplotypes)->Unit(benchmark::kMillisecond);

void BM_ReadReferencePanel(benchmark::State& bench) {
    AnalysisState base;
    for (int s = 0; s < kSnps; ++s) base.snpPositions.push_back(10000 + 25 * s);  // the panel's own
    if (::chdir(panelDir().c_str()) != 0) bench.SkipWithError("chdir");
    for (auto _ : bench) {
        AnalysisState state;
        state.snpPositions = base.snpPositions;
        readReferencePanel(state);
        benchmark::DoNotOptimize(state.referencePanel.data());
    }
    bench.SetBytesProcessed(bench.iterations() * panelBytes());
}
BENCHMARK(BM_ReadReferencePanel)->Unit(benchmark::kMillisecond);

/// The writers over 50 members with full haplotypes.
void BM_WriteSimulationFiles(benchmark::State& bench) {
    AnalysisState state;
    for (int s = 0; s < kSnps; ++s) {
        state.rsIds.push_back("rs" + std::to_string(1000000 + s));
        state.snpPositions.push_back(10000 + 25 * s);
    }
    for (int m = 0; m < 50; ++m) {
        PedigreeMember member;
        member.id = "m" + std::to_string(m);
        member.haplotype1 = Haplotype(std::string(kSnps, 'A'));
        member.haplotype2 = Haplotype(std::string(kSnps, 'G'));
        state.members.push_back(member);
    }
    if (::chdir(panelDir().c_str()) != 0) bench.SkipWithError("chdir");
    std::int64_t bytes = 0;
    for (auto _ : bench) {
        writeMeiosisFile(state);
        writeGenotypeFile(state);
        bytes += static_cast<std::int64_t>(std::filesystem::file_size(kMeiosisFile) +
                                           std::filesystem::file_size(kGenotypeFile));
    }
    bench.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriteSimulationFiles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnock

BENCHMARK_MAIN();
