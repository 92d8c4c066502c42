// The machine-readable summary of one varnock process (--summary FILE): the
// seed, the panel, and per command its parameters, segments and scores, so
// that many runs can be compared.
#pragma once

#include <string>
#include <vector>

#include "state/analysis_state.h"
#include "ui/view.h"

namespace varnock {

/// What one command left behind.
struct CommandRecord {
    std::string name;
    RunRecord run;                  ///< compute only
    std::vector<Segment> segments;  ///< `segments` after the command (gap-match: the segments it found)
    Score score;                    ///< last longest segment against the diseased region
    int longest = 0;
    int diseasedStart = 0, diseasedEnd = 0;  ///< the region the score used (inclusive)
    double seconds = 0;
};

/// Scores the last longest of `segments` against [diseasedStart, diseasedEnd].
Score scoreLongest(const std::vector<Segment>& segments, int diseasedStart, int diseasedEnd);

/// The summary as JSON.
std::string summaryJson(const AnalysisState& state, std::uint32_t seed, const std::vector<CommandRecord>& commands);

}  // namespace varnock
