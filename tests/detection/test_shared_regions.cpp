// The shared-region detector's kernel on small drawn families: the fast
// version against the plain one, the emissions and the chain against hand
// and brute-force values, and the behaviours it exists for (an error inside
// a region, missing calls, unaffected relatives, phenocopies).
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "detection/shared_regions.h"

namespace varnock {
namespace {

/// A drawn family on one chromosome of `snps` SNPs, 0.01 cM apart, two
/// letters A and G at each with a drawn frequency. Every record draws two
/// haplotypes from the frequencies; those listed in `sharers` carry one
/// common haplotype H on their first copy over [from, to).
///
///        SNP:  0 ........ from ======== to ........ snps
///   sharers:   random     H (common)       random
///   others:    random throughout (or as a test sets them)
struct DrawnFamily {
    std::vector<SnpAlleles> alleles;
    std::vector<double> cM;
    std::vector<std::vector<Genotype>> genotypes;
    std::vector<SharedRole> roles;
    std::vector<char> shared;  ///< H's letters
    std::vector<std::vector<char>> first;  ///< each record's first copy
    std::vector<std::span<const Genotype>> spans;

    SharedInput input() {
        spans.assign(genotypes.begin(), genotypes.end());
        return {spans, roles, alleles, cM};
    }
};

DrawnFamily drawFamily(int snps, const std::vector<SharedRole>& roles, const std::vector<int>& sharers, int from,
                       int to, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    DrawnFamily f;
    f.roles = roles;
    for (int x = 0; x < snps; ++x) {
        f.alleles.push_back({'A', 'G', 0.1 + 0.8 * unit(rng)});
        f.cM.push_back(0.01 * x);
    }
    const auto draw = [&](int x) { return unit(rng) < f.alleles[x].firstFrequency ? 'A' : 'G'; };
    for (int x = 0; x < snps; ++x) f.shared.push_back(draw(x));
    for (std::size_t r = 0; r < roles.size(); ++r) {
        const bool sharer = std::find(sharers.begin(), sharers.end(), static_cast<int>(r)) != sharers.end();
        std::vector<Genotype> g;
        std::vector<char> first;
        for (int x = 0; x < snps; ++x) {
            const char a = sharer && x >= from && x < to ? f.shared[x] : draw(x);
            first.push_back(a);
            g.push_back(orderedGenotype(a, draw(x)));
        }
        f.genotypes.push_back(std::move(g));
        f.first.push_back(std::move(first));
    }
    return f;
}

std::vector<SharedRole> roles(int affected, int unaffected = 0) {
    std::vector<SharedRole> r(static_cast<std::size_t>(affected), SharedRole::Affected);
    r.insert(r.end(), static_cast<std::size_t>(unaffected), SharedRole::Unaffected);
    return r;
}

std::vector<int> range(int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(i);
    return v;
}

/// Checks the invariants of every answer: regions inside the panel, not
/// overlapping, best first, lod the sum of its parts.
void verifyRegions(const std::vector<SharedRegion>& regions, int snps) {
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const auto& r = regions[i];
        EXPECT_LE(0, r.start);
        EXPECT_LT(r.start, r.end);
        EXPECT_LE(r.end, snps);
        EXPECT_GT(r.affectedLod, 0);
        EXPECT_NEAR(r.lod, r.affectedLod + r.unaffectedLod + r.searchLod, 1e-9);
        if (i > 0) {
            EXPECT_GE(regions[i - 1].lod, r.lod);
        }
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_FALSE(r.start < regions[j].end && regions[j].start < r.end) << "regions " << i << " and " << j;
        }
    }
}

/// The region holding SNP x, or null.
const SharedRegion* holding(const std::vector<SharedRegion>& regions, int x) {
    for (const auto& r : regions) {
        if (r.start <= x && x < r.end) return &r;
    }
    return nullptr;
}

