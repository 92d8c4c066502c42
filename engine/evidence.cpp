/*
 * Turns the region lengths of simulated genomes into p-values, threshold lengths and bedGraph
 * tracks. The evidence object sorts the genomes' longest regions once; a lookup counts in that
 * list, and where the count is small it may turn to a tail that is fitted on first demand and
 * kept. evidenceBedGraph() chains the pieces: a p-value per region, its -log10, the sweep of
 * maxTrack() over overlapping regions, then the text. lengthsBedGraph() takes the same path with
 * plain lengths and needs no null.
 */
#include "engine/evidence.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <queue>
#include <set>

#include "state/version.h"

namespace varnock {

namespace {

/// How many of the ascending `sorted` are at least `value`.
long long countFrom(const std::vector<double>& sorted, double value) {
    return static_cast<long long>(sorted.end() - std::lower_bound(sorted.begin(), sorted.end(), value));
}

}  // namespace

// The two lists differ in genomes without regions. Such a genome adds 0 to allLongest_, so the fit
// and significant() see all N genomes, but adds nothing to longest_, so atLeast(0) does not count
// it.
NullEvidence::NullEvidence(const NullSet& null) : null_(null), genomes_(static_cast<long long>(null.genomes.size())) {
    for (const NullGenome& g : null.genomes) {
        allLongest_.push_back(g.longest());
        if (!g.lengths.empty()) longest_.push_back(g.longest());
    }
    std::sort(longest_.begin(), longest_.end());
}

// Strictly longer, unlike atLeast(): a threshold length is taken from the null itself, and regions
// of just that length do not exceed it. Divides by the genome count, so callers must first rule
// out an empty null, as significant() and suggestive() do.
double NullEvidence::longerPerGenome(double lengthCm) const {
    long long regions = 0;
    for (const NullGenome& g : null_.genomes) {
        regions += std::count_if(g.lengths.begin(), g.lengths.end(), [&](double l) { return l > lengthCm; });
    }
    return static_cast<double>(regions) / static_cast<double>(genomes_);
}

long long NullEvidence::atLeast(double lengthCm) const { return countFrom(longest_, lengthCm); }

// Example: 999 null genomes, 4 of them with a region this long, give (4 + 1) / (999 + 1) = 0.005.
// With none that long the result is 0.001.
double NullEvidence::empiricalP(double lengthCm) const {
    return static_cast<double>(atLeast(lengthCm) + 1) / static_cast<double>(genomes_ + 1);
}

const TailFit* NullEvidence::tail() const {
    if (!fitted_) {
        // Set before the fit is tried, so that a failed fit is remembered too and later calls
        // return nullptr without trying again.
        fitted_ = true;
        TailFit fit;
        if (genomes_ >= kMinFittedNull && fitTail(allLongest_, kTailExceedances, kTailBootstrap, kTailSeed, fit)) {
            tail_ = std::move(fit);
        }
    }
    return tail_ ? &*tail_ : nullptr;
}

std::optional<TailProbability> NullEvidence::fittedP(double lengthCm) const {
    if (genomes_ < kMinFittedNull || atLeast(lengthCm) >= kFittedBelow) return std::nullopt;
    const TailFit* fit = tail();
    // Below the threshold the tail says nothing the count does not (only
    // ties at the threshold can put a region with k < 10 there).
    if (!fit || !(lengthCm > fit->threshold)) return std::nullopt;
    return tailProbability(*fit, lengthCm);
}

double NullEvidence::evidenceP(double lengthCm) const {
    if (const auto fitted = fittedP(lengthCm)) {
        // A length past the end of the fitted tail has p = 0, whose -log10 is infinite; the
        // interval's upper bound stands in when it is positive, and the count when it is not.
        if (fitted->p > 0) return fitted->p;
        if (fitted->high > 0) return fitted->high;
    }
    return empiricalP(lengthCm);
}

Threshold NullEvidence::significant() const {
    Threshold t;
    t.level = 0.05;
    // Example: N = 1000 gives exceeding = 50, and index 50 of the descending list is the 51st
    // longest, so at most 50 genomes, 5 %, are strictly longer. Below 20 genomes the division
    // gives 0 and the length stays unset.
    const long long exceeding = genomes_ / 20;  // floor(0.05 N)
    if (exceeding < 1) return t;
    std::vector<double> sorted = allLongest_;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    t.lengthCm = sorted[static_cast<std::size_t>(exceeding)];
    t.chancePerGenome = longerPerGenome(*t.lengthCm);
    return t;
}

Threshold NullEvidence::suggestive() const {
    Threshold t;
    if (genomes_ < 1) return t;
    // The (N + 1)-th longest of all the null's regions: the smallest of the
    // N + 1 longest, kept in a heap so that a null of many regions per
    // genome is not copied whole.
    const auto keep = static_cast<std::size_t>(genomes_ + 1);
    // A min-heap: top() is the shortest length kept, so a longer one replaces it. Example: two
    // genomes with regions {9, 7} and {8, 5} keep three, 7, 8 and 9; the answer is 7, and two
    // regions over two genomes exceed it, one per genome.
    std::priority_queue<double, std::vector<double>, std::greater<>> longest;
    for (const NullGenome& g : null_.genomes) {
        for (double l : g.lengths) {
            if (longest.size() < keep) {
                longest.push(l);
            } else if (l > longest.top()) {
                longest.pop();
                longest.push(l);
            }
        }
    }
    if (longest.size() < keep) return t;
    t.lengthCm = longest.top();
    t.chancePerGenome = longerPerGenome(*t.lengthCm);
    return t;
}

double lodEquivalent(double p) {
    // The negated test sends NaN to 0 as well. Example: p = 0.001 has z = 3.09, and 9.55 / 4.605
    // gives about 2.07. The floor of 1e-300 below keeps a p of 0 from asking for an infinite
    // quantile.
    if (!(p < 0.5)) return 0;
    const double z = upperNormalQuantile(std::max(p, 1e-300));
    return z * z / (2 * std::log(10.0));
}

std::vector<TrackInterval> maxTrack(const std::vector<GenomeRegion>& regions, const std::vector<double>& values,
                                    const std::vector<std::string>& order) {
    // Chromosome rank: the given order, then the rest by name.
    std::map<std::string, std::size_t> rank;
    // emplace leaves a name already ranked alone, so a name repeated in `order` takes no second
    // rank and the ranks have no gaps, as the vectors indexed by them need.
    for (const std::string& name : order) rank.emplace(name, rank.size());
    std::set<std::string> others;
    for (const GenomeRegion& r : regions) {
        if (!rank.count(r.chromosome)) others.insert(r.chromosome);
    }
    for (const std::string& name : others) rank.emplace(name, rank.size());
    std::vector<std::vector<std::size_t>> byChromosome(rank.size());
    for (std::size_t i = 0; i < regions.size(); ++i) {
        if (regions[i].endBp > regions[i].startBp) byChromosome[rank[regions[i].chromosome]].push_back(i);
    }
    std::vector<std::string> names(rank.size());
    for (const auto& [name, at] : rank) names[at] = name;

    std::vector<TrackInterval> out;
    for (std::size_t c = 0; c < byChromosome.size(); ++c) {
        // A sweep over the regions' ends: between two neighbouring ends the
        // same regions are open, and the largest of their values holds.
        std::vector<long long> cuts;
        for (std::size_t i : byChromosome[c]) {
            cuts.push_back(regions[i].startBp);
            cuts.push_back(regions[i].endBp);
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        std::vector<std::size_t> opening = byChromosome[c];
        std::sort(opening.begin(), opening.end(),
                  [&](std::size_t a, std::size_t b) { return regions[a].startBp < regions[b].startBp; });
        std::multiset<std::pair<double, long long>> open;  // value, end
        std::size_t next = 0;
        // Example: [0, 100) with value 5 and [50, 80) with value 7 give the cuts 0, 50, 80, 100
        // and the pieces 5 on [0, 50), 7 on [50, 80) and 5 again on [80, 100).
        for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
            const long long from = cuts[k], to = cuts[k + 1];
            while (next < opening.size() && regions[opening[next]].startBp <= from) {
                open.emplace(values[opening[next]], regions[opening[next]].endBp);
                ++next;
            }
            // Regions ended by now are let go lazily: the largest open value
            // counts only while its region reaches on.
            while (!open.empty() && std::prev(open.end())->second <= from) open.erase(std::prev(open.end()));
            // A gap between regions yields no interval; the next piece then starts a new one even
            // at the same value, because the last end no longer equals `from`.
            if (open.empty()) continue;
            const double value = std::prev(open.end())->first;
            if (!out.empty() && out.back().chromosome == names[c] && out.back().end == from &&
                out.back().value == value) {
                out.back().end = to;
            } else {
                out.push_back({names[c], from, to, value});
            }
        }
    }
    return out;
}

std::string evidenceProvenance(Detector detector, std::optional<std::uint32_t> seed, const NullSet* null, bool slice) {
    // The null's seed takes precedence over `seed`, and `slice` has an effect just when there is a
    // null. A slice's range is printed inclusive: first 500 and last 1000 read as 500 to 999.
    std::string text = std::string("varnock ") + versionString() + ", seed " +
                       (null ? std::to_string(null->seed) : seed ? std::to_string(*seed) : std::string("none")) +
                       ", detector " + detectorName(detector);
    if (null) {
        for (const auto& [key, value] : null->settings) {
            if (key == "window" && value != "none") text += ", window " + value;
        }
        // A slice's genomes are not a null of their own: named by their range.
        text += slice ? ", null genomes " + std::to_string(null->first) + " to " + std::to_string(null->last - 1) +
                            " (a slice of a larger null, no p-values)"
                      : ", " + std::to_string(null->genomes.size()) + " null genomes";
    }
    return text;
}

std::string bedGraphText(const std::string& trackLine, const std::vector<TrackInterval>& intervals,
                         std::string (*format)(double)) {
    std::string out = trackLine + "\n";
    for (const TrackInterval& t : intervals) {
        out += t.chromosome + "\t" + std::to_string(t.start) + "\t" + std::to_string(t.end) + "\t" + format(t.value) +
               "\n";
    }
    return out;
}

std::string evidenceBedGraph(const std::vector<GenomeRegion>& regions, const NullSet& null,
                             const std::vector<std::string>& order, const std::string& provenance) {
    const NullEvidence evidence(null);
    std::vector<double> values;
    for (const GenomeRegion& r : regions) {
        // -0 would read as a separate value from 0.
        values.push_back(std::max(0.0, -std::log10(evidence.evidenceP(r.lengthCm))));
    }
    return bedGraphText("track type=bedGraph name=\"varnock evidence\" description=\"-log10 genome-wide p-value "
                        "of the longest shared region over each position (the fitted tail's where it gives one); " +
                            provenance + "\"",
                        maxTrack(regions, values, order), tableNumberText);
}

std::string lengthsBedGraph(const std::vector<GenomeRegion>& regions, const std::vector<std::string>& order,
                            const std::string& provenance) {
    std::vector<double> values;
    for (const GenomeRegion& r : regions) values.push_back(r.lengthCm);
    return bedGraphText("track type=bedGraph name=\"varnock lengths\" description=\"length in cM of the longest "
                        "shared region over each position; " + provenance + "\"",
                        maxTrack(regions, values, order), centimorgansText);
}

}  // namespace varnock
