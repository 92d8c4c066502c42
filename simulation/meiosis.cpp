#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "simulation/crossovers.h"
#include "simulation/simulation.h"

namespace varnock {

namespace {

/// A lane copies one parental haplotype into whichever chromatid it currently
/// targets; a crossover swaps the targets of a haplotype1 lane and a
/// haplotype2 lane.
struct Lane {
    const Haplotype* source;
    std::uint8_t origin;
    int target;        // chromatid 0..3
    std::size_t next;  // next position to fill
};

void fillLane(SimulationNotes* notes, Lane& lane, std::array<Haplotype, 4>& chromatids, long long upTo) {
    Haplotype& target = chromatids[lane.target];
    for (long long i = static_cast<long long>(lane.next); i <= upTo; ++i) {
        const auto index = static_cast<std::size_t>(i);
        if (index >= target.alleles.size()) {
            // Only parents whose two haplotypes differ in length get here.
            if (notes) notes->add("the haplotype is not so long");
            continue;
        }
        target.alleles[index] = lane.source->alleles.at(index);
        target.origins[index] = lane.origin;
    }
}

/// The chiasmata of one meiosis under the store's crossover model. `plain`:
/// the literal draws (one uniform() per interval, intervals walked).
std::vector<Chiasma> drawChiasmata(AnalysisState& state, const Transmission& to, std::size_t n, bool plain) {
    const MeiosisSettings& settings = state.meiosisSettings;
    if (settings.model == CrossoverModel::Map) {
        const std::vector<double>& map = mapOfParent(state, to.role);
        const std::span<const double> cM(map.data(), std::min(map.size(), n));
        return plain ? mapChiasmataPlain(state.random, cM, settings.interference)
                     : mapChiasmata(state.random, cM, settings.interference);
    }
    const auto& probabilities = state.recombinationProbabilities;
    if (plain) return intervalChiasmataPlain(state.random, probabilities);
    if (state.crossoverDrawLimits.size() == probabilities.size()) {
        return intervalChiasmata(state.random, state.crossoverDrawLimits);
    }
    return intervalChiasmata(state.random, Random::drawLimits(probabilities));
}

/// Appends to the store's log the chiasmata that involved the transmitted
/// chromatid `chosen`: each is a crossover on what the child receives.
void logCrossovers(AnalysisState& state, const std::vector<Chiasma>& chiasmata, int chosen, const Transmission& to) {
    if (!state.meiosisSettings.recordCrossovers || to.role == ParentRole::Either) return;
    const std::vector<double>& map = mapOfParent(state, to.role);
    std::array<int, 4> target{0, 1, 2, 3};  // lane -> chromatid
    for (const Chiasma& c : chiasmata) {
        auto& a = target[static_cast<std::size_t>(c.first)];
        auto& b = target[static_cast<std::size_t>(c.second)];
        if (a == chosen || b == chosen) {
            double cM = c.cM;
            // The interval model draws no position: the interval's middle.
            if (std::isnan(cM)) cM = c.interval + 1 < map.size() ? (map[c.interval] + map[c.interval + 1]) / 2 : 0.0;
            state.crossovers.push_back({to.child, to.parent, to.role == ParentRole::Mother, c.interval, cM});
        }
        std::swap(a, b);
    }
}

/// Lanes 0, 1 copy haplotype1 (origin 0), lanes 2, 3 haplotype2 (origin 1).
/// Each chromatid becomes a list of pieces: [previous end, end) taken from
/// haplotype1 or haplotype2.
struct ChromatidPiece {
    std::size_t end;
    std::uint8_t origin;
};
using ChromatidPieces = std::array<std::vector<ChromatidPiece>, 4>;

ChromatidPieces chromatidPieces(const std::vector<Chiasma>& chiasmata, std::size_t n) {
    ChromatidPieces pieces;
    std::array<int, 4> target{0, 1, 2, 3};
    std::array<std::size_t, 4> next{0, 0, 0, 0};
    auto closeLane = [&](int lane, std::size_t end) {
        const auto l = static_cast<std::size_t>(lane);
        if (next[l] < end) pieces[static_cast<std::size_t>(target[l])].push_back({end, static_cast<std::uint8_t>(lane / 2)});
        next[l] = end;
    };
    for (const Chiasma& chiasma : chiasmata) {
        closeLane(chiasma.first, chiasma.interval + 1);
        closeLane(chiasma.second, chiasma.interval + 1);
        std::swap(target[static_cast<std::size_t>(chiasma.first)], target[static_cast<std::size_t>(chiasma.second)]);
    }
    for (int lane = 0; lane < 4; ++lane) closeLane(lane, n);
    return pieces;
}

/// Which chromatid the meiosis transmits, from the draw `f`, the parent's
/// diseaseHaplotype and `kind`; `origin(c, i)` is chromatid c's origin flag
/// at SNP i. Narrows the diseased region when the choice is by origin.
template <class Origin>
int chooseChromatid(AnalysisState& state, const PedigreeMember& parent, int kind, double f, Origin origin) {
    const int d = parent.diseaseHaplotype;
    const int p = state.runDiseasePosition;

    auto anyChromatid = [&]() -> int {
        if (f <= 0.25) return 0;
        if (f <= 0.5) return 1;
        if (f <= 0.75) return 2;
        return 3;
    };

    // Picks one of the two chromatids with origin x at p and narrows the
    // diseased region to the stretch around p it took unbroken from one
    // parental haplotype.
    auto withOriginAt = [&](std::uint8_t x) -> int {
        const std::size_t at = static_cast<std::size_t>(p);
        int chosen = 3;  // the fourth is taken untested once 1..3 are examined
        if (f <= 0.5) {
            for (int c = 0; c < 4; ++c) {
                if (c == 3 || origin(c, at) == x) {
                    chosen = c;
                    break;
                }
            }
        } else {
            int seen = 0;
            for (int c = 0; c < 3; ++c) {
                if (origin(c, at) == x && ++seen == 2) {
                    chosen = c;
                    break;
                }
            }
        }
        for (long long i = p;;) {
            if (origin(chosen, static_cast<std::size_t>(i)) != x) {
                if (i > state.diseasedStart) state.diseasedStart = static_cast<int>(i);
                break;
            }
            if (i <= state.diseasedStart) break;
            --i;
        }
        for (long long i = p;;) {
            if (origin(chosen, static_cast<std::size_t>(i)) != x) {
                if (i < state.diseasedEnd) state.diseasedEnd = static_cast<int>(i);
                break;
            }
            if (i >= state.diseasedEnd) break;
            ++i;
        }
        return chosen;
    };

    const char* inconsistent =
        "ERROR:\tSome informations of the diseased haplotype are wrong \n or the function meiosis() is used "
        "improperly!";
    if (kind == kDiseased) {
        switch (d) {
            case 2: return anyChromatid();
            case 0: return withOriginAt(0);
            case 1: return withOriginAt(1);
            case -1: throw MeiosisStop("ERROR:\t" + parent.id + " cannot generate a diseased haplotype!");
            default: throw MeiosisStop(inconsistent);
        }
    }
    if (kind == kHealthy) {
        switch (d) {
            case -1: return anyChromatid();
            case 1: return withOriginAt(0);
            case 0: return withOriginAt(1);
            case 2: throw MeiosisStop("ERROR:\t" + parent.id + " cannot generate a healthy haplotype!");
            default: throw MeiosisStop(inconsistent);
        }
    }
    throw MeiosisStop(inconsistent);
}

}  // namespace

Haplotype meiosisPlain(AnalysisState& state, const PedigreeMember& parent, int kind, const Transmission& to,
                       SimulationNotes* notes) {
    const Haplotype& h1 = parent.haplotype1;
    const Haplotype& h2 = parent.haplotype2;
    const long long n = static_cast<long long>(h1.alleles.size());

    std::array<Haplotype, 4> chromatids{h1, h1, h2, h2};
    std::array<Lane, 4> lanes{{{&h1, 0, 0, 0}, {&h1, 0, 1, 0}, {&h2, 1, 2, 0}, {&h2, 1, 3, 0}}};

    const std::vector<Chiasma> chiasmata = drawChiasmata(state, to, static_cast<std::size_t>(n), true);
    for (const Chiasma& chiasma : chiasmata) {
        const std::size_t b = chiasma.interval;
        Lane& first = lanes[static_cast<std::size_t>(chiasma.first)];
        Lane& second = lanes[static_cast<std::size_t>(chiasma.second)];
        fillLane(notes, first, chromatids, static_cast<long long>(b));
        fillLane(notes, second, chromatids, static_cast<long long>(b));
        std::swap(first.target, second.target);
        first.next = second.next = b + 1;
    }
    for (Lane& lane : lanes) fillLane(notes, lane, chromatids, n - 1);

    const double f = state.random.uniform();
    if (state.diseasedEnd > n - 1) state.diseasedEnd = static_cast<int>(n - 1);
    const int chosen = chooseChromatid(state, parent, kind, f, [&](int c, std::size_t i) {
        return chromatids[static_cast<std::size_t>(c)].origins.at(i);
    });
    logCrossovers(state, chiasmata, chosen, to);
    return std::move(chromatids[static_cast<std::size_t>(chosen)]);
}

Haplotype meiosis(AnalysisState& state, const PedigreeMember& parent, int kind, const Transmission& to,
                  SimulationNotes* notes) {
    const Haplotype& h1 = parent.haplotype1;
    const Haplotype& h2 = parent.haplotype2;
    const std::size_t n = h1.alleles.size();
    const auto& probabilities = state.recombinationProbabilities;
    // Parents of unequal lengths, or shorter than the interval model's
    // table, take the literal path with its "not so long" lines.
    const bool intervalModel = state.meiosisSettings.model == CrossoverModel::Interval;
    if (h2.alleles.size() != n || h1.origins.size() != n || h2.origins.size() != n ||
        (intervalModel && probabilities.size() > n)) {
        return meiosisPlain(state, parent, kind, to, notes);
    }

    // The same draws, in the same order, as the literal version.
    const std::vector<Chiasma> chiasmata = drawChiasmata(state, to, n, false);

    const ChromatidPieces pieces = chromatidPieces(chiasmata, n);

    const double f = state.random.uniform();
    if (state.diseasedEnd > static_cast<long long>(n) - 1) state.diseasedEnd = static_cast<int>(n - 1);
    // The narrowing walks SNP by SNP along one chromatid: the piece last
    // found answers until the walk leaves it.
    struct {
        int chromatid = -1;
        std::size_t begin = 0, end = 0;
        std::uint8_t origin = 0;
    } last;
    const int chosen = chooseChromatid(state, parent, kind, f, [&](int c, std::size_t i) -> std::uint8_t {
        if (i >= n) throw std::out_of_range("meiosis: SNP index " + std::to_string(i) + " beyond the haplotype");
        if (c == last.chromatid && i >= last.begin && i < last.end) return last.origin;
        const auto& list = pieces[static_cast<std::size_t>(c)];
        const auto piece = std::upper_bound(list.begin(), list.end(), i, [](std::size_t at, const ChromatidPiece& p) {
            return at < p.end;
        });
        last = {c, piece == list.begin() ? 0 : std::prev(piece)->end, piece->end, piece->origin};
        return piece->origin;
    });

    logCrossovers(state, chiasmata, chosen, to);

    Haplotype result;
    result.name = chosen < 2 ? h1.name : h2.name;
    result.alleles.resize(n);
    result.origins.resize(n);
    std::size_t from = 0;
    for (const ChromatidPiece& piece : pieces[static_cast<std::size_t>(chosen)]) {
        const Haplotype& source = piece.origin == 0 ? h1 : h2;
        std::copy(source.alleles.begin() + static_cast<std::ptrdiff_t>(from),
                  source.alleles.begin() + static_cast<std::ptrdiff_t>(piece.end),
                  result.alleles.begin() + static_cast<std::ptrdiff_t>(from));
        std::fill(result.origins.begin() + static_cast<std::ptrdiff_t>(from),
                  result.origins.begin() + static_cast<std::ptrdiff_t>(piece.end), piece.origin);
        from = piece.end;
    }
    return result;
}

bool labelMeiosisApplies(const AnalysisState& state, std::size_t n) {
    return state.meiosisSettings.model != CrossoverModel::Interval || state.recombinationProbabilities.size() <= n;
}

LabelHaplotype labelMeiosis(AnalysisState& state, const PedigreeMember& parent, const LabelHaplotype& h1,
                            const LabelHaplotype& h2, std::size_t n, const Transmission& to) {
    // Draws as meiosis() does for a healthy transmission of a parent with
    // two haplotypes of n SNPs: the chiasmata, then the chromatid.
    const std::vector<Chiasma> chiasmata = drawChiasmata(state, to, n, false);
    const ChromatidPieces pieces = chromatidPieces(chiasmata, n);
    const double f = state.random.uniform();
    if (state.diseasedEnd > static_cast<long long>(n) - 1) state.diseasedEnd = static_cast<int>(n - 1);
    const int chosen = chooseChromatid(state, parent, kHealthy, f, [&](int c, std::size_t i) -> std::uint8_t {
        const auto& list = pieces[static_cast<std::size_t>(c)];
        return std::upper_bound(list.begin(), list.end(), i, [](std::size_t at, const ChromatidPiece& piece) {
                   return at < piece.end;
               })->origin;
    });
    logCrossovers(state, chiasmata, chosen, to);

    // The chosen chromatid's pieces, each cut from the parent haplotype's own
    // pieces; neighbours of one label joined.
    LabelHaplotype out;
    std::size_t from = 0;
    for (const ChromatidPiece& piece : pieces[static_cast<std::size_t>(chosen)]) {
        const LabelHaplotype& source = piece.origin == 0 ? h1 : h2;
        auto it = std::upper_bound(source.begin(), source.end(), from,
                                   [](std::size_t at, const LabelPiece& p) { return at < p.end; });
        for (; from < piece.end && it != source.end(); ++it) {
            const std::size_t end = std::min(it->end, piece.end);
            if (!out.empty() && out.back().label == it->label) {
                out.back().end = end;
            } else {
                out.push_back({end, it->label});
            }
            from = end;
        }
    }
    return out;
}

void materialise(const LabelHaplotype& labels, const std::function<const std::vector<char>&(int)>& column,
                 std::vector<char>& alleles) {
    std::size_t from = 0;
    for (const LabelPiece& piece : labels) {
        const std::vector<char>& source = column(piece.label);
        alleles.insert(alleles.end(), source.begin() + static_cast<std::ptrdiff_t>(from),
                       source.begin() + static_cast<std::ptrdiff_t>(piece.end));
        from = piece.end;
    }
}

}  // namespace varnock
