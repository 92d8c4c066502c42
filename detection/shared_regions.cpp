#include "detection/shared_regions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <tuple>

#include "state/errors.h"

namespace varnock {

namespace {

constexpr double kLn10 = 2.302585092994046;
/// A region of more sharers overlapping one of fewer stands for it when it
/// holds at least this share of the other's evidence (bench/locus.sh: 0.5
/// left too many wide regions of all but a carrier, 0.15 lost regions of
/// all but a true phenocopy to chance bits of all).
constexpr double kRepresentedShare = 0.3;

/// A call's class at a SNP: both first alleles, one of each, both second,
/// or no evidence (missing, or a letter outside the two).
enum CallClass : std::uint8_t { kFirstFirst = 0, kFirstSecond = 1, kSecondSecond = 2, kNoEvidence = 3 };

CallClass classOf(const Genotype& g, const SnpAlleles& a) {
    // Without branches (calls of either class alternate at random): each
    // letter is the first allele, the second, or neither.
    const bool hasSecond = a.second != 0;
    const bool f1 = g.first == a.first, s1 = hasSecond & (g.first == a.second);
    const bool f2 = g.second == a.first, s2 = hasSecond & (g.second == a.second);
    const bool evidence = !isMissing(g) & (a.first != 0) & (f1 | s1) & (f2 | s2);
    return evidence ? static_cast<CallClass>(static_cast<int>(!f1) + static_cast<int>(!f2)) : kNoEvidence;
}

/// P(observed class c) given the carried allele (0 first, 1 second, -1 none:
/// two haplotypes from the panel), p the first allele's frequency: the
/// true class with probability t, shown as itself with 1 - E and as either
/// other class with E / 2, so t (1 - E) + (1 - t) E / 2.
inline double classProbability(int c, int carried, double p, double e) {
    const double q = 1.0 - p;
    double t = 0;
    if (carried == 0) {
        t = c == 0 ? p : c == 1 ? q : 0.0;
    } else if (carried == 1) {
        t = c == 0 ? 0.0 : c == 1 ? p : q;
    } else {
        t = c == 0 ? p * p : c == 1 ? 2 * p * q : q * q;
    }
    return t * (1.0 - e) + (1.0 - t) * (e / 2.0);
}

/// The affected of the input, and the subsets searched: each a list of the
/// affected left out (record indices), with at least two affected left in.
struct Subsets {
    std::vector<int> affected, unaffected;
    std::vector<std::vector<int>> excluded;
};

Subsets subsetsOf(const SharedInput& input, const SharedModel& model) {
    Subsets s;
    for (std::size_t r = 0; r < input.roles.size(); ++r) {
        if (input.roles[r] == SharedRole::Affected) s.affected.push_back(static_cast<int>(r));
        if (input.roles[r] == SharedRole::Unaffected) s.unaffected.push_back(static_cast<int>(r));
    }
    const int n = static_cast<int>(s.affected.size());
    if (n < 2) return s;
    const int most = std::min(std::max(model.maxExcluded, 0), n - 2);
    for (int k = 0; k <= most; ++k) {
        // Combinations of k of the n affected, in lexicographic order.
        std::vector<int> pick(static_cast<std::size_t>(k));
        for (int i = 0; i < k; ++i) pick[i] = i;
        while (true) {
            std::vector<int> out;
            for (int i : pick) out.push_back(s.affected[i]);
            s.excluded.push_back(std::move(out));
            int i = k - 1;
            while (i >= 0 && pick[i] == n - k + i) --i;
            if (i < 0) break;
            ++pick[i];
            for (int j = i + 1; j < k; ++j) pick[j] = pick[j - 1] + 1;
        }
    }
    return s;
}

/// Per interval x-1 .. x (element 0 unused): 1 - exp(-rate × distance) for
/// the chain of total rate `rate` per cM.
std::vector<double> switchChances(std::span<const double> cM, double rate, double minimum) {
    std::vector<double> t(cM.size(), 0.0);
    for (std::size_t x = 1; x < cM.size(); ++x) {
        const double a = rate * std::max(cM[x] - cM[x - 1], minimum);
        // Neighbouring SNPs lie a tiny distance apart: the series is exact
        // to rounding there and far cheaper than expm1.
        t[x] = a < 1e-3 ? a * (1.0 - a / 2.0 * (1.0 - a / 3.0 * (1.0 - a / 4.0))) : -std::expm1(-a);
    }
    return t;
}

/// Posterior of the "shared" state of a two-state chain with stationary
/// share `prior` and switch chances `t`, given per-position emission ratios
/// shared / not shared (`ratio`), in scaled linear arithmetic.
std::vector<double> posteriorShared(std::span<const double> ratio, std::span<const double> t, double prior) {
    const std::size_t n = ratio.size();
    std::vector<double> post(n);
    if (n == 0) return post;
    // The hot loop of the detector, run once per subset: the forward and
    // backward chances are carried unnormalised, so that a step is a few
    // multiplications and no division (a division on the loop's chain of
    // dependencies would set its pace), and scaled back only when their sum
    // leaves [2^-300, 2^300]. Emission ratios lie within 1e-300..1e300 but
    // in practice near 1, so one step cannot overflow from inside the band.
    // A posterior is a ratio of the two chances, whatever their scale.
    constexpr double kHigh = 0x1p300, kLow = 0x1p-300;
    std::vector<double> forward0(n);  // the forward chance of "not shared"; `post` holds "shared" until the end
    double a0 = 1.0 - prior, a1 = prior * ratio[0];
    forward0[0] = a0;
    post[0] = a1;
    for (std::size_t x = 1; x < n; ++x) {
        const double to1 = prior * t[x], to0 = (1.0 - prior) * t[x];
        const double next0 = a0 * (1.0 - to1) + a1 * to0;
        const double next1 = (a0 * to1 + a1 * (1.0 - to0)) * ratio[x];
        a0 = next0;
        a1 = next1;
        const double sum = a0 + a1;
        if (sum > kHigh || sum < kLow) {
            a0 /= sum;
            a1 /= sum;
        }
        forward0[x] = a0;
        post[x] = a1;
    }
    double b0 = 1.0, b1 = 1.0;
    for (std::size_t x = n; x-- > 0;) {
        if (x + 1 < n) {
            const double tt = t[x + 1];
            const double to1 = prior * tt, to0 = (1.0 - prior) * tt;
            const double e = ratio[x + 1] * b1;
            const double n0 = (1.0 - to1) * b0 + to1 * e;
            const double n1 = to0 * b0 + (1.0 - to0) * e;
            b0 = n0;
            b1 = n1;
            const double sum = b0 + b1;
            if (sum > kHigh || sum < kLow) {
                b0 /= sum;
                b1 /= sum;
            }
        }
        const double p1 = post[x] * b1, p0 = forward0[x] * b0;
        post[x] = p1 / (p0 + p1);
    }
    return post;
}

/// What a version computes of one subset: the posterior of "shared" per
/// SNP, per SNP the emission ratio (shared / not shared), and the chance
/// that the shared haplotype carries the first allele.
struct SubsetScan {
    std::vector<double> posterior;
    std::vector<double> ratio;
    std::function<double(std::size_t)> firstWeight;
};

/// Per SNP of [start, end): the posterior that record `r` carries the
/// affected's shared haplotype by descent, from its own chain (switch
/// chances `t` over the whole chromosome) observing whether its call
/// contradicts the shared allele (weighted as the sharers' calls weigh it).
/// A missing call is no evidence.
std::vector<double> carryingPosterior(const SharedInput& input, const SharedModel& model, int r, int start, int end,
                                      std::span<const double> weights, std::span<const double> t) {
    const std::size_t n = static_cast<std::size_t>(end - start);
    std::vector<double> ratio(n);
    const auto& g = input.genotypes[static_cast<std::size_t>(r)];
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t x = static_cast<std::size_t>(start) + i;
        const SnpAlleles& a = input.alleles[x];
        const int c = classOf(g[x], a);
        if (c == kNoEvidence) {
            ratio[i] = 1.0;
            continue;
        }
        // Whether the call is homozygous for the allele the shared
        // haplotype does not carry: only an error, if it carries it. Like
        // the affected's consistency, this does not hang on what its other
        // haplotype shares with theirs.
        const double w = weights[i], p = a.firstFrequency, e = model.errorRate;
        double carried = 0, none = 0;
        for (const auto& [weight, allele, opposite] : {std::tuple{w, 0, int{kSecondSecond}},
                                                       std::tuple{1.0 - w, 1, int{kFirstFirst}}}) {
            const double ifCarried = classProbability(opposite, allele, p, e);
            const double ifNot = classProbability(opposite, -1, p, e);
            carried += weight * (c == opposite ? ifCarried : 1.0 - ifCarried);
            none += weight * (c == opposite ? ifNot : 1.0 - ifNot);
        }
        ratio[i] = carried / none;
    }
    std::vector<double> local(t.begin() + start, t.begin() + end);
    if (!local.empty()) local[0] = 0.0;
    return posteriorShared(ratio, local, model.relativePrior);
}

/// log10 of the unaffected relatives' statuses over [start, end) when the
/// locus lies at a SNP of the region, each equally likely, against their
/// statuses when it lies elsewhere: per SNP, the product over relatives of
/// s (1 - F) / (1 - R) + (1 - s), s the relative's posterior of carrying the
/// affected's haplotype there by descent.
double unaffectedLod(const SharedInput& input, const SharedModel& model, const Subsets& subsets, int start, int end,
                     std::span<const double> weights, std::span<const double> t) {
    if (subsets.unaffected.empty()) return 0.0;
    const double carrierRatio = model.phenocopy < 1.0 ? (1.0 - model.penetrance) / (1.0 - model.phenocopy) : 1.0;
    const std::size_t n = static_cast<std::size_t>(end - start);
    std::vector<double> factor(n, 1.0);
    for (int u : subsets.unaffected) {
        const auto s = carryingPosterior(input, model, u, start, end, weights, t);
        for (std::size_t i = 0; i < n; ++i) factor[i] *= s[i] * carrierRatio + (1.0 - s[i]);
    }
    double mean = 0;
    for (double f : factor) mean += f;
    mean /= static_cast<double>(n);
    return std::log10(std::max(mean, 1e-12));
}

/// Runs of posterior >= 1/2 of every subset, scored, the overlapping ones
/// resolved in favour of the best.
///
/// With `prune`, a region of the fewest sharers searched is dropped before
/// its unaffected relatives are weighed when a region of more sharers is
/// already known to stand for it: that needs b.lod >= share × a.lod, and at
/// F >= R the relatives only lower a.lod, so b.lod >= share × (a's lod
/// without them) settles it. The answer is the same; the relatives' chains,
/// most of the work of a subset search, run only for regions that may stand.
/// (A region of the fewest sharers never stands for another, so dropping it
/// early changes no other region's fate.) The plain version does not prune.
std::vector<SharedRegion> collectRegions(const SharedInput& input, const SharedModel& model, const Subsets& subsets,
                                         const std::function<SubsetScan(const std::vector<int>&)>& scanSubset,
                                         bool prune) {
    std::vector<SharedRegion> all;
    std::size_t fewestSharers = subsets.affected.size();
    for (const auto& excluded : subsets.excluded) {
        fewestSharers = std::min(fewestSharers, subsets.affected.size() - excluded.size());
    }
    // The relatives can only lower a region's lod when carriers are no more
    // often affected than non-carriers.
    const bool relativesOnlyLower = model.penetrance >= model.phenocopy;
    const double rho = model.phenocopyShare();
    const double perExcluded = std::log10(rho / (1.0 - rho));
    // The relatives' chains switch at their own rate, the same for every region.
    const auto t = switchChances(input.cM, model.relativeLeaveRatePerCm / (1.0 - model.relativePrior),
                                 model.minimumDistanceCm);
    const auto weightsOf = [](const SubsetScan& scan, int start, int end) {
        std::vector<double> w;
        w.reserve(static_cast<std::size_t>(end - start));
        for (int x = start; x < end; ++x) w.push_back(scan.firstWeight(static_cast<std::size_t>(x)));
        return w;
    };
    const auto add = [&](const std::vector<int>& excluded, const SubsetScan& scan, int start, int end) {
        double llr = 0;
        for (int x = start; x < end; ++x) llr += std::log(scan.ratio[static_cast<std::size_t>(x)]);
        if (!(llr > 0)) return;
        SharedRegion region;
        region.start = start;
        region.end = end;
        region.affectedLod = llr / kLn10;
        region.searchLod = static_cast<double>(excluded.size()) * perExcluded;
        const std::size_t sharers = subsets.affected.size() - excluded.size();
        if (prune && relativesOnlyLower && sharers == fewestSharers && sharers < subsets.affected.size()) {
            const double atMost = region.affectedLod + region.searchLod;
            const bool standsFor = std::any_of(all.begin(), all.end(), [&](const SharedRegion& b) {
                return b.sharers.size() > sharers && start < b.end && b.start < end &&
                       b.lod >= kRepresentedShare * atMost;
            });
            if (standsFor) return;
        }
        region.unaffectedLod = unaffectedLod(input, model, subsets, start, end, weightsOf(scan, start, end), t);
        region.lod = region.affectedLod + region.unaffectedLod + region.searchLod;
        for (int r : subsets.affected) {
            if (std::find(excluded.begin(), excluded.end(), r) == excluded.end()) region.sharers.push_back(r);
        }
        all.push_back(std::move(region));
    };
    for (const auto& excluded : subsets.excluded) {
        const SubsetScan scan = scanSubset(excluded);
        const int snps = static_cast<int>(scan.posterior.size());
        for (int x = 0; x < snps;) {
            if (scan.posterior[static_cast<std::size_t>(x)] < 0.5) {
                ++x;
                continue;
            }
            int end = x;
            while (end < snps && scan.posterior[static_cast<std::size_t>(end)] >= 0.5) ++end;
            add(excluded, scan, x, end);
            x = end;
        }
    }
    // A region of all but some affected stretches past the one of more of
    // them wherever one left out is a carrier whose haplotype ends sooner:
    // where a region of more sharers inside it holds a fair share of its
    // evidence, that region stands for both.
    std::vector<char> represented(all.size(), 0);
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (std::size_t j = 0; j < all.size(); ++j) {
            const SharedRegion &a = all[i], &b = all[j];
            if (b.sharers.size() > a.sharers.size() && a.start < b.end && b.start < a.end &&
                b.lod >= kRepresentedShare * a.lod) {
                represented[i] = 1;
                break;
            }
        }
    }
    std::vector<SharedRegion> standing;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!represented[i]) standing.push_back(std::move(all[i]));
    }
    all = std::move(standing);
    std::stable_sort(all.begin(), all.end(), [](const SharedRegion& a, const SharedRegion& b) {
        if (a.lod != b.lod) return a.lod > b.lod;
        return a.start < b.start;
    });
    std::vector<SharedRegion> kept;
    for (auto& region : all) {
        const bool overlaps = std::any_of(kept.begin(), kept.end(), [&](const SharedRegion& k) {
            return region.start < k.end && k.start < region.end;
        });
        if (!overlaps) kept.push_back(std::move(region));
    }
    return kept;
}