TEST(SharedRegions, EmissionsMatchTheErrorModelByHand) {
    // p = 0.7, E = 0.01. Carrying A: true AA with p, AG with q; the call
    // shows the truth with 1 - E and either other genotype with E / 2.
    const SnpAlleles a{'A', 'G', 0.7};
    const double e = 0.01;
    const auto ll = [&](Genotype g, int carried) { return std::exp(genotypeLogLikelihood(g, a, carried, e)); };
    EXPECT_NEAR(ll({'A', 'A'}, 0), 0.7 * 0.99 + 0.3 * 0.005, 1e-12);
    EXPECT_NEAR(ll({'A', 'G'}, 0), 0.3 * 0.99 + 0.7 * 0.005, 1e-12);
    EXPECT_NEAR(ll({'G', 'G'}, 0), 0.005, 1e-12);
    EXPECT_NEAR(ll({'G', 'G'}, 1), 0.3 * 0.99 + 0.7 * 0.005, 1e-12);
    // Two haplotypes from the panel: AA 0.49, AG 0.42, GG 0.09 before errors.
    EXPECT_NEAR(ll({'A', 'A'}, -1), 0.49 * 0.99 + 0.51 * 0.005, 1e-12);
    EXPECT_NEAR(ll({'A', 'G'}, -1), 0.42 * 0.99 + 0.58 * 0.005, 1e-12);
    // A missing call and a letter outside the two are no evidence.
    for (int carried : {-1, 0, 1}) {
        EXPECT_EQ(genotypeLogLikelihood(kMissingGenotype, a, carried, e), 0.0);
        EXPECT_EQ(genotypeLogLikelihood({'A', 'T'}, a, carried, e), 0.0);
    }
}

TEST(SharedRegions, ConsistencyMatchesEveryCallPatternEnumerated) {
    // Three calls: the chance of their consistency (no two opposite
    // homozygotes, or some two) against the sum over all 27 patterns of
    // observed classes, each the product of the calls' class probabilities.
    const SnpAlleles a{'A', 'G', 0.65};
    const double e = 0.03;
    const Genotype kinds[3] = {{'A', 'A'}, {'A', 'G'}, {'G', 'G'}};
    for (int carried : {-1, 0, 1}) {
        double conflicting = 0;
        for (int pattern = 0; pattern < 27; ++pattern) {
            const int c[3] = {pattern % 3, pattern / 3 % 3, pattern / 9};
            double w = 1;
            for (int k : c) w *= std::exp(genotypeLogLikelihood(kinds[k], a, carried, e));
            const bool first = c[0] == 0 || c[1] == 0 || c[2] == 0, second = c[0] == 2 || c[1] == 2 || c[2] == 2;
            if (first && second) conflicting += w;
        }
        const std::vector<Genotype> consistent{{'A', 'A'}, {'A', 'G'}, {'A', 'A'}};
        const std::vector<Genotype> conflict{{'A', 'A'}, {'A', 'G'}, {'G', 'G'}};
        EXPECT_NEAR(consistencyLikelihood(conflict, a, carried, e), conflicting, 1e-12) << carried;
        EXPECT_NEAR(consistencyLikelihood(consistent, a, carried, e), 1 - conflicting, 1e-12) << carried;
        // A missing call is left out.
        const std::vector<Genotype> withMissing{{'A', 'A'}, kMissingGenotype, {'A', 'G'}};
        EXPECT_NEAR(consistencyLikelihood(withMissing, a, carried, e),
                    consistencyLikelihood(std::vector<Genotype>{{'A', 'A'}, {'A', 'G'}}, a, carried, e), 1e-15);
    }
    // One call alone is always consistent.
    EXPECT_EQ(consistencyLikelihood(std::vector<Genotype>{{'G', 'G'}, kMissingGenotype}, a, 0, e), 1.0);
}

