// The carrier sampler against the enumeration of every carrier
// configuration, its refusals, and simulations whose carriers it fixes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>

#include "engine/engine.h"
#include "simulation/carriers.h"
#include "simulation/descent.h"
#include "state/errors.h"
#include "state/loaders.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

using test::TempDir;

/// The store after loading `fam` (PLINK layout) under `model`.
AnalysisState loadFamily(const std::string& fam, DiseaseModel model, const std::string& carrier = {}) {
    TempDir dir;
    dir.write("p.fam", fam);
    AnalysisState state;
    state.diseaseModel = model;
    loadPedigree(state, "p.fam", carrier);
    return state;
}

CarrierFamily familyOf(const std::string& fam, const std::string& carrier = {}) {
    return carrierFamily(loadFamily(fam, DiseaseModel{0.5, 0.5, 0}, carrier));
}

// Phenotypes: 2 affected, 1 unaffected, 0 unknown.

//   g1 (2, carrier) ── g2 (1)
//          │
//     p (1) ── s (1)          p is an obligate carrier when r
//          │                  is affected and R = 0
//       r (2)   u (0)
const char* const kObligate =
    "F g1 0 0 1 2\nF g2 0 0 2 1\nF p g1 g2 1 1\nF s 0 0 2 1\nF r p s 1 2\nF u p s 2 0\n";

//   a (2) ── b (1)
//        │
//   c1 (2) c2 (2) c3 (1) c4 (2)     one of the affected may be a phenocopy
const char* const kSibship =
    "F a 0 0 1 2\nF b 0 0 2 1\nF c1 a b 1 2\nF c2 a b 2 2\nF c3 a b 1 1\nF c4 a b 2 2\n";

//        A (2, carrier) ── B (1)
//          ┌──────┴──────┐
//   D ── C (2)         E (0) ── F
//     │                   │
//     G (2) ──────────── H (1)        first cousins marry: a loop
//              │
//        I (2)    J (0)              I may carry the allele twice
const char* const kCousins =
    "F A 0 0 1 2\nF B 0 0 2 1\nF C A B 1 2\nF D 0 0 2 1\nF E A B 2 0\nF F 0 0 1 1\n"
    "F G C D 1 2\nF H F E 2 1\nF I G H 1 2\nF J G H 2 0\n";

//   x (0) ── c (2, carrier)     the carrier is a mother; two half-sib lines
//       │           ── y (1)    meet in a second loop
//   k1 (1)      │
//            k2 (2) ── k1
//                 │
//               z (2)
const char* const kHalfSibs =
    "F x 0 0 1 0\nF c 0 0 2 2\nF y 0 0 1 1\nF k1 x c 1 1\nF k2 y c 2 2\nF z k1 k2 1 2\nF w k1 k2 2 0\n";

struct Model {
    double penetrance, phenocopy;
};
const Model kModels[] = {{1.0, 0.0}, {0.8, 0.0}, {0.7, 0.05}, {1.0, 0.1}, {0.3, 0.3}};

TEST(CarrierSampler, MatchesTheEnumerationOfEveryConfiguration) {
    const char* const pedigrees[] = {kObligate, kSibship, kCousins, kHalfSibs};
    Random random;
    random.seed(2024);
    constexpr int kDraws = 20000;
    int compared = 0;
    for (const char* fam : pedigrees) {
        const CarrierFamily family = familyOf(fam);
        for (const Model& model : kModels) {
            const std::string context =
                std::string(fam).substr(0, 40) + "... F=" + std::to_string(model.penetrance) +
                " R=" + std::to_string(model.phenocopy);
            double probability = 0;
            const auto enumerated = enumerateCarrierStates(family, model.penetrance, model.phenocopy, &probability);
            const CarrierSampler sampler(family, model.penetrance, model.phenocopy);
            ASSERT_EQ(sampler.possible(), probability > 0) << context;
            if (probability == 0) continue;
            ++compared;
            EXPECT_NEAR(sampler.logProbability(), std::log(probability), 1e-12) << context;
            const auto exact = carrierStateMarginals(family, model.penetrance, model.phenocopy);
            std::vector<std::array<int, kCarrierStates>> counts(family.phenotype.size(), {0, 0, 0, 0});
            for (int d = 0; d < kDraws; ++d) {
                const std::vector<int> draw = sampler.draw(random);
                for (std::size_t i = 0; i < draw.size(); ++i) ++counts[i][static_cast<std::size_t>(draw[i])];
            }
            for (std::size_t i = 0; i < family.phenotype.size(); ++i) {
                for (std::size_t s = 0; s < kCarrierStates; ++s) {
                    const double p = enumerated[i][s];
                    EXPECT_NEAR(exact[i][s], p, 1e-12) << context << " member " << i << " state " << s;
                    // The drawn share of each state within 4.5 binomial
                    // standard errors; a state of probability 0 or 1 exactly.
                    const double share = counts[i][s] / static_cast<double>(kDraws);
                    EXPECT_NEAR(share, p, 4.5 * std::sqrt(p * (1 - p) / kDraws) + 1e-12)
                        << context << " member " << i << " state " << s;
                }
            }
            const auto carriers = carrierMarginals(family, model.penetrance, model.phenocopy);
            for (std::size_t i = 0; i < carriers.size(); ++i) {
                EXPECT_NEAR(carriers[i], 1.0 - enumerated[i][kCarriesNone], 1e-12) << context;
            }
        }
    }
    EXPECT_GE(compared, 17);  // every pedigree under most models
}

