// What belongs to the last compute run among a session's commands: the
// pictures show a run with the follow-up commands made on it, never an
// earlier run's finds.
#pragma once

#include <map>
#include <string>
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

/// Where the commands after the last run in `records` begin (0 when no run
/// is among them).
inline std::size_t afterLastRun(const std::vector<CommandRecord>& records) {
    for (std::size_t k = records.size(); k-- > 0;) {
        if (records[k].name == "compute" || records[k].name == "detect") return k + 1;
    }
    return 0;
}

/// The stage names of the follow-up commands records[from..], in order, as
/// their BED files name their segments (merged_3500, extended_2000,
/// gap_match), so that each can be told apart: the gap matches are numbered
/// gap_match_1, gap_match_2, ... as the gap match's BED numbers its finds,
/// and a merge or an extension that comes more than once is numbered too
/// (extended_2000_1, extended_2000_2).
inline std::vector<std::string> followUpNames(const std::vector<CommandRecord>& records, std::size_t from) {
    auto base = [](const std::string& name) -> std::string {
        if (name == "merge") return "merged_" + std::to_string(kMergeCommandGap);
        if (name == "extend") return "extended_" + std::to_string(kExtendFlank);
        if (name == "gap-match") return "gap_match";
        return name;
    };
    std::map<std::string, int> total, seen;
    for (std::size_t k = from; k < records.size(); ++k) ++total[base(records[k].name)];
    std::vector<std::string> names;
    for (std::size_t k = from; k < records.size(); ++k) {
        const std::string name = base(records[k].name);
        const int n = ++seen[name];
        names.push_back(total[name] > 1 || name == "gap_match" ? name + "_" + std::to_string(n) : name);
    }
    return names;
}

}  // namespace varnock
