/*
 * Turns BED files into interval lists and scores one list against another by the length they
 * share. readBedContents parses the lines; the scoring functions pass each list through merged,
 * then hand the results to covered and sharedLength, which rely on that sorted, disjoint form. The
 * helpers are templates, so the same code counts base pairs in long long and SNP or cM intervals
 * in double. Chromosome names are compared through chromosomeKey throughout, so sorting, joining
 * and matching agree on what counts as the same chromosome.
 */
#include "pipeline/bp_score.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <string_view>

#include "state/errors.h"

#include "state/text_io.h"

namespace varnock {

namespace {

/// The chromosome without a leading "chr" (any case).
std::string_view chromosomeKey(std::string_view name) {
    // Setting bit 0x20 lowers an ASCII capital, so "CHR20" and "chr20" both give "20". A bare
    // "chr" is too short and stays whole, and case after the prefix still counts: "chrX" and "x"
    // differ. The result is a view into the caller's string.
    if (name.size() > 3 && (name[0] | 0x20) == 'c' && (name[1] | 0x20) == 'h' && (name[2] | 0x20) == 'r') {
        name.remove_prefix(3);
    }
    return name;
}

// Keys are ordered as text, so "10" sorts before "2". That is enough for sharedLength, which
// compares keys the same way.
template <class Interval>
bool before(const Interval& a, const Interval& b) {
    const auto ka = chromosomeKey(a.chromosome), kb = chromosomeKey(b.chromosome);
    if (ka != kb) return ka < kb;
    return a.start < b.start;
}

/// Sorted by chromosome and start, with overlapping and touching intervals
/// joined: a base pair counts once however many lines cover it.
template <class Interval>
std::vector<Interval> merged(std::vector<Interval> intervals) {
    std::sort(intervals.begin(), intervals.end(), before<Interval>);
    std::vector<Interval> out;
    for (auto& interval : intervals) {
        if (interval.end <= interval.start) continue;  // covers nothing
        // Starts ascend within a chromosome, so only the last interval kept can meet the next one:
        // [10, 20), [15, 30) and [30, 40) become [10, 40).
        if (!out.empty() && chromosomeKey(out.back().chromosome) == chromosomeKey(interval.chromosome) &&
            interval.start <= out.back().end) {
            // The next interval may lie wholly inside, as [20, 30) does in [10, 50), so the larger
            // end is kept.
            out.back().end = std::max(out.back().end, interval.end);
        } else {
            out.push_back(std::move(interval));
        }
    }
    return out;
}

// The sum of lengths is the covered length only for merged input; otherwise a stretch on two lines
// would count twice.
template <class Interval>
auto covered(const std::vector<Interval>& intervals) {
    decltype(Interval::start) total = 0;
    for (const auto& interval : intervals) total += interval.end - interval.start;
    return total;
}

/// The largest coordinate a BED chromosome can hold (the indexed binary
/// form keeps positions in 32 bits). Past it, sums of interval lengths over
/// many lines could leave 64 bits.
constexpr long long kLargestCoordinate = 4294967295LL;

bool parseCoordinate(std::string_view token, long long& value) {
    return parseWhole(token, value) && value >= 0 && value <= kLargestCoordinate;
}

/// What two merged lists share. Both are sorted the same way and disjoint
/// within themselves: one pass, always stepping past whichever interval ends
/// first.
template <class Interval>
auto sharedLength(const std::vector<Interval>& t, const std::vector<Interval>& f) {
    decltype(Interval::start) shared = 0;
    std::size_t i = 0, j = 0;
    while (i < t.size() && j < f.size()) {
        const auto ki = chromosomeKey(t[i].chromosome), kj = chromosomeKey(f[j].chromosome);
        // The list with the smaller key has nothing left to meet on that chromosome, so it alone
        // moves on.
        if (ki != kj) {
            (ki < kj ? i : j)++;
            continue;
        }
        // [10, 40) against [30, 60) shares 10; the first ends sooner and is passed, the second
        // stays for the next partner. On equal ends f moves, which loses nothing, since its next
        // interval starts beyond that end.
        const auto from = std::max(t[i].start, f[j].start), to = std::min(t[i].end, f[j].end);
        if (to > from) shared += to - from;
        (t[i].end < f[j].end ? i : j)++;
    }
    return shared;
}

}  // namespace

// Lengths are plain end minus start: SNP indices [3, 7) count 4, and an interval whose two cM
// values are equal counts nothing in cM.
UnitTotals scoreUnitIntervals(std::vector<UnitInterval> truth, std::vector<UnitInterval> found) {
    const auto t = merged(std::move(truth));
    const auto f = merged(std::move(found));
    UnitTotals score;
    score.truth = covered(t);
    score.found = covered(f);
    score.overlap = sharedLength(t, f);
    if (score.found > 0) score.precision = score.overlap / score.found;
    if (score.truth > 0) score.recall = score.overlap / score.truth;
    return score;
}

ChromosomeMismatch compareChromosomes(const std::vector<BedInterval>& truth, const std::vector<BedInterval>& found,
                                      const std::string& truthName, const std::string& foundName) {
    auto names = [](const std::vector<BedInterval>& intervals) {
        // The set drops repeats and gives the sorted order that std::set_difference requires.
        std::set<std::string> keys;
        for (const auto& interval : intervals) keys.emplace(chromosomeKey(interval.chromosome));
        return keys;
    };
    const auto t = names(truth), f = names(found);
    ChromosomeMismatch mismatch;
    std::set_difference(t.begin(), t.end(), f.begin(), f.end(), std::back_inserter(mismatch.onlyTruth));
    std::set_difference(f.begin(), f.end(), t.begin(), t.end(), std::back_inserter(mismatch.onlyFound));
    // When every truth key is missing from the found keys, the two share none. An empty side does
    // not throw: the other side's names are just returned as the mismatch.
    if (!t.empty() && !f.empty() && mismatch.onlyTruth.size() == t.size()) {
        auto list = [](const std::set<std::string>& keys) {
            std::string out;
            for (const auto& key : keys) out += (out.empty() ? "" : ", ") + key;
            return out;
        };
        throw Error(foundName + " names chromosome(s) " + list(f) + " and " + truthName + " names " + list(t) +
                    ": they share none, so nothing could be scored (expected the truth's chromosome names; "
                    "'chr20' and '20' count as the same)");
    }
    return mismatch;
}

BpScore scoreIntervals(std::vector<BedInterval> truth, std::vector<BedInterval> found) {
    const auto t = merged(std::move(truth));
    const auto f = merged(std::move(found));
    BpScore score;
    score.truthBp = covered(t);
    score.foundBp = covered(f);
    score.overlapBp = sharedLength(t, f);
    // The counts are integers, so both are cast before dividing: 25 shared of 50 found and 100
    // true gives precision 0.5 and recall 0.25.
    if (score.foundBp > 0) score.precision = static_cast<double>(score.overlapBp) / static_cast<double>(score.foundBp);
    if (score.truthBp > 0) score.recall = static_cast<double>(score.overlapBp) / static_cast<double>(score.truthBp);
    return score;
}

std::vector<BedInterval> readBedIntervals(const std::string& path) { return readBedContents(path).bp; }

BedContents readBedContents(const std::string& path) {
    LineReader reader(path);
    BedContents contents;
    std::vector<BedInterval>& intervals = contents.bp;
    std::vector<UnitInterval> snps, cM;
    // Whether every interval line so far has varnock's columns 5 to 8.
    bool located = true;
    std::string_view line;
    while (reader.next(line)) {
        Tokenizer tokens(line);
        std::string_view field[8];
        int count = 0;
        while (count < 8 && tokens.next(field[count])) ++count;
        // The count is tested first, because a blank line leaves field[0] empty and front() needs
        // a character.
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
        // Another tool's extra columns are no SNP indices and map positions:
        // then only base pairs are scored.
        long long first = 0, end = 0;
        double fromCm = 0, toCm = 0;
        // Once false, this stays false for the rest of the file. A ninth column is not looked at
        // and does not clear it.
        located = located && count == 8 && parseCoordinate(field[4], first) && parseCoordinate(field[5], end) &&
                  first <= end && parseReal(field[6], fromCm) && parseReal(field[7], toCm) && fromCm <= toCm;
        // The chromosome is copied here, so this must come before the interval is moved into the
        // base-pair list.
        if (located) {
            snps.push_back({interval.chromosome, static_cast<double>(first), static_cast<double>(end)});
            cM.push_back({interval.chromosome, fromCm, toCm});
        }
        intervals.push_back(std::move(interval));
    }
    // One line without the extra columns discards what earlier lines gathered, so the units never
    // cover only part of the file. With no interval lines at all, both lists are set but empty.
    if (located) {
        contents.snps = std::move(snps);
        contents.cM = std::move(cM);
    }
    return contents;
}

}  // namespace varnock