void checkInput(const SharedInput& input) {
    VARNOCK_CHECK(input.genotypes.size() == input.roles.size());
    VARNOCK_CHECK(input.alleles.size() == input.cM.size());
    for (const auto& g : input.genotypes) VARNOCK_CHECK(g.size() >= input.alleles.size());
}

double logAdd(double a, double b) {
    if (a == -std::numeric_limits<double>::infinity()) return b;
    if (b == -std::numeric_limits<double>::infinity()) return a;
    const double m = std::max(a, b);
    return m + std::log(std::exp(a - m) + std::exp(b - m));
}

}  // namespace

std::vector<Segment> regionSegments(const std::vector<SharedRegion>& regions) {
    std::vector<Segment> segments;
    segments.reserve(regions.size());
    for (const SharedRegion& region : regions) segments.push_back(Segment{region.start, region.end});
    std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) { return a.start < b.start; });
    return segments;
}

const char* detectorName(Detector detector) { return detector == Detector::Shared ? "shared" : "window"; }

std::optional<Detector> parseDetector(std::string_view name) {
    if (name == "window") return Detector::Window;
    if (name == "shared") return Detector::Shared;
    return std::nullopt;
}

double SharedModel::phenocopyShare() const {
    const double share = penetrance + phenocopy > 0 ? phenocopy / (penetrance + phenocopy) : 0.0;
    return std::clamp(share, 0.01, 0.5);
}

