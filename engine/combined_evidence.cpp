#include "engine/combined_evidence.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/evidence.h"
#include "engine/shared_detector.h"
#include "state/errors.h"
#include "state/numbers.h"

namespace varnock {

namespace {

/// One family's p-values of region lengths among all N + 1 genomes of its
/// scan: each genome's longest region (0 for a genome without one), sorted.
class FamilyLengths {
public:
    FamilyLengths(const std::vector<GenomeRegion>& regions, const NullSet& null) {
        double real = 0;
        for (const GenomeRegion& r : regions) real = std::max(real, r.lengthCm);
        longest_.push_back(real);
        for (const NullGenome& g : null.genomes) longest_.push_back(g.longest());
        std::sort(longest_.begin(), longest_.end());
    }
    /// #{genomes with a longest region of at least `lengthCm`} / (N + 1).
    /// Every region's own genome is among them, so p > 0.
    double p(double lengthCm) const {
        const auto at = std::lower_bound(longest_.begin(), longest_.end(), lengthCm);
        const auto count = static_cast<double>(longest_.end() - at);
        return std::max(count, 1.0) / static_cast<double>(longest_.size());
    }

private:
    std::vector<double> longest_;
};

/// A region opening or closing, for the sweep along a chromosome.
struct Edge {
    int chromosome = 0;
    long long at = 0;
    double cm = 0;
    std::size_t family = 0;
    double weight = 0;  ///< -2 ln p
    double p = 1;
    bool opens = false;
};

/// The sweep along the genome: between two neighbouring region edges the
/// same regions are open; each family counts its strongest open one. Calls
/// `visit(from, to, sum)` for every stretch where some family has one,
/// with `open` holding each family's open (weight, p) pairs.
template <class Visit>
void sweep(std::vector<Edge>& edges, std::size_t familyCount, Visit&& visit) {
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) {
        if (a.chromosome != b.chromosome) return a.chromosome < b.chromosome;
        return a.at < b.at;
    });
    std::vector<std::multiset<std::pair<double, double>>> open(familyCount);
    std::size_t i = 0;
    while (i < edges.size()) {
        const Edge& here = edges[i];
        std::size_t j = i;
        for (; j < edges.size() && edges[j].chromosome == here.chromosome && edges[j].at == here.at; ++j) {
            auto& mine = open[edges[j].family];
            if (edges[j].opens) {
                mine.emplace(edges[j].weight, edges[j].p);
            } else {
                mine.erase(mine.find({edges[j].weight, edges[j].p}));
            }
        }
        if (j < edges.size() && edges[j].chromosome == here.chromosome && edges[j].at > here.at) {
            double sum = 0;
            bool any = false;
            for (const auto& mine : open) {
                if (mine.empty()) continue;
                any = true;
                sum += std::prev(mine.end())->first;
            }
            if (any) visit(here, edges[j], sum, open);
        }
        i = j;
    }
}

double weightOf(double p) { return -2 * std::log(p); }

void addEdges(std::vector<Edge>& edges, std::size_t family, int chromosome, long long startBp, long long endBp,
              double startCm, double endCm, double p) {
    if (endBp <= startBp) return;
    const double w = weightOf(p);
    edges.push_back({chromosome, startBp, startCm, family, w, p, true});
    edges.push_back({chromosome, endBp, endCm, family, w, p, false});
}

}  // namespace

double largestCombined(const std::vector<std::vector<PlacedP>>& families) {
    std::vector<Edge> edges;
    for (std::size_t f = 0; f < families.size(); ++f) {
        for (const PlacedP& r : families[f]) addEdges(edges, f, r.chromosome, r.startBp, r.endBp, 0, 0, r.p);
    }
    double largest = 0;
    sweep(edges, families.size(), [&](const Edge&, const Edge&, double sum, const auto&) {
        largest = std::max(largest, sum);
    });
    return largest;
}