TEST(CarrierSampler, ModelFeaturesShowInThePosteriors) {
    // p is an obligate carrier without phenocopies, and only probably one with.
    const CarrierFamily obligate = familyOf(kObligate);
    EXPECT_NEAR(carrierMarginals(obligate, 0.8, 0.0)[2], 1.0, 1e-15);
    EXPECT_LT(carrierMarginals(obligate, 0.8, 0.05)[2], 1.0);
    // Unknown u: carrier with the probability its parent passes it on.
    EXPECT_NEAR(carrierMarginals(obligate, 0.8, 0.0)[5], 0.5, 1e-12);
    // A founder other than the carrier never carries; an unaffected child
    // under full penetrance never does.
    const CarrierFamily cousins = familyOf(kCousins);
    const auto marginals = carrierStateMarginals(cousins, 1.0, 0.1);
    EXPECT_EQ(marginals[1][kCarriesNone], 1.0);
    EXPECT_EQ(marginals[7][kCarriesNone], 1.0);  // H unaffected, F = 1
    // Through the loop the affected I can hold two copies when H may carry.
    EXPECT_GT(carrierStateMarginals(cousins, 0.7, 0.05)[8][kCarriesBoth], 0.0);
    const CarrierSampler loop(cousins, 0.7, 0.05);
    EXPECT_GE(loop.cost().width, 2u);
    EXPECT_LE(loop.cost().largestFactor, 64u);
}

TEST(CarrierSampler, ScalesToTheFiftyMemberTestPedigree) {
    // 40 non-founders: far beyond enumeration; the elimination stays small.
    TempDir dir;
    dir.write("pedigree.ped", test::makePedigree());
    AnalysisState state;
    state.diseaseModel = DiseaseModel{0.8, 0.02, 0};
    loadPedigree(state, "pedigree.ped");
    prepareCarrierSampler(state);
    ASSERT_TRUE(state.carrierSampler);
    EXPECT_LE(state.carrierSampler->cost().largestFactor, 4096u);
    // Every affected member carries with high probability, and the draw
    // is a configuration the statuses allow.
    state.random.seed(5);
    drawCarriers(state);
    ASSERT_EQ(state.carrierStates.size(), 50u);
    EXPECT_EQ(state.carrierStates[state.carrierMember], kCarriesPaternal);
}