namespace {

/// The two most frequent letters of the rows at SNP x, the smaller letter
/// first on a tie, with the first's frequency given half a count each side.
SnpAlleles countAllelesAt(std::span<const Haplotype> storage, std::span<const int> rows, std::size_t x) {
    std::array<int, 256> counts{};
    std::array<unsigned char, 256> seen{};
    std::size_t distinct = 0;
    for (int r : rows) {
        const char letter = storage[static_cast<std::size_t>(r)].alleles[x];
        if (letter == kMissingAllele) continue;
        const auto u = static_cast<unsigned char>(letter);
        if (counts[u]++ == 0) seen[distinct++] = u;
    }
    std::sort(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(distinct), [&](unsigned char a, unsigned char b) {
        if (counts[a] != counts[b]) return counts[a] > counts[b];
        return alleleRank(static_cast<char>(a)) < alleleRank(static_cast<char>(b));
    });
    SnpAlleles out;
    const double c1 = distinct > 0 ? counts[seen[0]] : 0;
    const double c2 = distinct > 1 ? counts[seen[1]] : 0;
    if (distinct > 0) out.first = static_cast<char>(seen[0]);
    if (distinct > 1) out.second = static_cast<char>(seen[1]);
    out.firstFrequency = (c1 + 0.5) / (c1 + c2 + 1.0);
    return out;
}

}  // namespace

