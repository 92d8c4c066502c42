// What belongs to the last compute run among a session's commands: the
// pictures show a run with the follow-up commands made on it, never an
// earlier run's finds.
#pragma once

#include <vector>

#include "engine/engine.h"

namespace varnock {

/// The segments the gap matches after the last run in `records` (compute,
/// or detect on a real family) found, in order (every gap match's when no
/// run is among them).
/// The store's gapMatchSegments keeps every find since start-up, as the
/// result files and later gap matches use them; a new run's pictures start
/// without the finds made on an earlier run's segments.
inline std::vector<Segment> gapMatchFindsOfLastRun(const std::vector<CommandRecord>& records) {
    std::size_t from = 0;
    for (std::size_t k = records.size(); k-- > 0;) {
        if (records[k].name == "compute" || records[k].name == "detect") {
            from = k + 1;
            break;
        }
    }
    std::vector<Segment> finds;
    for (std::size_t k = from; k < records.size(); ++k) {
        if (records[k].name == "gap-match") finds.insert(finds.end(), records[k].segments.begin(), records[k].segments.end());
    }
    return finds;
}

}  // namespace varnock
