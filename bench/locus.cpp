// How well the shared-region detector localises the disease locus: loads a
// data directory once as `varnock --replicates` does, runs N compute
// replicates (seeds FIRST..FIRST+N-1) on one thread with --detector shared,
// and per replicate compares the top-ranked region with the disease SNP and
// with the detectable truth: the maximal stretch around the disease SNP on
// which every genotyped affected relative who carries the disease allele
// there carries the disease founder's haplotype by descent (from the
// simulated descent, as disease_haplotype.bed records it). Prints one row
// per replicate with --rows, and the summary line bench/locus.sh tables.
//
//   varnock-locus DATA_DIR [--replicates N] [--seed FIRST] [--position P]
//       [--error-rate E] [--missing-rate M] [--penetrance F] [--phenocopy R]
//       [--detect-error-rate E] [--max-missing-affected K] [--meiosis map|interval]
//       [--detector window|shared] [--rows]
// (--detector window times today's compute run alone; its locus columns are 0.)
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/replicates.h"
#include "engine/shared_detector.h"
#include "simulation/descent.h"

namespace {

using namespace varnock;

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/// The detectable truth of the last run on `state` around SNP `position`,
/// half-open; {0, 0} when no genotyped affected relative carries there.
/// `phenocopies` gets the ids of the affected who do not carry there.
Segment detectableTruth(const AnalysisState& state, int position, std::string& phenocopies) {
    const auto stretches = diseaseStretches(state);
    Segment truth{0, static_cast<int>(state.snpCount())};
    bool any = false;
    for (std::size_t k = 0; k < state.genotypedIndividuals.size(); ++k) {
        const GenotypeRecord& r = state.genotypedIndividuals[k];
        if (!r.statusKnown || r.status != 0) continue;
        const std::size_t member = k < state.inputMembers.size() ? state.inputMembers[k] : 0;
        const CarrierStretches& c = stretches.at(member);
        const Segment* holding = nullptr;
        for (const auto* copy : {&c.haplotype1, &c.haplotype2}) {
            for (const Segment& s : *copy) {
                if (s.start <= position && position < s.end && (!holding || s.length() > holding->length())) {
                    holding = &s;
                }
            }
        }
        if (!holding) {  // not a carrier at the locus: a phenocopy
            phenocopies += (phenocopies.empty() ? "" : ",") + r.id;
            continue;
        }
        any = true;
        truth.start = std::max(truth.start, holding->start);
        truth.end = std::min(truth.end, holding->end);
    }
    return any ? truth : Segment{0, 0};
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DATA_DIR [--replicates N] [--seed FIRST] [options, see the source]\n", argv[0]);
        return 2;
    }
    RunOptions options;
    options.dataDir = argv[1];
    options.detection.threads = 1;
    options.detector = Detector::Shared;
    options.meiosis.model = CrossoverModel::Map;
    int count = 200, position = 100000;
    std::uint32_t first = 1;
    bool rows = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&] {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return std::string(argv[++i]);
        };
        if (a == "--replicates") count = std::atoi(value().c_str());
        else if (a == "--seed") first = static_cast<std::uint32_t>(std::atoll(value().c_str()));
        else if (a == "--position") position = std::atoi(value().c_str());
        else if (a == "--error-rate") options.meiosis.errorRate = std::atof(value().c_str());
        else if (a == "--missing-rate") options.meiosis.missingRate = std::atof(value().c_str());
        else if (a == "--penetrance") options.model.penetrance = std::atof(value().c_str());
        else if (a == "--phenocopy") options.model.phenocopy = std::atof(value().c_str());
        else if (a == "--max-missing-affected") options.model.maxMissingAffected = std::atoi(value().c_str());
        else if (a == "--detect-error-rate") options.detectErrorRate = std::atof(value().c_str());
        else if (a == "--meiosis") options.meiosis.model = value() == "interval" ? CrossoverModel::Interval : CrossoverModel::Map;
        else if (a == "--detector") options.detector = value() == "window" ? Detector::Window : Detector::Shared;
        else if (a == "--rows") rows = true;
        else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    Observer none;
    ReplicateData data;
    loadReplicateData(data, options, first, none);
    options.writeFiles = false;
    const LoadedInputs inputs(data);
    std::ostringstream console;

    int inTop = 0, anyLocus = 0, withTruth = 0, detectedAny = 0;
    std::vector<double> topWidth, truthWidth, ratio, precision, cpu, sharedSeconds;
    if (rows) std::printf("seed\tlocus_in_top\ttop_start\ttop_end\ttop_cM\ttruth_start\ttruth_end\ttruth_cM\tprecision\tlod\tsharers\tcpu_ms\tleft_out\tphenocopies\n");
    for (int r = 0; r < count; ++r) {
        const double started = threadSeconds();
        AnalysisState state;
        const std::uint32_t seed = first + static_cast<std::uint32_t>(r);
        prepareReplicate(state, data, seed, options);
        state.console = &console;
        state.computeParameters.diseasePosition = position;
        const CommandRecord record = compute(state, options, inputs, none);
        const double seconds = threadSeconds() - started;
        cpu.push_back(seconds * 1000);
        if (options.detector == Detector::Shared) {
            // The detector's own CPU: the same detection again, on the run's store.
            const double again = threadSeconds();
            const auto repeat = detectSharedRegions(state, sharedModelOf(state.diseaseModel, options.detectErrorRate),
                                                    inputs.panelCounts());
            sharedSeconds.push_back((threadSeconds() - again) * 1000);
            if (repeat.size() != record.run.shared.size()) std::fprintf(stderr, "seed %u: detection differs\n", seed);
        }
        console.str("");
        const auto& g = state.geneticPositions;
        std::string phenocopies;
        const Segment truth = detectableTruth(state, position, phenocopies);
        const auto& regions = record.run.shared;
        const bool found = !regions.empty() && regions[0].start <= position && position < regions[0].end;
        inTop += found;
        detectedAny += !regions.empty();
        for (const auto& region : regions) {
            if (region.start <= position && position < region.end) {
                ++anyLocus;
                break;
            }
        }
        double prec = -1, width = 0, tw = 0;
        if (!regions.empty()) {
            const auto& top = regions[0];
            width = g[top.end - 1] - g[top.start];
            topWidth.push_back(width);
            if (truth.end > truth.start) {
                const int lo = std::max(top.start, truth.start), hi = std::min(top.end, truth.end);
                prec = hi > lo ? static_cast<double>(hi - lo) / (top.end - top.start) : 0.0;
                precision.push_back(prec);
            }
        }
        if (truth.end > truth.start) {
            ++withTruth;
            tw = g[truth.end - 1] - g[truth.start];
            truthWidth.push_back(tw);
            if (!regions.empty() && tw > 0) ratio.push_back(width / tw);
        }
        if (rows) {
            std::string leftOut;
            for (std::size_t k = 0; k < state.genotypedIndividuals.size() && !regions.empty(); ++k) {
                const auto& r = state.genotypedIndividuals[k];
                const auto& sh = regions[0].sharers;
                if (r.statusKnown && r.status == 0 && std::find(sh.begin(), sh.end(), static_cast<int>(k)) == sh.end()) {
                    leftOut += (leftOut.empty() ? "" : ",") + r.id;
                }
            }
            std::printf("%u\t%d\t%d\t%d\t%.3f\t%d\t%d\t%.3f\t%.3f\t%.1f\t%zu\t%.1f\t%s\t%s\n", seed, found ? 1 : 0,
                        regions.empty() ? -1 : regions[0].start, regions.empty() ? -1 : regions[0].end, width,
                        truth.start, truth.end, tw, prec, regions.empty() ? 0.0 : regions[0].lod,
                        regions.empty() ? 0 : regions[0].sharers.size(), seconds * 1000,
                        leftOut.empty() ? "-" : leftOut.c_str(), phenocopies.empty() ? "-" : phenocopies.c_str());
        }
    }
    double meanPrecision = 0;
    for (double p : precision) meanPrecision += p;
    if (!precision.empty()) meanPrecision /= static_cast<double>(precision.size());
    std::printf("replicates %d  locus_in_top %.3f  locus_in_any %.3f  detected %.3f  median_top_cM %.2f  "
                "median_truth_cM %.2f  median_width_ratio %.2f  mean_overlap_precision %.3f  median_precision %.3f  "
                "cpu_ms_per_replicate %.1f (of which the shared detector %.1f)\n",
                count, static_cast<double>(inTop) / count, static_cast<double>(anyLocus) / count,
                static_cast<double>(detectedAny) / count, median(topWidth), median(truthWidth), median(ratio),
                meanPrecision, median(precision), median(cpu), median(sharedSeconds));
    return 0;
}