std::vector<SnpAlleles> panelAlleles(std::span<const Haplotype> storage, std::span<const int> rows,
                                     std::size_t snpCount) {
    std::vector<SnpAlleles> out(snpCount);
    for (std::size_t x = 0; x < snpCount; ++x) out[x] = countAllelesAt(storage, rows, x);
    return out;
}

PanelLetterCounts::PanelLetterCounts(std::span<const Haplotype> storage, std::size_t snpCount)
    : source_(storage.data()),
      haplotypes_(storage.size()),
      first_(snpCount, 0),
      second_(snpCount, 0),
      firstCount_(snpCount, 0),
      secondCount_(snpCount, 0),
      hasSecond_(snpCount, 0),
      general_(snpCount, 0) {
    for (std::size_t x = 0; x < snpCount; ++x) {
        for (const Haplotype& h : storage) {
            const char letter = h.alleles[x];
            if (letter == kMissingAllele) continue;
            if (firstCount_[x] == 0 || letter == first_[x]) {
                first_[x] = letter;
                ++firstCount_[x];
            } else if (secondCount_[x] == 0 || letter == second_[x]) {
                second_[x] = letter;
                ++secondCount_[x];
            } else {
                general_[x] = 1;
            }
        }
        hasSecond_[x] = secondCount_[x] > 0 ? 1 : 0;
    }
}

