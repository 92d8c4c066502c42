#include "pipeline/bp_score.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "state/text_io.h"

namespace varnock {

namespace {

/// The chromosome without a leading "chr" (any case).
std::string_view chromosomeKey(std::string_view name) {
    if (name.size() > 3 && (name[0] | 0x20) == 'c' && (name[1] | 0x20) == 'h' && (name[2] | 0x20) == 'r') {
        name.remove_prefix(3);
    }
    return name;
}

bool before(const BedInterval& a, const BedInterval& b) {
    const auto ka = chromosomeKey(a.chromosome), kb = chromosomeKey(b.chromosome);
    if (ka != kb) return ka < kb;
    return a.start < b.start;
}

/// Sorted by chromosome and start, with overlapping and touching intervals
/// joined: a base pair counts once however many lines cover it.
std::vector<BedInterval> merged(std::vector<BedInterval> intervals) {
    std::sort(intervals.begin(), intervals.end(), before);
    std::vector<BedInterval> out;
    for (auto& interval : intervals) {
        if (interval.end <= interval.start) continue;  // covers nothing
        if (!out.empty() && chromosomeKey(out.back().chromosome) == chromosomeKey(interval.chromosome) &&
            interval.start <= out.back().end) {
            out.back().end = std::max(out.back().end, interval.end);
        } else {
            out.push_back(std::move(interval));
        }
    }
    return out;
}

long long covered(const std::vector<BedInterval>& intervals) {
    long long total = 0;
    for (const auto& interval : intervals) total += interval.end - interval.start;
    return total;
}

/// The largest coordinate a BED chromosome can hold (the indexed binary
/// form keeps positions in 32 bits). Past it, sums of interval lengths over
/// many lines could leave 64 bits.
constexpr long long kLargestCoordinate = 4294967295LL;

bool parseCoordinate(std::string_view token, long long& value) {
    auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    return ec == std::errc() && ptr == token.data() + token.size() && value >= 0 && value <= kLargestCoordinate;
}

}  // namespace

BpScore scoreIntervals(std::vector<BedInterval> truth, std::vector<BedInterval> found) {
    const auto t = merged(std::move(truth));
    const auto f = merged(std::move(found));
    BpScore score;
    score.truthBp = covered(t);
    score.foundBp = covered(f);
    // Both lists are sorted the same way and disjoint within themselves: one
    // pass, always stepping past whichever interval ends first.
    std::size_t i = 0, j = 0;
    while (i < t.size() && j < f.size()) {
        const auto ki = chromosomeKey(t[i].chromosome), kj = chromosomeKey(f[j].chromosome);
        if (ki != kj) {
            (ki < kj ? i : j)++;
            continue;
        }
        const long long from = std::max(t[i].start, f[j].start), to = std::min(t[i].end, f[j].end);
        if (to > from) score.overlapBp += to - from;
        (t[i].end < f[j].end ? i : j)++;
    }
    if (score.foundBp > 0) score.precision = static_cast<double>(score.overlapBp) / static_cast<double>(score.foundBp);
    if (score.truthBp > 0) score.recall = static_cast<double>(score.overlapBp) / static_cast<double>(score.truthBp);
    return score;
}

std::vector<BedInterval> readBedIntervals(const std::string& path) {
    LineReader reader(path);
    std::vector<BedInterval> intervals;
    std::string_view line;
    while (reader.next(line)) {
        Tokenizer tokens(line);
        std::string_view field[3];
        int count = 0;
        while (count < 3 && tokens.next(field[count])) ++count;
        if (count == 0 || field[0].front() == '#' || field[0] == "track" || field[0] == "browser") continue;
        if (count < 3) {
            reader.fail("expected at least 3 columns (chromosome, start, end), found " + std::to_string(count));
        }
        BedInterval interval;
        interval.chromosome = field[0];
        if (!parseCoordinate(field[1], interval.start)) {
            reader.fail("expected a 0-based start position (an integer from 0 to " + std::to_string(kLargestCoordinate) +
                        "), got " + quoted(field[1]));
        }
        if (!parseCoordinate(field[2], interval.end)) {
            reader.fail("expected an end position (an integer from 0 to " + std::to_string(kLargestCoordinate) +
                        "), got " + quoted(field[2]));
        }
        if (interval.end < interval.start) {
            reader.fail("the end " + std::string(field[2]) + " lies before the start " + std::string(field[1]) +
                        " (expected start <= end)");
        }
        intervals.push_back(std::move(interval));
    }
    return intervals;
}

}  // namespace varnock
