// The fitted tail against a large null: reads null.tsv tables (one, or the
// slices of one null), takes the lengths whose empirical p-value over the
// whole null is each of the given levels, and fits the tail of each
// disjoint block of `--block` null genomes, as a run with a null of that
// size would; prints each block's fitted p at those lengths and its ratio
// to the whole null's empirical p, then the median ratio and the share of
// blocks within +-30 %.
//
//   varnock-tail-check [--block 10000] [--levels 1e-3,1e-4] NULL.tsv...
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/evidence.h"
#include "engine/genome.h"

int main(int argc, char** argv) {
    using namespace varnock;
    long long block = 10000;
    std::vector<double> levels{1e-3, 1e-4};
    std::vector<std::string> texts, names;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--block" && i + 1 < argc) {
            block = std::stoll(argv[++i]);
        } else if (a == "--levels" && i + 1 < argc) {
            levels.clear();
            std::stringstream list(argv[++i]);
            for (std::string level; std::getline(list, level, ',');) levels.push_back(std::stod(level));
        } else {
            std::ifstream in(a, std::ios::binary);
            if (!in) {
                std::cerr << "varnock-tail-check: cannot open " << a << '\n';
                return 2;
            }
            std::ostringstream text;
            text << in.rdbuf();
            texts.push_back(text.str());
            names.push_back(a);
        }
    }
    if (texts.empty()) {
        std::cerr << "usage: varnock-tail-check [--block N] [--levels A,B] NULL.tsv...\n";
        return 2;
    }
    try {
        const NullSet null = combineNull(texts, names);
        const auto n = static_cast<long long>(null.genomes.size());
        std::vector<double> longest;
        for (const NullGenome& g : null.genomes) longest.push_back(g.longest());
        std::vector<double> sorted = longest;
        std::sort(sorted.begin(), sorted.end(), std::greater<>());
        std::printf("null genomes\t%lld\nblock\t%lld\n", n, block);
        std::printf("level\tlength_cM\tk_whole\tp_whole\tblock\tk_block\tp_fitted\tp_fitted_low\tp_fitted_high\tratio\n");
        for (double level : levels) {
            // The length k = level N genomes of the whole null reach.
            const auto k = std::max<long long>(1, std::llround(level * static_cast<double>(n)));
            if (k > n) continue;
            const double length = sorted[static_cast<std::size_t>(k - 1)];
            const auto reach = static_cast<long long>(
                std::count_if(longest.begin(), longest.end(), [&](double l) { return l >= length; }));
            const double whole = static_cast<double>(reach) / static_cast<double>(n);
            std::vector<double> ratios;
            long long within = 0;
            for (long long b = 0; (b + 1) * block <= n; ++b) {
                const std::vector<double> part(longest.begin() + b * block, longest.begin() + (b + 1) * block);
                TailFit fit;
                if (!fitTail(part, kTailExceedances, kTailBootstrap, kTailSeed, fit)) continue;
                const TailProbability p = tailProbability(fit, length);
                const auto kBlock = std::count_if(part.begin(), part.end(), [&](double l) { return l >= length; });
                const double ratio = p.p / whole;
                ratios.push_back(ratio);
                within += std::abs(ratio - 1) <= 0.3 ? 1 : 0;
                std::printf("%g\t%.4f\t%lld\t%.6g\t%lld\t%lld\t%.6g\t%.6g\t%.6g\t%.3f\n", level, length, reach, whole, b,
                            static_cast<long long>(kBlock), p.p, p.low, p.high, ratio);
            }
            if (ratios.empty()) continue;
            std::sort(ratios.begin(), ratios.end());
            std::printf("# level %g: median ratio %.3f over %zu blocks, %lld within +-30 %%; the whole null's own "
                        "relative error at k = %lld: %.0f %%\n",
                        level, ratios[ratios.size() / 2], ratios.size(), within, reach,
                        100 / std::sqrt(static_cast<double>(reach)));
        }
    } catch (const std::exception& e) {
        std::cerr << "varnock-tail-check: " << e.what() << '\n';
        return 2;
    }
    return 0;
}