void PanelLetterCounts::countLetters(const char* __restrict letters, std::uint8_t* __restrict m1,
                                     std::uint8_t* __restrict m2) const {
    const char* __restrict first = first_.data();
    const char* __restrict second = second_.data();
    const std::uint8_t* __restrict hasSecond = hasSecond_.data();
    const std::size_t snps = first_.size();
    const auto count = [&](std::size_t x) {
        m1[x] = static_cast<std::uint8_t>(m1[x] + (letters[x] == first[x] ? 1 : 0));
        m2[x] = static_cast<std::uint8_t>(m2[x] + ((letters[x] == second[x] ? 1 : 0) & hasSecond[x]));
    };
    // Bytes throughout, in blocks of a fixed 32 SNPs, so that the compiler
    // runs each block on whole vector registers.
    constexpr std::size_t kBlock = 32;
    std::size_t x = 0;
    for (; x + kBlock <= snps; x += kBlock) {
        for (std::size_t k = 0; k < kBlock; ++k) count(x + k);
    }
    for (; x < snps; ++x) count(x);
}

std::vector<SnpAlleles> PanelLetterCounts::alleles(std::span<const int> rows) const {
    const std::size_t snps = first_.size();
    std::vector<SnpAlleles> out(snps);
    // The haplotypes left out, walking the ascending rows.
    std::vector<int> left;
    VARNOCK_CHECK(std::is_sorted(rows.begin(), rows.end()));
    std::size_t next = 0;
    for (int h = 0; h < static_cast<int>(haplotypes_); ++h) {
        if (next < rows.size() && rows[next] == h) {
            ++next;
        } else {
            left.push_back(h);
        }
    }
    const std::span<const Haplotype> storage(source_, haplotypes_);
    // The left-out haplotypes' letters subtracted one haplotype at a time,
    // each read in order.
    std::vector<int> c1(firstCount_), c2(secondCount_);
    // Matches counted in bytes, up to 255 haplotypes at a time.
    std::vector<std::uint8_t> m1(snps), m2(snps);
    for (std::size_t from = 0; from < left.size(); from += 255) {
        std::fill(m1.begin(), m1.end(), 0);
        std::fill(m2.begin(), m2.end(), 0);
        for (std::size_t k = from; k < std::min(left.size(), from + 255); ++k) {
            countLetters(storage[static_cast<std::size_t>(left[k])].alleles.data(), m1.data(), m2.data());
        }
        for (std::size_t x = 0; x < snps; ++x) {
            c1[x] -= m1[x];
            c2[x] -= m2[x];
        }
    }
    for (std::size_t x = 0; x < snps; ++x) {
        if (general_[x]) {
            out[x] = countAllelesAt(storage, rows, x);
            continue;
        }
        int a1 = c1[x], a2 = c2[x];
        char a = first_[x], b = second_[x];
        if (a2 == 0) b = 0;
        if (a1 == 0) {
            a = b;
            b = 0;
            std::swap(a1, a2);
        }
        if (b != 0 && (a2 > a1 || (a2 == a1 && alleleRank(b) < alleleRank(a)))) {
            std::swap(a, b);
            std::swap(a1, a2);
        }
        out[x] = {a, b, (a1 + 0.5) / (a1 + a2 + 1.0)};
    }
    return out;
}