TEST(SharedRegions, PosteriorMatchesEveryPathEnumerated) {
    // Three affected, five SNPs: the posterior of "shared" at each SNP
    // against the sum over all 32 paths of the chain.
    DrawnFamily f = drawFamily(5, roles(3), range(3), 1, 4, 3);
    f.genotypes[2][2] = {'G', 'G'};
    f.genotypes[0][2] = {'A', 'A'};  // a conflict at SNP 2
    f.genotypes[1][3] = kMissingGenotype;
    f.cM = {0.0, 0.5, 0.5, 2.0, 7.0};  // two SNPs at one map position
    SharedModel model;
    model.errorRate = 0.02;
    model.leaveRatePerCm = 0.3;
    model.sharedPrior = 0.2;
    const auto posterior = sharedPosterior(f.input(), model);
    const double pi = model.sharedPrior, rate = model.leaveRatePerCm / (1 - pi);
    const auto emit = [&](int x, int state) {
        const SnpAlleles& a = f.alleles[x];
        const std::vector<Genotype> calls{f.genotypes[0][x], f.genotypes[1][x], f.genotypes[2][x]};
        if (state == 0) return consistencyLikelihood(calls, a, -1, model.errorRate);
        return a.firstFrequency * consistencyLikelihood(calls, a, 0, model.errorRate) +
               (1 - a.firstFrequency) * consistencyLikelihood(calls, a, 1, model.errorRate);
    };
    std::vector<double> shared(5, 0.0);
    double total = 0;
    for (int path = 0; path < 32; ++path) {
        const auto state = [&](int x) { return (path >> x) & 1; };
        double w = (state(0) ? pi : 1 - pi) * emit(0, state(0));
        for (int x = 1; x < 5; ++x) {
            const double t = 1 - std::exp(-rate * std::max(f.cM[x] - f.cM[x - 1], model.minimumDistanceCm));
            const double into = state(x) ? pi : 1 - pi;
            w *= (state(x) == state(x - 1) ? 1 - (1 - into) * t : into * t) * emit(x, state(x));
        }
        total += w;
        for (int x = 0; x < 5; ++x) {
            if (state(x)) shared[x] += w;
        }
    }
    for (int x = 0; x < 5; ++x) EXPECT_NEAR(posterior[x], shared[x] / total, 1e-12) << "SNP " << x;
}

TEST(SharedRegions, FastAgreesWithPlain) {
    // Families with and without unaffected relatives, missing calls, wrong
    // calls, subsets, one letter or three at a SNP.
    struct Case {
        int affected, unaffected, excluded;
        double errorRate, penetrance, phenocopy;
        unsigned seed;
    };
    for (const Case c : {Case{6, 0, 0, 1e-3, 1.0, 0.0, 1}, Case{5, 2, 0, 1e-2, 1.0, 0.0, 2},
                         Case{6, 2, 1, 1e-3, 0.7, 0.02, 3}, Case{7, 1, 2, 5e-3, 0.9, 0.05, 4},
                         Case{2, 1, 0, 0.1, 0.5, 0.1, 5}}) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        std::vector<int> sharers = range(c.affected);
        if (c.excluded > 0) sharers.erase(sharers.begin());  // a phenocopy
        sharers.push_back(c.affected);                         // an unaffected carrier, if any
        DrawnFamily f = drawFamily(1500, roles(c.affected, c.unaffected), sharers, 500, 900, c.seed);
        std::mt19937 rng(c.seed);
        for (int k = 0; k < 60; ++k) {
            auto& g = f.genotypes[rng() % f.genotypes.size()][rng() % 1500];
            g = k % 3 == 0 ? kMissingGenotype : k % 3 == 1 ? Genotype{'G', 'G'} : Genotype{'C', 'T'};
        }
        f.alleles[10] = {'A', 0, 0.95};  // one letter in the panel
        SharedModel model;
        model.errorRate = c.errorRate;
        model.penetrance = c.penetrance;
        model.phenocopy = c.phenocopy;
        model.maxExcluded = c.excluded;
        const auto fast = findSharedRegions(f.input(), model);
        const auto plain = findSharedRegionsPlain(f.input(), model);
        verifyRegions(fast, 1500);
        ASSERT_EQ(fast.size(), plain.size());
        ASSERT_FALSE(fast.empty());
        for (std::size_t i = 0; i < fast.size(); ++i) {
            EXPECT_EQ(fast[i].start, plain[i].start);
            EXPECT_EQ(fast[i].end, plain[i].end);
            EXPECT_EQ(fast[i].sharers, plain[i].sharers);
            EXPECT_NEAR(fast[i].affectedLod, plain[i].affectedLod, 1e-6 * std::max(1.0, plain[i].affectedLod));
            EXPECT_NEAR(fast[i].unaffectedLod, plain[i].unaffectedLod, 1e-6);
            EXPECT_EQ(fast[i].searchLod, plain[i].searchLod);
        }
    }
}

TEST(SharedRegions, OneWrongCallDoesNotCutARegion) {
    // Eight affected share H over [800, 1200); one call inside is wrong, an
    // opposite homozygote that no haplotype of the region explains.
    DrawnFamily f = drawFamily(2000, roles(8), range(8), 800, 1200, 7);
    const char other = f.shared[1000] == 'A' ? 'G' : 'A';
    f.genotypes[3][1000] = {other, other};
    const auto regions = findSharedRegions(f.input(), SharedModel{});
    verifyRegions(regions, 2000);
    ASSERT_FALSE(regions.empty());
    const SharedRegion& top = regions.front();
    EXPECT_LE(top.start, 810);
    EXPECT_GE(top.end, 1190);
    EXPECT_LE(800 - 40, top.start);  // and not much beyond the truth
    EXPECT_GE(1200 + 40, top.end);
    EXPECT_EQ(top.sharers, range(8));
    EXPECT_EQ(holding(regions, 1000), &top);
}