TEST(CarrierSampler, RefusesStatusesTheModelCannotProduce) {
    struct Case {
        const char* fam;
        Model model;
        const char* error;  ///< expected start of the message; "" for accepted
    } cases[] = {
        // r affected, both parents unable to carry, no phenocopies.
        {"F g 0 0 1 2\nF h 0 0 2 1\nF p 0 0 1 1\nF r p h 1 2\n", {0.8, 0.0},
         "p.fam:4: the affected 'r' (line 4) cannot carry the disease allele: father 'p' (line 3) unaffected cannot "
         "carry the allele, mother 'h' (line 2) unaffected cannot carry the allele"},
        {"F g 0 0 1 2\nF h 0 0 2 1\nF p 0 0 1 1\nF r p h 1 2\n", {0.8, 0.01}, ""},
        // An affected founder other than the carrier is a phenocopy or nothing.
        {"F g 0 0 1 2\nF h 0 0 2 2\nF c g h 1 1\n", {0.8, 0.0},
         "p.fam:2: the affected 'h' (line 2) cannot carry the disease allele: it is a founder"},
        // The unaffected obligate carrier p under full penetrance.
        {kObligate, {1.0, 0.0}, "p.fam:5: the affected 'r' (line 5) cannot carry the disease allele: father 'p' "
                                "(line 3) unaffected cannot carry the allele"},
        {kObligate, {0.9, 0.0}, ""},
        // Full penetrance, the carrier named unaffected.
        {"F g 0 0 1 1\nF h 0 0 2 1\nF c g h 1 0\n", {1.0, 0.1},
         "p.fam:1: the unaffected 'g' (line 1) certainly carries the disease allele: it is the founder who brings"},
        // Unknown statuses say nothing.
        {"F g 0 0 1 0\nF h 0 0 2 0\nF c g h 1 0\nF d g h 1 2\n", {1.0, 0.0}, ""},
        // Two affected siblings' child may hold two copies; its unaffected
        // child needs both parents to pass nothing, which each may.
        {"F g 0 0 1 2\nF h 0 0 2 1\nF a g h 1 2\nF b g h 2 2\nF c a b 1 2\nF e 0 0 2 1\nF d a e 1 2\n"
         "F f d c 2 1\n", {1.0, 0.0}, ""},
    };
    for (const Case& c : cases) {
        std::string error;
        try {
            AnalysisState state = loadFamily(c.fam, DiseaseModel{c.model.penetrance, c.model.phenocopy, 0},
                                             std::string(c.fam).substr(2, std::string(c.fam).find(' ', 2) - 2));
            prepareCarrierSampler(state);
        } catch (const InputError& e) {
            error = e.what();
        }
        if (*c.error == 0) {
            EXPECT_EQ(error, "") << c.fam;
        } else {
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        }
    }
}

// ---- Every member's draw, as runs seed it, against a brute force ----------
//
// Runs reseed before each draw with neighbouring seeds (replicates take seed,
// seed + 1, ...), and the draw is the first use of the generator after the
// seed. So the draws below are made the same way, and every member's carrier
// share and the joint carrier pattern are set against probabilities worked
// out here by enumerating every transmission.

//   A (2, carrier) ── B (1)
//          ┌────┼────┐
//         C1   C2   C3 (1)        three unaffected children; C3 listed last
const char* const kThreeChildren =
    "F A 0 0 1 2\nF B 0 0 2 1\nF C1 A B 1 1\nF C2 A B 2 1\nF C3 A B 1 1\n";

//   A (2, carrier) ── B (1)
//          │
//        C1 (1) ── D (1)          D married in
//       ┌───┼───┐
//     G1 (2)  G3 (1)  G4 (1)      G3 and G4 alike in every respect
const char* const kSevenMembers =
    "F A 0 0 1 2\nF B 0 0 2 1\nF C1 A B 1 1\nF D 0 0 2 1\nF G1 C1 D 1 2\nF G3 C1 D 2 1\nF G4 C1 D 1 1\n";

//        A (2, carrier) ── B (1)
//     ┌────────┼─────────┐
//   C1 (0) ── S (1)   C2 (1)   C3 (0)     siblings with and without
//       │                                 genotyped descendants; unknown
//     K (2)                               statuses, one listed last
const char* const kBranches =
    "F A 0 0 1 2\nF B 0 0 2 1\nF C1 A B 2 0\nF S 0 0 1 1\nF C2 A B 1 1\nF K S C1 1 2\nF C3 A B 2 0\n";