double consistencyLikelihood(std::span<const Genotype> calls, const SnpAlleles& alleles, int carried,
                             double errorRate) {
    // P(no first homozygote) + P(no second homozygote) - P(neither): the
    // chance that no two calls are opposite homozygotes.
    double noFirst = 1, noSecond = 1, neither = 1;
    int observed = 0;
    bool first = false, second = false;
    for (const Genotype& g : calls) {
        const int c = classOf(g, alleles);
        if (c == kNoEvidence) continue;
        ++observed;
        first |= c == kFirstFirst;
        second |= c == kSecondSecond;
        const double p = alleles.firstFrequency;
        noFirst *= 1.0 - classProbability(kFirstFirst, carried, p, errorRate);
        noSecond *= 1.0 - classProbability(kSecondSecond, carried, p, errorRate);
        neither *= classProbability(kFirstSecond, carried, p, errorRate);
    }
    if (observed < 2) return 1.0;
    const double consistent = noFirst + noSecond - neither;
    return first && second ? 1.0 - consistent : consistent;
}

double genotypeLogLikelihood(const Genotype& g, const SnpAlleles& alleles, int carried, double errorRate) {
    const int c = classOf(g, alleles);
    if (c == kNoEvidence) return 0.0;
    return std::log(classProbability(c, carried, alleles.firstFrequency, errorRate));
}

std::vector<SharedRegion> findSharedRegionsPlain(const SharedInput& input, const SharedModel& model) {
    checkInput(input);
    const Subsets subsets = subsetsOf(input, model);
    const std::size_t snps = input.alleles.size();
    if (subsets.excluded.empty() || snps == 0) return {};
    const double e = model.errorRate, pi = model.sharedPrior;
    const double rate = model.leaveRatePerCm / (1.0 - pi);

    // Per SNP, given the sharers: log P(calls | shared, first allele carried
    // by all), the same for the second, and log P(calls | not shared).
    struct Logs {
        std::vector<double> first, second;  ///< full genotype likelihoods, for the shared allele's weight
        std::vector<double> shared, none;   ///< the calls' consistency, shared or not
    };
    const auto logsOf = [&](const std::vector<int>& excluded) {
        Logs l{std::vector<double>(snps), std::vector<double>(snps), std::vector<double>(snps),
               std::vector<double>(snps)};
        std::vector<Genotype> calls;
        for (std::size_t x = 0; x < snps; ++x) {
            const SnpAlleles& a = input.alleles[x];
            const double p = a.firstFrequency;
            double lf = std::log(p), ls = std::log(1.0 - p);
            calls.clear();
            for (int r : subsets.affected) {
                if (std::find(excluded.begin(), excluded.end(), r) != excluded.end()) continue;
                const Genotype& g = input.genotypes[static_cast<std::size_t>(r)][x];
                calls.push_back(g);
                lf += genotypeLogLikelihood(g, a, 0, e);
                ls += genotypeLogLikelihood(g, a, 1, e);
            }
            l.first[x] = lf;
            l.second[x] = ls;
            l.shared[x] = std::log(p * consistencyLikelihood(calls, a, 0, e) +
                                   (1.0 - p) * consistencyLikelihood(calls, a, 1, e));
            l.none[x] = std::log(consistencyLikelihood(calls, a, -1, e));
        }
        return l;
    };

    return collectRegions(input, model, subsets, [&](const std::vector<int>& excluded) {
        auto logs = std::make_shared<Logs>(logsOf(excluded));
        const auto emit = [logs](std::size_t x, int state) {
            return state == 0 ? logs->none[x] : logs->shared[x];
        };
        const auto logSwitch = [&](std::size_t x, int from, int to) {
            const double d = std::max(input.cM[x] - input.cM[x - 1], model.minimumDistanceCm);
            const double t = -std::expm1(-rate * d);
            const double into = to == 1 ? pi : 1.0 - pi;
            return std::log(from == to ? 1.0 - (1.0 - into) * t : into * t);
        };
        // Forward and backward in log space.
        std::vector<std::array<double, 2>> f(snps), b(snps);
        f[0] = {std::log(1.0 - pi) + emit(0, 0), std::log(pi) + emit(0, 1)};
        for (std::size_t x = 1; x < snps; ++x) {
            for (int s = 0; s < 2; ++s) {
                f[x][s] = logAdd(f[x - 1][0] + logSwitch(x, 0, s), f[x - 1][1] + logSwitch(x, 1, s)) + emit(x, s);
            }
        }
        b[snps - 1] = {0.0, 0.0};
        for (std::size_t x = snps - 1; x-- > 0;) {
            for (int s = 0; s < 2; ++s) {
                b[x][s] = logAdd(logSwitch(x + 1, s, 0) + emit(x + 1, 0) + b[x + 1][0],
                                 logSwitch(x + 1, s, 1) + emit(x + 1, 1) + b[x + 1][1]);
            }
        }
        SubsetScan scan;
        scan.posterior.resize(snps);
        for (std::size_t x = 0; x < snps; ++x) {
            const double p0 = f[x][0] + b[x][0], p1 = f[x][1] + b[x][1];
            scan.posterior[x] = 1.0 / (1.0 + std::exp(p0 - p1));
        }
        scan.ratio.resize(snps);
        for (std::size_t x = 0; x < snps; ++x) scan.ratio[x] = std::exp(emit(x, 1) - emit(x, 0));
        scan.firstWeight = [logs](std::size_t x) {
            return 1.0 / (1.0 + std::exp(logs->second[x] - logs->first[x]));
        };
        return scan;
    }, false);
}