TEST(SharedRegions, MissingCallsAreNoEvidence) {
    // One affected has no call over the whole shared stretch: the region is
    // still found with every affected, on the others' evidence alone.
    DrawnFamily f = drawFamily(2000, roles(6), range(6), 800, 1200, 8);
    const double full = findSharedRegions(f.input(), SharedModel{}).front().affectedLod;
    for (int x = 700; x < 1300; ++x) f.genotypes[5][x] = kMissingGenotype;
    const auto regions = findSharedRegions(f.input(), SharedModel{});
    ASSERT_FALSE(regions.empty());
    EXPECT_LE(regions.front().start, 810);
    EXPECT_GE(regions.front().end, 1190);
    EXPECT_EQ(regions.front().sharers, range(6));
    EXPECT_LT(regions.front().affectedLod, full);
    // Dropping the record altogether gives the same evidence over the stretch.
    DrawnFamily without = f;
    without.genotypes.pop_back();
    without.roles.pop_back();
    const auto five = findSharedRegions(without.input(), SharedModel{});
    EXPECT_EQ(five.front().start, regions.front().start);
    EXPECT_EQ(five.front().end, regions.front().end);
    EXPECT_NEAR(five.front().affectedLod, regions.front().affectedLod, 1e-9);
}

TEST(SharedRegions, UnaffectedRelativesWeighByDescentNotByState) {
    // Six affected share H over [800, 1200); record 6 is unaffected.
    const auto atLocus = [](DrawnFamily& f, double penetrance) {
        SharedModel model;
        model.penetrance = penetrance;
        const auto regions = findSharedRegions(f.input(), model);
        const SharedRegion* r = holding(regions, 1000);
        EXPECT_NE(r, nullptr);
        return r ? *r : SharedRegion{};
    };
    // Not carrying H: the relative's status says nothing.
    DrawnFamily alone = drawFamily(2000, roles(6, 1), range(6), 800, 1200, 9);
    EXPECT_GT(atLocus(alone, 1.0).unaffectedLod, -0.3);

    // Carrying H by descent over the whole stretch: at F = 1 that counts
    // strongly against the region (more than 4 LOD); at F = 0.5 a carrier
    // stays unaffected half the time, which costs log10 2.
    DrawnFamily sharing = drawFamily(2000, roles(6, 1), range(7), 800, 1200, 9);
    const SharedRegion strict = atLocus(sharing, 1.0);
    EXPECT_LT(strict.unaffectedLod, -4);
    EXPECT_NEAR(strict.lod, strict.affectedLod + strict.unaffectedLod, 1e-9);
    EXPECT_NEAR(atLocus(sharing, 0.5).unaffectedLod, std::log10(0.5), 0.05);

    // Resembling H by state (its first copy agrees with H at nine SNPs in
    // ten, as an unrelated haplotype of a common stretch may) is no veto.
    DrawnFamily resembling = alone;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int x = 800; x < 1200; ++x) {
        const char a = rng() % 10 == 0 ? (alone.shared[x] == 'A' ? 'G' : 'A') : alone.shared[x];
        const char b = unit(rng) < alone.alleles[x].firstFrequency ? 'A' : 'G';
        resembling.genotypes[6][x] = orderedGenotype(a, b);
    }
    EXPECT_GT(atLocus(resembling, 1.0).unaffectedLod, -1.0);
}

TEST(SharedRegions, AllButOneFoundWhenOneAffectedIsAPhenocopy) {
    // Record 2 of seven affected does not carry H.
    std::vector<int> sharers = {0, 1, 3, 4, 5, 6};
    DrawnFamily f = drawFamily(2000, roles(7), sharers, 800, 1200, 10);
    SharedModel model;
    model.penetrance = 0.7;
    model.phenocopy = 0.02;
    model.maxExcluded = 1;
    const auto regions = findSharedRegions(f.input(), model);
    verifyRegions(regions, 2000);
    ASSERT_FALSE(regions.empty());
    const SharedRegion& top = regions.front();
    EXPECT_EQ(top.sharers, sharers);
    EXPECT_LE(top.start, 810);
    EXPECT_GE(top.end, 1190);
    // The search is paid for: the prior odds of one phenocopy, 0.02 / 0.72.
    const double rho = 0.02 / 0.72;
    EXPECT_NEAR(top.searchLod, std::log10(rho / (1 - rho)), 1e-12);
    // Without the search no region of all seven holds the stretch.
    model.maxExcluded = 0;
    const auto strict = findSharedRegions(f.input(), model);
    const SharedRegion* r = holding(strict, 1000);
    EXPECT_TRUE(r == nullptr || r->end - r->start < 100);
}