CombinedEvidence combineFamilies(const std::vector<FamilyScan>& families) {
    if (families.size() < 2) throw Error("combining families needs at least two");
    CombinedEvidence out;
    const NullSet& first = *families.front().null;
    out.chromosomes = first.chromosomes;
    out.genomes = static_cast<long long>(first.genomes.size());
    std::vector<FamilyLengths> lengths;
    for (const FamilyScan& f : families) {
        const NullSet& null = *f.null;
        // The combined null genome k joins every family's null genome k:
        // their nulls must hold the same genomes over the same chromosomes.
        if (null.first != 0 || null.last != first.last || null.genomes.size() != first.genomes.size() ||
            null.chromosomes != first.chromosomes) {
            throw Error("family " + f.name + ": its null (genomes " + std::to_string(null.first) + " to " +
                        std::to_string(null.last - 1) + " over " + std::to_string(null.chromosomes.size()) +
                        " chromosomes) does not match family " + families.front().name +
                        "'s (expected every family's null of the same genomes over the same chromosomes)");
        }
        bool placed = null.placed.size() == null.genomes.size();
        for (std::size_t k = 0; placed && k < null.genomes.size(); ++k) {
            placed = null.placed[k].size() == null.genomes[k].lengths.size();
        }
        if (!placed) throw Error("family " + f.name + ": its null genomes do not say where their regions lie");
        out.families.push_back(f.name);
        lengths.emplace_back(*f.regions, null);
    }

    // Each combined null genome's largest statistic.
    out.nullMaxima.reserve(first.genomes.size());
    std::vector<std::vector<PlacedP>> perFamily(families.size());
    for (std::size_t k = 0; k < first.genomes.size(); ++k) {
        for (std::size_t f = 0; f < families.size(); ++f) {
            perFamily[f].clear();
            for (const PlacedRegion& r : families[f].null->placed[k]) {
                perFamily[f].push_back({r.chromosome, r.startBp, r.endBp, lengths[f].p(r.lengthCm)});
            }
        }
        out.nullMaxima.push_back(largestCombined(perFamily));
    }
    std::sort(out.nullMaxima.begin(), out.nullMaxima.end());

    // The real genome, stretch by stretch. Its regions are placed by their
    // chromosome's name: a regions table read back numbers chromosomes in
    // its own order.
    std::vector<Edge> edges;
    for (std::size_t f = 0; f < families.size(); ++f) {
        for (const GenomeRegion& r : *families[f].regions) {
            const auto at = std::find(out.chromosomes.begin(), out.chromosomes.end(), r.chromosome);
            if (at == out.chromosomes.end()) {
                throw Error("family " + families[f].name + ": its region on chromosome " + r.chromosome +
                            " is on no chromosome of its null");
            }
            addEdges(edges, f, static_cast<int>(at - out.chromosomes.begin()), r.startBp, r.endBp, r.startCm, r.endCm,
                     lengths[f].p(r.lengthCm));
        }
    }
    sweep(edges, families.size(), [&](const Edge& from, const Edge& to, double sum, const auto& open) {
        CombinedInterval s;
        s.chromosomeIndex = from.chromosome;
        s.chromosome = out.chromosomes.at(static_cast<std::size_t>(from.chromosome));
        s.startBp = from.at;
        s.endBp = to.at;
        s.startCm = from.cm;
        s.endCm = to.cm;
        s.statistic = sum;
        for (const auto& mine : open) {
            s.families += mine.empty() ? 0 : 1;
            s.familyP.push_back(mine.empty() ? 1.0 : std::prev(mine.end())->second);
        }
        CombinedInterval* last = out.intervals.empty() ? nullptr : &out.intervals.back();
        if (last && last->chromosomeIndex == s.chromosomeIndex && last->endBp == s.startBp &&
            last->familyP == s.familyP) {
            last->endBp = s.endBp;
            last->endCm = s.endCm;
        } else {
            out.intervals.push_back(std::move(s));
        }
    });

    // Genome-wide: how many combined null genomes reach as high somewhere.
    // The same p-values summed in another order can differ in the last bit:
    // a null statistic within a hair of the real one counts as reaching it.
    for (CombinedInterval& s : out.intervals) {
        const double reach = s.statistic - 1e-9 * std::max(1.0, s.statistic);
        const auto at = std::lower_bound(out.nullMaxima.begin(), out.nullMaxima.end(), reach);
        s.evidence = empiricalEvidence(out.nullMaxima.end() - at, out.genomes);
    }
    std::stable_sort(out.intervals.begin(), out.intervals.end(),
                     [](const CombinedInterval& a, const CombinedInterval& b) { return a.statistic > b.statistic; });

    // Above the (m + 1)-th largest null statistic at most m combined null
    // genomes reach: p <= (1 + m) / (N + 1) <= 0.05.
    out.significant.level = 0.05;
    const long long m = static_cast<long long>(std::floor(0.05 * static_cast<double>(out.genomes + 1) + 1e-9)) - 1;
    if (m >= 0 && m < out.genomes) {
        out.significant.lengthCm = out.nullMaxima[static_cast<std::size_t>(out.genomes - 1 - m)];
    }
    return out;
}

