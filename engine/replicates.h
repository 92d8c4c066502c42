// Many seeded replicates of a command chain in one process: the inputs are
// loaded once, and every replicate starts from them as a separate run with
// its seed would start from the files, so replicate r of a run from seed S
// gives exactly what `varnock --seed S+r COMMANDS` gives. Nothing is read
// again and, unless asked, nothing is written: the simulated genotypes go to
// detection in memory.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "detection/window_kernel.h"
#include "engine/engine.h"
#include "state/loaders.h"

namespace varnock {

/// What every replicate shares, loaded once. Not copyable: the founders'
/// panel may point into the reference panel.
struct ReplicateData {
    ReplicateData() = default;
    ReplicateData(const ReplicateData&) = delete;
    ReplicateData& operator=(const ReplicateData&) = delete;

    /// The store after the start-up loading (pedigree, marker panel, map,
    /// chromosome); every replicate starts from a copy and draws its own
    /// founders.
    AnalysisState start;
    /// haplotype.phased's individuals the founders are drawn from, and how
    /// many there are to draw from.
    PanelIndividuals founders;
    int founderPool = kPanelIndividuals;
    /// The reference panel with every column and the warnings its reading
    /// gave. Every replicate reads it in place, leaving out its founders'
    /// columns.
    std::vector<Haplotype> referencePanel;
    std::vector<std::string> referenceWarnings;
    /// children.ped's lines, the warnings of reading them and its path as
    /// messages name it.
    std::vector<ChildEntry> children;
    std::vector<std::string> childrenWarnings;
    std::string childrenName;

    /// The detection windows of `window` SNPs over the whole reference
    /// panel, built by the first replicate that asks: every replicate's
    /// panel is this one less its founders' columns, so only the records
    /// differ from one replicate to the next.
    const PreparedPanel& preparedPanel(int window) const;
    /// The reference panel's letter counts for the shared-region detector,
    /// counted by the first replicate that asks.
    const PanelLetterCounts& panelCounts() const;

private:
    mutable std::mutex preparedMutex_;
    mutable std::map<int, std::unique_ptr<PreparedPanel>> prepared_;
    mutable std::unique_ptr<PanelLetterCounts> counts_;
};

/// Has the allocator hand back pages left unused for ten seconds, instead of
/// keeping every freed page as suits one run: for a process that runs many
/// replicates, which otherwise grows with each (more so on several threads).
void handBackIdlePages();

/// The start-up loading of a run seeded with `seed` (its message, warnings
/// and errors, in order, as startUp gives them), then children.ped and the
/// reference panel. Throws InputError on bad input, as the separate run
/// would, though a fault of children.ped or the panel comes before any
/// replicate instead of after its simulation.
void loadReplicateData(ReplicateData& data, const RunOptions& options, std::uint32_t seed, Observer& observer);

/// A store as startUp leaves it in a separate run seeded with `seed`: a copy
/// of data.start with the founders drawn for `seed` (read again from
/// haplotype.phased in the rare case the panel in memory cannot serve them,
/// so its message is that of the file). Its warnings are those of the
/// start-up loading. Set state.console before running commands on it.
void prepareReplicate(AnalysisState& state, const ReplicateData& data, std::uint32_t seed,
                      const RunOptions& options);

/// A replicate's compute inputs: children.ped's lines and the reference
/// panel as loadReplicateData loaded them, read in place, and the genotypes
/// taken from the simulated members, the very letters genotype.txt holds, so
/// nothing is read again. The first detection pass's windows over the panel
/// are prepared once for every replicate.
class LoadedInputs : public RunInputs {
public:
    explicit LoadedInputs(const ReplicateData& data) : data_(data) {}
    std::vector<ChildEntry> children(std::vector<std::string>& warnings) const override;
    std::string childrenName() const override { return data_.childrenName; }
    void writeThenTakeGenotypes(AnalysisState& state, const std::function<void()>& writeFiles,
                                const std::string& written, const std::string& name) const override;
    const PreparedPanel* preparedPanel(const AnalysisState& state, int window) const override;
    const PanelLetterCounts* panelCounts() const override { return &data_.panelCounts(); }

private:
    const ReplicateData& data_;
};

/// Runs a command chain on a replicate's store, its compute commands with
/// `inputs`, and returns its records; whatever else a caller wants of the
/// store it takes here, as the store is gone afterwards. Called from several
/// threads at once, each with its own store and observer.
using ReplicateChain = std::function<std::vector<CommandRecord>(AnalysisState& state, const RunOptions& options,
                                                                const RunInputs& inputs, Observer& observer)>;

/// One replicate's outcome, handed over in replicate order.
struct ReplicateOutcome {
    int replicate = 0;  ///< 0-based
    std::uint32_t seed = 0;
    std::vector<CommandRecord> records;
    std::string console;  ///< what a separate run would print on standard output
    std::vector<std::string> warnings;  ///< what a separate run would warn of, in order
};

struct ReplicateRunOptions {
    int count = 1;
    std::uint32_t firstSeed = 0;
    /// Replicates run side by side (at least 1); each runs detection on
    /// options.detection.threads / workers threads.
    int workers = 1;
    /// When not empty, each replicate writes its usual files (and its
    /// standard output as stdout.txt) into keepDir/rep-<r>/.
    std::string keepDir;
};

/// Runs replicates 0 .. count - 1 with seeds firstSeed + r and hands each
/// outcome to `done` in replicate order, on the calling thread, as soon as
/// it and all before it have finished. The first replicate that fails stops
/// the run: the outcomes before it are handed over, then its exception is
/// thrown. `options` gives the directories and the detection threads (its
/// writeFiles is set by run.keepDir); the
/// observer hears progress ("replicates", done, count) only. `done` may
/// throw to stop the run.
void runReplicates(const ReplicateData& data, const RunOptions& options, const ReplicateRunOptions& run,
                   const ReplicateChain& chain, Observer& observer, const std::function<void(ReplicateOutcome&)>& done);

/// The replicate table (tab-separated, one row per replicate and command):
/// the header line, and the rows of one outcome, with base pairs from
/// data.start. Values a row lacks (nothing detected) are NA. A compute run
/// that ran the shared-region detector gives a second row right after its
/// own, with detector "shared" and that detector's regions.
std::string replicateTableHeader();
std::string replicateTableRows(const ReplicateOutcome& outcome, const ReplicateData& data);

}  // namespace varnock