TEST(SharedRegions, NothingToShareWithoutTwoAffected) {
    DrawnFamily f = drawFamily(300, roles(1, 2), range(3), 100, 200, 11);
    EXPECT_TRUE(findSharedRegions(f.input(), SharedModel{}).empty());
    EXPECT_TRUE(findSharedRegionsPlain(f.input(), SharedModel{}).empty());
    f.roles = {SharedRole::Ignored, SharedRole::Ignored, SharedRole::Ignored};
    EXPECT_TRUE(findSharedRegions(f.input(), SharedModel{}).empty());
}

TEST(SharedRegions, PanelAllelesCountTheRowsGiven) {
    std::vector<Haplotype> panel{Haplotype("AAC."), Haplotype("AGCT"), Haplotype("GGTT"), Haplotype("CCCT")};
    const std::vector<int> rows{0, 1, 2};
    const auto a = panelAlleles(panel, rows, 4);
    EXPECT_EQ(a[0].first, 'A');
    EXPECT_EQ(a[0].second, 'G');
    EXPECT_NEAR(a[0].firstFrequency, 2.5 / 4.0, 1e-12);
    EXPECT_EQ(a[1].first, 'G');  // two G, one A
    EXPECT_EQ(a[2].first, 'C');
    EXPECT_EQ(a[3].first, 'T');  // the missing letter is not counted
    EXPECT_EQ(a[3].second, 0);
    EXPECT_NEAR(a[3].firstFrequency, 2.5 / 3.0, 1e-12);
}

/// The prepared counts' alleles of `rows`, SNP by SNP, against a count of them.
void expectSameAlleles(const PanelLetterCounts& counts, const std::vector<Haplotype>& panel,
                       const std::vector<int>& rows, int snps) {
    const auto prepared = counts.alleles(rows);
    const auto counted = panelAlleles(panel, rows, static_cast<std::size_t>(snps));
    for (int x = 0; x < snps; ++x) {
        EXPECT_EQ(prepared[x].first, counted[x].first) << x;
        EXPECT_EQ(prepared[x].second, counted[x].second) << x;
        EXPECT_EQ(prepared[x].firstFrequency, counted[x].firstFrequency) << x;
    }
}

TEST(SharedRegions, PreparedLetterCountsMatchACountOfTheRows) {
    // Panels of two, three or one letter per SNP, with missing letters and
    // ties, less various haplotypes.
    std::mt19937 rng(12);
    std::vector<Haplotype> panel(40);
    const std::string letters = "AGC.";
    for (auto& h : panel) {
        for (int x = 0; x < 300; ++x) {
            const int kinds = x % 3 == 0 ? 1 : x % 3 == 1 ? 2 : 4;
            h.alleles.push_back(letters[rng() % kinds]);
        }
    }
    const PanelLetterCounts counts(panel, 300);
    EXPECT_TRUE(counts.preparedFrom(panel));
    for (const std::vector<int>& rows : {std::vector<int>{}, range(40), std::vector<int>{0, 1, 2, 3}, [&] {
             std::vector<int> r;
             for (int h = 0; h < 40; ++h) {
                 if (rng() % 3) r.push_back(h);
             }
             return r;
         }()}) {
        expectSameAlleles(counts, panel, rows, 300);
    }
    // More haplotypes left out than a byte counts (they are counted 255 at
    // a time), over a number of SNPs that no block size divides.
    std::vector<Haplotype> large(600);
    for (auto& h : large) {
        for (int x = 0; x < 77; ++x) h.alleles.push_back(letters[rng() % (x % 2 ? 2 : 3)]);
    }
    const PanelLetterCounts largeCounts(large, 77);
    const std::vector<int> few{3, 100, 599};
    expectSameAlleles(largeCounts, large, few, 77);
}

}  // namespace
}  // namespace varnock