namespace {

/// The fast version's scan of a subset. The affected's calls at a SNP are
/// alike given the state, so their consistency depends on three numbers
/// only: how many have a call, and whether some are homozygous for either
/// allele. Per SNP the class probabilities of either carried allele and of
/// none are tabled once, with the affected's call classes and their counts
/// over all affected; a subset's counts are those less its left-out
/// affected's classes.
class FastScanner {
public:
    FastScanner(const SharedInput& input, const SharedModel& model, const Subsets& subsets)
        : subsets_(subsets), snps_(input.alleles.size()), n_(subsets.affected.size()), pi_(model.sharedPrior),
          e_(model.errorRate) {
        p_.resize(snps_);
        classes_.resize(snps_ * n_);
        counts_.assign(snps_, {0, 0, 0, 0});
        for (std::size_t x = 0; x < snps_; ++x) p_[x] = input.alleles[x].firstFrequency;
        // SNP by SNP, every affected's call at once: each SNP's alleles and
        // counts are touched once, each record's calls still read in order.
        std::vector<const Genotype*> calls;
        for (int r : subsets.affected) calls.push_back(input.genotypes[static_cast<std::size_t>(r)].data());
        for (std::size_t x = 0; x < snps_; ++x) {
            const SnpAlleles& a = input.alleles[x];
            std::array<int, 4>& count = counts_[x];
            for (std::size_t i = 0; i < n_; ++i) {
                const auto c = classOf(calls[i][x], a);
                classes_[i * snps_ + x] = c;
                ++count[c];
            }
        }
        t_ = switchChances(input.cM, model.leaveRatePerCm / (1.0 - pi_), model.minimumDistanceCm);
        // The emission ratios every subset of all but one asks for: with all
        // the SNP's calls, and with one call fewer either way.
        std::vector<Memo> memo(std::size_t{1} << kMemoBits);
        full_.resize(snps_);
        if (subsets.excluded.size() > 1) lessOne_.resize(snps_);
        for (std::size_t x = 0; x < snps_; ++x) {
            const auto& c = counts_[x];
            const int observed = c[0] + c[1] + c[2];
            full_[x] = emissionRatio(memo, x, observed, c[kFirstFirst] > 0 && c[kSecondSecond] > 0);
            if (!lessOne_.empty()) {
                lessOne_[x] = {emissionRatio(memo, x, observed - 1, false), emissionRatio(memo, x, observed - 1, true)};
            }
        }
    }

    SubsetScan scan(const std::vector<int>& excluded) const {
        auto left = std::make_shared<std::vector<std::size_t>>();  // positions in subsets.affected
        for (int r : excluded) {
            left->push_back(static_cast<std::size_t>(
                std::find(subsets_.affected.begin(), subsets_.affected.end(), r) - subsets_.affected.begin()));
        }
        SubsetScan scan;
        scan.ratio.resize(snps_);
        for (std::size_t x = 0; x < snps_; ++x) {
            const auto c = countsAt(x, *left);
            const int observed = c[0] + c[1] + c[2];
            const int fewer = counts_[x][0] + counts_[x][1] + counts_[x][2] - observed;
            const bool conflict = c[kFirstFirst] > 0 && c[kSecondSecond] > 0;
            scan.ratio[x] = fewer == 0   ? full_[x]
                            : fewer == 1 ? lessOne_[x][conflict ? 1 : 0]
                                         : emissionRatio(x, observed, conflict);
        }
        scan.posterior = posteriorShared(scan.ratio, t_, pi_);
        scan.firstWeight = [this, left](std::size_t x) {
            const auto c = countsAt(x, *left);
            const double p = p_[x];
            // The calls' chance with no allele in common divides both
            // alternatives alike, so it cancels; at least (E/2)^n, no underflow.
            double f = p, s = 1.0 - p;
            for (int k = 0; k < 3; ++k) {
                f *= power(classProbability(k, 0, p, e_), c[k]);
                s *= power(classProbability(k, 1, p, e_), c[k]);
            }
            return f / (f + s);
        };
        return scan;
    }

private:
    static double power(double base, int n) {
        double out = 1;
        for (int i = 0; i < n; ++i) out *= base;
        return out;
    }