std::string combinedRegionsTable(const CombinedEvidence& combined,
                                 const std::vector<std::pair<std::string, std::string>>& provenance) {
    std::string out = "# varnock combined evidence of several families\n";
    for (const auto& [key, value] : provenance) out += "# " + key + "\t" + value + "\n";
    out += "# null_genomes\t" + std::to_string(combined.genomes) + "\n";
    out += "# significant_fisher\t" +
           (combined.significant.lengthCm ? fixedText(*combined.significant.lengthCm, 4) : std::string("NA")) + "\n";
    out += "chrom\tstart_bp\tend_bp\tstart_cM\tend_cM\tfisher\tfamilies\tp_value\tp_low\tp_high\tlod_equivalent";
    for (const std::string& name : combined.families) out += "\tp_" + name;
    out += "\n";
    for (const CombinedInterval& s : combined.intervals) {
        out += s.chromosome + "\t" + std::to_string(s.startBp) + "\t" + std::to_string(s.endBp) + "\t" +
               centimorgansText(s.startCm) + "\t" + centimorgansText(s.endCm) + "\t" + fixedText(s.statistic, 4) +
               "\t" + std::to_string(s.families) + "\t" + tableNumberText(s.evidence.p) + "\t" +
               tableNumberText(s.evidence.low) + "\t" + tableNumberText(s.evidence.high) + "\t" +
               lodText(lodEquivalent(s.evidence.p));
        for (double p : s.familyP) out += "\t" + tableNumberText(p);
        out += "\n";
    }
    return out;
}

std::string combinedBedGraph(const CombinedEvidence& combined, const std::string& provenance) {
    std::vector<CombinedInterval> ordered = combined.intervals;
    std::sort(ordered.begin(), ordered.end(), [](const CombinedInterval& a, const CombinedInterval& b) {
        if (a.chromosomeIndex != b.chromosomeIndex) return a.chromosomeIndex < b.chromosomeIndex;
        return a.startBp < b.startBp;
    });
    std::vector<TrackInterval> track;
    for (const CombinedInterval& s : ordered) {
        const double value = std::max(0.0, -std::log10(s.evidence.p));
        if (!track.empty() && track.back().chromosome == s.chromosome && track.back().end == s.startBp &&
            track.back().value == value) {
            track.back().end = s.endBp;
        } else {
            track.push_back({s.chromosome, s.startBp, s.endBp, value});
        }
    }
    return bedGraphText("track type=bedGraph name=\"varnock combined\" description=\"-log10 genome-wide "
                        "p-value of the families' Fisher combination at each position; " + provenance + "\"",
                        track, tableNumberText);
}

}  // namespace varnock