/// P(every carrier pattern): bit i of a pattern says member i carries. Every
/// member's two transmissions are enumerated, parents first (the fixtures
/// list parents before children).
std::map<std::uint32_t, double> carrierPatterns(const CarrierFamily& family, double penetrance, double phenocopy) {
    const std::size_t n = family.phenotype.size();
    std::map<std::uint32_t, double> patterns;
    std::vector<int> copies(n, 0);  // copies of the allele each member holds, 0..2
    auto visit = [&](auto& self, std::size_t i, double weight) -> void {
        if (weight == 0.0) return;
        if (i == n) {
            std::uint32_t pattern = 0;
            for (std::size_t m = 0; m < n; ++m) pattern |= (copies[m] > 0 ? 1u : 0u) << m;
            patterns[pattern] += weight;
            return;
        }
        auto status = [&](int held) {
            const double affected = held > 0 ? penetrance : phenocopy;
            switch (family.phenotype[i]) {
                case Phenotype::Affected: return affected;
                case Phenotype::Unaffected: return 1.0 - affected;
                case Phenotype::Unknown: return 1.0;
            }
            return 1.0;
        };
        if (family.father[i] < 0) {
            copies[i] = i == family.carrier ? 1 : 0;
            self(self, i + 1, weight * status(copies[i]));
            return;
        }
        const int parents[2] = {family.father[i], family.mother[i]};
        EXPECT_LT(static_cast<std::size_t>(std::max(parents[0], parents[1])), i) << "fixture lists a child first";
        for (int passes = 0; passes < 4; ++passes) {
            double w = weight;
            copies[i] = 0;
            for (int side = 0; side < 2; ++side) {
                const int held = copies[static_cast<std::size_t>(parents[side])];
                const double p = held / 2.0;  // one copy: half the time; two: always
                const bool passed = passes >> side & 1;
                w *= passed ? p : 1.0 - p;
                copies[i] += passed;
            }
            self(self, i + 1, w * status(copies[i]));
        }
    };
    visit(visit, 0, 1.0);
    double total = 0.0;
    for (const auto& [pattern, p] : patterns) total += p;
    for (auto& [pattern, p] : patterns) p /= total;
    return patterns;
}

/// The chi-square statistic's value that a true model exceeds with
/// probability 1e-3, for `df` degrees of freedom: tabled up to 30, the
/// Wilson–Hilferty approximation beyond (within 1 % there).
double chiSquareCritical(std::size_t df) {
    static const double table[] = {10.828, 13.816, 16.266, 18.467, 20.515, 22.458, 24.322, 26.124, 27.877, 29.588,
                                   31.264, 32.909, 34.528, 36.123, 37.697, 39.252, 40.790, 42.312, 43.820, 45.315,
                                   46.797, 48.268, 49.728, 51.179, 52.620, 54.052, 55.476, 56.892, 58.301, 59.703};
    if (df >= 1 && df <= 30) return table[df - 1];
    const double k = static_cast<double>(df), z = 3.090232;
    const double c = 1.0 - 2.0 / (9.0 * k) + z * std::sqrt(2.0 / (9.0 * k));
    return k * c * c * c;
}

TEST(CarrierDraw, EveryMemberFollowsTheExactDistributionUnderNeighbouringSeeds) {
    struct Case {
        const char* name;
        const char* fam;
        Model model;
    };
    std::vector<Case> cases = {{"three children", kThreeChildren, {0.5, 0.0}},
                               {"seven members", kSevenMembers, {0.8, 0.0}}};
    const std::pair<const char*, const char*> families[] = {
        {"three children", kThreeChildren}, {"seven members", kSevenMembers}, {"branches", kBranches},
        {"obligate carrier", kObligate},    {"sibship", kSibship},            {"cousins' loop", kCousins},
        {"half-sib loops", kHalfSibs}};
    for (const auto& [name, fam] : families) {
        for (const Model& model : kModels) cases.push_back({name, fam, model});
    }
    constexpr int kDraws = 4000;
    int compared = 0;
    for (const Case& c : cases) {
        const CarrierFamily family = familyOf(c.fam);
        const std::string context = std::string(c.name) + " F=" + std::to_string(c.model.penetrance) +
                                    " R=" + std::to_string(c.model.phenocopy);
        const auto exact = carrierPatterns(family, c.model.penetrance, c.model.phenocopy);
        const CarrierSampler sampler(family, c.model.penetrance, c.model.phenocopy);
        if (!sampler.possible()) continue;  // statuses this model cannot produce
        ++compared;
        const std::size_t n = family.phenotype.size();
        std::map<std::uint32_t, int> drawn;
        Random random;
        for (int d = 0; d < kDraws; ++d) {
            random.seed(static_cast<std::uint32_t>(1 + d));  // as replicates 0, 1, ... of --seed 1
            const std::vector<int> states = sampler.draw(random);
            std::uint32_t pattern = 0;
            for (std::size_t m = 0; m < n; ++m) pattern |= (states[m] != kCarriesNone ? 1u : 0u) << m;
            ASSERT_TRUE(exact.count(pattern)) << context << ": drew a pattern of probability 0";
            ++drawn[pattern];
        }
        // Every member's carrier share within 4 binomial standard errors.
        for (std::size_t m = 0; m < n; ++m) {
            double p = 0.0;
            int count = 0;
            for (const auto& [pattern, q] : exact) p += (pattern >> m & 1) ? q : 0.0;
            for (const auto& [pattern, k] : drawn) count += (pattern >> m & 1) ? k : 0;
            p = std::clamp(p, 0.0, 1.0);  // sums of the enumeration may round past 1
            EXPECT_NEAR(count / static_cast<double>(kDraws), p, 4.0 * std::sqrt(p * (1 - p) / kDraws) + 1e-12)
                << context << ", member " << m << " (exact " << p << ")";
        }
        // The joint pattern by a chi-square test: patterns expected fewer
        // than 5 times are pooled.
        double statistic = 0.0, pooledExpected = 0.0;
        int pooledCount = 0;
        std::size_t cells = 0;
        for (const auto& [pattern, q] : exact) {
            const double expected = q * kDraws;
            const int count = drawn.count(pattern) ? drawn.at(pattern) : 0;
            if (expected < 5.0) {
                pooledExpected += expected;
                pooledCount += count;
                continue;
            }
            statistic += (count - expected) * (count - expected) / expected;
            ++cells;
        }
        if (pooledExpected >= 1.0) {
            statistic += (pooledCount - pooledExpected) * (pooledCount - pooledExpected) / pooledExpected;
            ++cells;
        }
        if (cells >= 2) {
            EXPECT_LT(statistic, chiSquareCritical(cells - 1)) << context << ", " << cells << " cells";
        }
    }
    EXPECT_GE(compared, 30);
}