    std::array<int, 4> countsAt(std::size_t x, const std::vector<std::size_t>& left) const {
        std::array<int, 4> c = counts_[x];
        for (std::size_t i : left) --c[classes_[i * snps_ + x]];
        return c;
    }

    /// P(the calls' consistency | shared) / P(it | not shared) at SNP x for
    /// `observed` calls, some two opposite homozygotes or not.
    double emissionRatio(std::size_t x, int observed, bool conflict) const {
        if (observed < 2) return 1.0;
        return ratioFor(p_[x], observed, conflict);
    }

    /// emissionRatio through `memo`. The ratio depends on the frequency and
    /// the two counts only, and the panel's frequencies repeat from SNP to
    /// SNP: a ratio met before is taken from the memo (the same arithmetic,
    /// so the same bits).
    struct Memo {
        double p = 0;
        int observed = 0;
        bool conflict = false, used = false;
        double ratio = 0;
    };
    static constexpr int kMemoBits = 12;
    double emissionRatio(std::vector<Memo>& memo, std::size_t x, int observed, bool conflict) const {
        if (observed < 2) return 1.0;
        const double p = p_[x];
        std::uint64_t bits = 0;
        std::memcpy(&bits, &p, sizeof bits);
        const std::uint64_t key = bits ^ (static_cast<std::uint64_t>(observed) << 1 | (conflict ? 1U : 0U));
        Memo& m = memo[(key * 0x9e3779b97f4a7c15ULL) >> (64 - kMemoBits)];
        if (m.used && m.p == p && m.observed == observed && m.conflict == conflict) return m.ratio;
        m = {p, observed, conflict, true, ratioFor(p, observed, conflict)};
        return m.ratio;
    }

    double ratioFor(double p, int observed, bool conflict) const {
        const auto consistency = [&](int carried) {
            const double consistent = power(1.0 - classProbability(kFirstFirst, carried, p, e_), observed) +
                                      power(1.0 - classProbability(kSecondSecond, carried, p, e_), observed) -
                                      power(classProbability(kFirstSecond, carried, p, e_), observed);
            return conflict ? 1.0 - consistent : consistent;
        };
        const double shared = p * consistency(0) + (1.0 - p) * consistency(1);
        return std::clamp(shared / consistency(-1), 1e-300, 1e300);
    }

    const Subsets& subsets_;
    std::size_t snps_, n_;
    double pi_, e_;
    std::vector<double> p_;
    std::vector<std::uint8_t> classes_;  ///< per affected (in subsets.affected order), per SNP
    std::vector<std::array<int, 4>> counts_;
    std::vector<double> t_;
    std::vector<double> full_;                  ///< per SNP: the ratio with every call
    std::vector<std::array<double, 2>> lessOne_;  ///< per SNP: one call fewer, consistent or conflicting (with subsets)
};

}  // namespace

std::vector<SharedRegion> findSharedRegions(const SharedInput& input, const SharedModel& model) {
    checkInput(input);
    const Subsets subsets = subsetsOf(input, model);
    if (subsets.excluded.empty() || input.alleles.empty()) return {};
    const FastScanner scanner(input, model, subsets);
    return collectRegions(
        input, model, subsets, [&](const std::vector<int>& excluded) { return scanner.scan(excluded); }, true);
}

std::vector<double> sharedPosterior(const SharedInput& input, const SharedModel& model) {
    checkInput(input);
    SharedModel all = model;
    all.maxExcluded = 0;
    const Subsets subsets = subsetsOf(input, all);
    if (subsets.excluded.empty() || input.alleles.empty()) return std::vector<double>(input.alleles.size(), 0.0);
    return FastScanner(input, all, subsets).scan({}).posterior;
}

}  // namespace varnock
