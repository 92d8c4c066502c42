// The machine-readable summary of one varnock process (--summary FILE): the
// program, the seed, the panel, and per command its parameters, segments,
// scores and metrics with genomic coordinates, so that many runs can be
// compared.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "state/analysis_state.h"
#include "engine/engine.h"

namespace varnock {

/// `text` as a JSON string, quoted and escaped.
std::string jsonString(const std::string& text);

/// {"penetrance": F, "phenocopy": R, "max_missing_affected": K}.
std::string diseaseModelJson(const DiseaseModel& model);

/// How a run that is not one compute chain was made (a genome's): JSON
/// members, each starting with ",\n  ": the detector, the window as typed,
/// the tolerance (delta, percent of a window), the meiosis model with its
/// interference and call error rates, and the disease model. The
/// shared-region detector states its error rate instead of a window and a
/// tolerance (null: it has none).
std::string runSettingsJson(Detector detector, double detectErrorRate, const std::string& window, double delta,
                            const MeiosisSettings& meiosis, const DiseaseModel& model);

/// The summary as JSON; `commandLine` is the arguments after the program's
/// name.
std::string summaryJson(const AnalysisState& state, std::uint32_t seed, const std::vector<CommandRecord>& commands,
                        const std::vector<std::string>& commandLine = {});

/// The summary of a detect run on a real family, in the same layout: the
/// seed (of a calibration; null without), null for what only a simulation
/// knows (founders, founder_samples, simulated and diseased regions, their
/// lengths, precision, recall, metrics), `extra` (JSON members, each
/// starting with ",\n  ") after the command line and `tail` after the
/// commands.
std::string realFamilySummaryJson(const AnalysisState& state, std::optional<std::uint32_t> seed,
                                  const std::vector<CommandRecord>& commands,
                                  const std::vector<std::string>& commandLine, const std::string& extra,
                                  const std::string& tail);

}  // namespace varnock