/// The golden data with `fam` as the pedigree (its members genotyped as
/// `children`), loaded under `model`.
class CarrierRun : public ::testing::Test {
protected:
    void load(const std::string& fam, const std::string& children, DiseaseModel model) {
        test::copyGoldenData(dir);
        dir.write("family.fam", fam);
        dir.write("children.ped", children);
        options.pedigreeFile = "family.fam";
        options.model = model;
        state.console = &console;
        state.random.setFixedSeed(3u);
        startUp(state, options, observer);
        state.runDiseasePosition = 1200;
        state.runPeopleCount = static_cast<int>(state.members.size());
    }

    struct Silent : Observer {} observer;
    TempDir dir;
    RunOptions options;
    AnalysisState state;
    std::ostringstream console;
};

TEST_F(CarrierRun, TheDrawnCarriersHoldTheAlleleAtTheDiseaseSnp) {
    load(kCousins, "I 1 0\n", DiseaseModel{0.6, 0.1, 0});
    int twice = 0, carriers = 0;
    for (int run = 0; run < 200; ++run) {
        simulateFamily(state, observer);
        const auto stretches = diseaseStretches(state);
        for (std::size_t i = 0; i < state.members.size(); ++i) {
            const int drawn = state.carrierStates[i];
            EXPECT_EQ(state.members[i].diseaseHaplotype, diseaseHaplotypeCode(drawn));
            auto holds = [&](const std::vector<Segment>& runs) {
                for (const Segment& s : runs) {
                    if (s.start <= 1200 && 1200 < s.end) return true;
                }
                return false;
            };
            EXPECT_EQ(holds(stretches[i].haplotype1), (drawn & kCarriesPaternal) != 0) << state.members[i].id;
            EXPECT_EQ(holds(stretches[i].haplotype2), (drawn & kCarriesMaternal) != 0) << state.members[i].id;
            carriers += drawn != kCarriesNone;
            twice += drawn == kCarriesBoth;
        }
        EXPECT_GE(state.diseasedStart, 0);
        EXPECT_LE(state.diseasedStart, 1200);
        EXPECT_GE(state.diseasedEnd, 1200);
    }
    EXPECT_GT(carriers, 200);
    EXPECT_GT(twice, 0);
    EXPECT_EQ(console.str(), "");
}

TEST_F(CarrierRun, UnknownStatusesAreNeitherExplainedNorVetoing) {
    load(kObligate, "r 1 0\np 1 1\nu 1 1\n", DiseaseModel{1.0, 0.1, 0});
    RunOptions runOptions = options;
    runOptions.outDir = dir.path();
    state.computeParameters.inputCount = 3;
    state.computeParameters.diseasePosition = 1200;
    compute(state, runOptions, observer);
    ASSERT_EQ(state.genotypedIndividuals.size(), 3u);
    EXPECT_TRUE(state.genotypedIndividuals[0].statusKnown);
    EXPECT_TRUE(state.genotypedIndividuals[1].statusKnown);
    EXPECT_FALSE(state.genotypedIndividuals[2].statusKnown);
}

}  // namespace
}  // namespace varnock
