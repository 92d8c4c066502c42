// First detection pass (window 500 over every SNP, tolerance 10, affected
// and unaffected records), plain scans against the fast kernel.
//
// The data imitate a compute run: panel haplotypes are mosaics of a few
// hundred founders with rare mutations, so stretches are genuinely shared;
// 8 affected and 2 unaffected records are pairs of panel haplotypes, the
// affected ones all carrying one panel haplotype around the disease locus;
// shared codes come from the pipeline's own function.
//
// Arguments of every benchmark: haplotypes, SNPs examined around the disease
// locus of a 116,000-SNP panel (and threads where named).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include "detection/detect.h"
#include "pipeline/pipeline.h"

namespace varnock {
namespace {

constexpr int kFounders = 300;
constexpr int kAffected = 8;
constexpr int kUnaffected = 2;
constexpr int kWindow = 500;
constexpr double kTolerance = 10;

/// splitmix64: fast and good enough to draw test data.
class Draw {
public:
    explicit Draw(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

private:
    std::uint64_t state_;
};

std::unique_ptr<AnalysisState> makeState(int haplotypes, int snps) {
    // Letters, founders and the carried stretches come from one stream for
    // every panel size, so that panels of different sizes differ only in
    // their number of haplotypes.
    Draw draw(12345);
    Draw mosaic(static_cast<std::uint64_t>(haplotypes));
    auto state = std::make_unique<AnalysisState>();
    state->snpPositions.resize(static_cast<std::size_t>(snps));

    // Two letters per SNP and a minor allele frequency between 5 and 50 %.
    constexpr char kBases[] = {'A', 'C', 'G', 'T'};
    std::vector<std::pair<char, char>> letters(static_cast<std::size_t>(snps));
    std::vector<double> frequency(static_cast<std::size_t>(snps));
    for (int i = 0; i < snps; ++i) {
        const int one = draw.below(4);
        letters[i] = {kBases[one], kBases[(one + 1 + draw.below(3)) % 4]};
        frequency[i] = 0.05 + 0.45 * draw.uniform();
    }
    auto other = [&](int i, char letter) { return letter == letters[i].first ? letters[i].second : letters[i].first; };
    std::vector<std::vector<char>> founders(kFounders, std::vector<char>(static_cast<std::size_t>(snps)));
    for (auto& founder : founders) {
        for (int i = 0; i < snps; ++i) founder[i] = draw.uniform() < frequency[i] ? letters[i].second : letters[i].first;
    }

    // Mosaics: a new founder every ~3,000 SNPs, one mutation per ~500 SNPs.
    state->referencePanel.resize(static_cast<std::size_t>(haplotypes));
    for (auto& haplotype : state->referencePanel) {
        auto& alleles = haplotype.alleles;
        alleles.resize(static_cast<std::size_t>(snps));
        for (int i = 0; i < snps;) {
            const int length = 1 + mosaic.below(6000);
            const auto& source = founders[static_cast<std::size_t>(mosaic.below(kFounders))];
            const int stop = std::min(snps, i + length);
            std::copy(source.begin() + i, source.begin() + stop, alleles.begin() + i);
            i = stop;
        }
        for (int i = mosaic.below(1000); i < snps; i += 1 + mosaic.below(1000)) alleles[i] = other(i, alleles[i]);
        haplotype.origins.assign(alleles.size(), 0);
    }

    // Every affected record carries panel haplotype 0 over a stretch of
    // 2.5-12.5 % of the SNPs on either side of the middle.
    const int locus = snps / 2;
    auto pickHaplotype = [&] {
        return state->referencePanel[static_cast<std::size_t>(mosaic.below(haplotypes))].alleles;
    };
    for (int r = 0; r < kAffected + kUnaffected; ++r) {
        GenotypeRecord record;
        record.status = r < kAffected ? 0 : 1;
        std::vector<char> one = pickHaplotype();
        const std::vector<char> two = pickHaplotype();
        if (record.status == 0) {
            const int from = std::max(0, locus - snps / 40 - draw.below(snps / 10));
            const int to = std::min(snps, locus + snps / 40 + draw.below(snps / 10));
            const auto& carrier = state->referencePanel[0].alleles;
            std::copy(carrier.begin() + from, carrier.begin() + to, one.begin() + from);
        }
        record.genotypes.resize(static_cast<std::size_t>(snps));
        for (int i = 0; i < snps; ++i) {
            char x = one[i], y = two[i];
            if (draw.uniform() < 0.001) x = other(i, x);  // genotyping error
            // In allele order, as the genotype file is.
            std::tie(x, y) = allelesInOrder(x, y);
            record.genotypes[i] = Genotype{x, y};
        }
        state->genotypedIndividuals.push_back(std::move(record));
    }
    state->sharedAlleleCodes = computeSharedAlleleCodes(state->genotypedIndividuals, static_cast<std::size_t>(snps));
    return state;
}

constexpr int kSnps = 116000;

/// The last panel built: benchmarks with the same size reuse it.
const AnalysisState& stateFor(int haplotypes) {
    static int key = -1;
    static std::unique_ptr<AnalysisState> cached;
    if (key != haplotypes) {
        cached.reset();
        cached = makeState(haplotypes, kSnps);
        key = haplotypes;
    }
    return *cached;
}

using Detector = std::vector<Segment> (*)(const AnalysisState&, int, int, int, double, DetectionForm,
                                          const DetectionOptions&);

/// The literal detection with detect's signature (it runs on one thread).
std::vector<Segment> plain(const AnalysisState& state, int first, int end, int window, double tolerance,
                           DetectionForm form, const DetectionOptions&) {
    return detectPlain(state, first, end, window, tolerance, form);
}

void runPass(benchmark::State& bench, Detector detector, int threads) {
    const AnalysisState& state = stateFor(static_cast<int>(bench.range(0)));
    // A stretch of SNPs centred on the disease locus (all of them for kSnps).
    const int snps = static_cast<int>(bench.range(1));
    const int first = (kSnps - snps) / 2;
    DetectionOptions options;
    options.threads = threads;
    std::size_t found = 0;
    for (auto _ : bench) {
        const auto segments =
            detector(state, first, first + snps, kWindow, kTolerance, DetectionForm::AffectedAndUnaffected, options);
        found = 0;
        for (const auto& segment : segments) found += static_cast<std::size_t>(segment.length());
        benchmark::DoNotOptimize(found);
    }
    bench.counters["sharedSNPs"] = static_cast<double>(found);
    bench.counters["windows/s"] =
        benchmark::Counter(static_cast<double>((snps + kWindow - 1) / kWindow), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Plain(benchmark::State& bench) { runPass(bench, &plain, 1); }
void BM_Fast(benchmark::State& bench) { runPass(bench, &detect, 1); }
void BM_FastThreads(benchmark::State& bench) { runPass(bench, &detect, static_cast<int>(bench.range(2))); }

// The plain scans grow with the square of the panel, so the larger panels are
// examined over fewer SNPs around the locus; the fast kernel runs on both for
// a like-for-like ratio.
BENCHMARK(BM_Plain)->Args({340, 116000})->Args({1000, 30000})->Args({2000, 20000})->Args({5000, 10000})
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Fast)->Args({340, 116000})->Args({1000, 30000})->Args({2000, 20000})->Args({5000, 10000})
    ->Args({1000, 116000})->Args({2000, 116000})->Args({5000, 116000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastThreads)->Args({340, 116000, 1})->Args({340, 116000, 2})->Args({5000, 116000, 1})
    ->Args({5000, 116000, 2})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace varnock

BENCHMARK_MAIN();
