// The cost of one replicate by stage: loads a data directory once as
// `varnock --replicates` does, runs K compute replicates on one thread and
// prints the mean time of each stage (founders' draw and copy of the start
// state, then the compute run's own stages).
//
//   varnock-replicate-stages DATA_DIR [K] [FIRST_SEED] [DETECTION_THREADS]
//
// With DETECTION_THREADS 2, the replicates run one after another with
// detection split over two threads: the alternative to --threads 2, which
// runs two replicates side by side.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/replicates.h"

int main(int argc, char** argv) {
    using namespace varnock;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DATA_DIR [K] [FIRST_SEED] [DETECTION_THREADS]\n", argv[0]);
        return 2;
    }
    const int count = argc > 2 ? std::atoi(argv[2]) : 20;
    const auto first = static_cast<std::uint32_t>(argc > 3 ? std::atoll(argv[3]) : 1);
    RunOptions options;
    options.dataDir = argv[1];
    options.detection.threads = argc > 4 ? std::atoi(argv[4]) : 1;
    Observer none;
    using Clock = std::chrono::steady_clock;
    auto started = Clock::now();
    ReplicateData data;
    loadReplicateData(data, options, first, none);
    const double loading = std::chrono::duration<double>(Clock::now() - started).count();
    options.writeFiles = false;
    const LoadedInputs inputs(data);

    std::vector<std::string> order = {"prepare"};
    std::map<std::string, double> seconds;
    std::ostringstream console;
    double total = 0;
    for (int r = 0; r < count; ++r) {
        started = Clock::now();
        AnalysisState state;
        prepareReplicate(state, data, first + static_cast<std::uint32_t>(r), options);
        state.console = &console;
        seconds["prepare"] += std::chrono::duration<double>(Clock::now() - started).count();
        const CommandRecord record = compute(state, options, inputs, none);
        for (const auto& stage : record.run.stages) {
            if (!seconds.count(stage.name)) order.push_back(stage.name);
            seconds[stage.name] += stage.seconds;
        }
        total += std::chrono::duration<double>(Clock::now() - started).count();
    }
    std::printf("loading once: %.0f ms\n", loading * 1000);
    std::printf("one replicate (mean of %d, detection on %d thread(s)): %.1f ms\n", count,
                options.detection.threadCount(), total / count * 1000);
    for (const auto& name : order) std::printf("  %-12s %8.1f ms\n", name.c_str(), seconds[name] / count * 1000);
    return 0;
}
