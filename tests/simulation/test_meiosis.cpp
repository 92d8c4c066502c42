#include <gtest/gtest.h>

#include <sstream>

#include "simulation/simulation.h"
#include "state/errors.h"

namespace varnock {
namespace {

/// A store whose console is captured: the simulation hands its lines back
/// in `notes` and never writes to the console itself.
class SimulationTest : public ::testing::Test {
protected:
    void SetUp() override { state.console = &out; }
    void TearDown() override { EXPECT_EQ(out.str(), ""); }

    PedigreeMember parent(const char* id, const char* first, const char* second, int diseaseHaplotype, int affection = 0) {
        PedigreeMember m;
        m.id = id;
        m.haplotype1 = Haplotype(first);
        m.haplotype2 = Haplotype(second);
        m.diseaseHaplotype = diseaseHaplotype;
        m.affection = affection;
        return m;
    }
    static std::string letters(const Haplotype& h) { return std::string(h.alleles.begin(), h.alleles.end()); }
    static std::string origins(const Haplotype& h) {
        std::string s;
        for (auto o : h.origins) s += char('0' + o);
        return s;
    }

    AnalysisState state;
    std::ostringstream out;
    SimulationNotes notes;
};

TEST_F(SimulationTest, FindParentsTakesTheFirstMatch) {
    state.members.resize(3);
    state.members[0].id = "dad";
    state.members[1].id = "dad";  // duplicate: the first one wins
    state.members[2].id = "kid";
    state.members[2].fatherId = "dad";
    state.members[2].motherId = "Mum";
    EXPECT_EQ(findFather(state, state.members[2]), &state.members[0]);
    EXPECT_EQ(findMother(state, state.members[2]), nullptr);
    EXPECT_EQ(missingParentLine(state.members[2], "mother"), "the individual kid has no mother in this pedigree");
    state.members[2].fatherId = "kid";
    EXPECT_EQ(findFather(state, state.members[2]), &state.members[2]);  // its own father
}

TEST_F(SimulationTest, PedigreeOrderIsCheckedBeforeSimulating) {
    struct Case {
        const char* father;
        const char* mother;
        const char* message;
        const char* notes = "";
    } cases[] = {
        {"f0", "f1", nullptr},
        {"f0", "m10", nullptr},
        {"f0", "nobody", "pedigree.ped:12: mother 'nobody' of 'm11' is not in the pedigree",
         "the individual m11 has no mother in this pedigree\n"},
        {"x", "y", "pedigree.ped:12: father 'x' of 'm11' is not in the pedigree",
         "the individual m11 has no father in this pedigree\nthe individual m11 has no mother in this pedigree\n"},
        {"m12", "f1", "pedigree.ped:12: father 'm12' of 'm11' is on line 13, not before the child"},
        {"m11", "f1", "pedigree.ped:12: father 'm11' of 'm11' is on line 12, not before the child"},
    };
    for (const auto& c : cases) {
        state.members.clear();
        for (int i = 0; i < 13; ++i) {
            PedigreeMember m;
            m.id = (i < 10 ? "f" : "m") + std::to_string(i);
            m.fatherId = "f0";
            m.motherId = "f1";
            state.members.push_back(m);
        }
        state.members[11].fatherId = c.father;
        state.members[11].motherId = c.mother;
        SimulationNotes said;
        if (!c.message) {
            EXPECT_NO_THROW(validatePedigreeOrder(state, said));
            EXPECT_TRUE(said.empty());
            continue;
        }
        try {
            validatePedigreeOrder(state, said);
            ADD_FAILURE() << c.message;
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
        EXPECT_EQ(said.printed(), c.notes);
    }
}

TEST_F(SimulationTest, BuildGenotypeKeepsHaplotypeOrder) {
    GenotypeRecord record = buildGenotype(Haplotype("AG"), Haplotype("TT"));
    ASSERT_EQ(record.genotypes.size(), 2u);
    EXPECT_EQ(record.genotypes[0], (Genotype{'A', 'T'}));
    EXPECT_EQ(record.genotypes[1], (Genotype{'G', 'T'}));
    EXPECT_TRUE(buildGenotype(Haplotype(""), Haplotype("")).genotypes.empty());
}

TEST_F(SimulationTest, NoCrossoverTableMakesTwoDraws) {
    PedigreeMember p = parent("p", "AAAA", "CCCC", -1);
    state.runDiseasePosition = 1;
    state.random.script({0, 24575 /* f = 0.75: chromatid 3 */});
    Haplotype h = meiosis(state, p, kHealthy);
    EXPECT_EQ(state.random.scriptLeft(), 0u);
    EXPECT_EQ(letters(h), "CCCC");
    EXPECT_EQ(origins(h), "1111");
    EXPECT_EQ(state.diseasedEnd, 3);  // limited to n - 1 on the first call
}

TEST_F(SimulationTest, EveryFifthCandidateFromTheOffsetCrossesOver) {
    PedigreeMember p = parent("p", "AAAAAAAAAA", "CCCCCCCCCC", -1);
    state.recombinationProbabilities.assign(9, 1.0);
    // 9 candidate draws, offset 1, lanes 1&3 twice, f = 0 (chromatid 1).
    state.random.script({5, 5, 5, 5, 5, 5, 5, 5, 5, 6554, 0, 0, 0});
    Haplotype h = meiosis(state, p, kHealthy);
    EXPECT_EQ(state.random.scriptLeft(), 0u);
    EXPECT_EQ(letters(h), "AACCCCCAAA");  // crossovers after SNPs 1 and 6
    EXPECT_EQ(origins(h), "0011111000");
}

TEST_F(SimulationTest, LanePairTableBoundaries) {
    // One crossover after SNP 0; the lane draw picks the pair.
    struct Case {
        int r;
        const char* chromatid1;
        const char* chromatid2;
    } cases[] = {
        {8191, "ACC", "AAA"},   // u <= 0.25: lanes 1 and 3
        {8192, "ACC", "AAA"},   // 0.250008 is above 0.25: lanes 1 and 4, chromatid 1 changes the same way
        {16384, "AAA", "ACC"},  // above 0.5: lanes 2 and 3
    };
    for (const auto& c : cases) {
        PedigreeMember p = parent("p", "AAA", "CCC", -1);
        state.recombinationProbabilities = {1.0, 0.0};
        state.random.script({0, 32767, 0, c.r, 0});
        EXPECT_EQ(letters(meiosis(state, p, kHealthy)), c.chromatid1) << c.r;
        state.random.script({0, 32767, 0, c.r, 9000 /* f in (0.25, 0.5]: chromatid 2 */});
        EXPECT_EQ(letters(meiosis(state, p, kHealthy)), c.chromatid2) << c.r;
    }
}

TEST_F(SimulationTest, DiseasedChromatidNarrowsTheRegion) {
    PedigreeMember p = parent("p", "AAAAAAAAAA", "CCCCCCCCCC", 0);
    state.recombinationProbabilities.assign(9, 1.0);
    state.runDiseasePosition = 4;
    // Chromatid 3 becomes origins 1100000111; f > 0.5 picks the second with
    // origin 0 at SNP 4, which is chromatid 3.
    state.random.script({5, 5, 5, 5, 5, 5, 5, 5, 5, 6554, 0, 0, 20000});
    Haplotype h = meiosis(state, p, kDiseased);
    EXPECT_EQ(origins(h), "1100000111");
    EXPECT_EQ(state.diseasedStart, 1);
    EXPECT_EQ(state.diseasedEnd, 7);

    // The same crossovers with f <= 0.5 pick chromatid 2 (all origin 0): no change.
    state.random.script({5, 5, 5, 5, 5, 5, 5, 5, 5, 6554, 0, 0, 100});
    h = meiosis(state, p, kDiseased);
    EXPECT_EQ(origins(h), "0000000000");
    EXPECT_EQ(state.diseasedStart, 1);
    EXPECT_EQ(state.diseasedEnd, 7);
}

TEST_F(SimulationTest, HealthyHaplotypeOfACarrierTakesTheOtherCopy) {
    PedigreeMember p = parent("p", "AAAA", "CCCC", 0);
    state.runDiseasePosition = 2;
    state.random.script({0, 0});
    EXPECT_EQ(letters(meiosis(state, p, kHealthy)), "CCCC");
}

TEST_F(SimulationTest, ErrorsEndTheRunWithTheirTexts) {
    struct Case {
        int kind, diseaseHaplotype;
        const char* text;
    } cases[] = {
        {0, -1, "ERROR:\tp cannot generate a diseased haplotype!"},
        {1, 2, "ERROR:\tp cannot generate a healthy haplotype!"},
        {0, 7, "ERROR:\tSome informations of the diseased haplotype are wrong \n or the function meiosis() is used improperly!"},
        {2, 0, "ERROR:\tSome informations of the diseased haplotype are wrong \n or the function meiosis() is used improperly!"},
    };
    for (const auto& c : cases) {
        PedigreeMember p = parent("p", "AAAA", "CCCC", c.diseaseHaplotype);
        out.str("");
        state.random.script({0, 0});
        try {
            meiosis(state, p, c.kind);
            ADD_FAILURE() << "no error for kind " << c.kind;
        } catch (const MeiosisStop& e) {
            EXPECT_EQ(e.text(), c.text);
            EXPECT_EQ(out.str(), "");  // the front end writes the text when it ends the process
        }
    }
}

TEST_F(SimulationTest, APositionPastAShorterHaplotypeIsNotedAndSkipped) {
    // haplotype2 ends after SNP 1: lanes 3 and 4 skip SNPs 2 and 3 of
    // chromatids 3 and 4, one note per position, held as one line with a
    // count. The fast meiosis takes the literal path for such a parent.
    PedigreeMember p = parent("p", "AAAA", "CC", -1);
    for (bool fast : {true, false}) {
        SimulationNotes said;
        state.random.script({0, 0});  // the offset, then chromatid 1
        const Haplotype h = fast ? meiosis(state, p, kHealthy, {}, &said) : meiosisPlain(state, p, kHealthy, {}, &said);
        EXPECT_EQ(letters(h), "AAAA");
        ASSERT_EQ(said.lines().size(), 1u);
        EXPECT_EQ(said.lines()[0].times, 4u);
        std::string four;
        for (int k = 0; k < 4; ++k) four += "the haplotype is not so long\n";
        EXPECT_EQ(said.printed(), four);
    }
}

/// Father (affected, disease on haplotype1 AAAA), mother (affected, disease on
/// haplotype2 TTTT) and one affected child.
class TransmissionTest : public SimulationTest {
protected:
    void SetUp() override {
        SimulationTest::SetUp();
        state.members.push_back(parent("dad", "AAAA", "CCCC", 0));
        state.members.push_back(parent("mum", "GGGG", "TTTT", 1));
        PedigreeMember child;
        child.id = "kid";
        child.fatherId = "dad";
        child.motherId = "mum";
        state.members.push_back(child);
        state.runDiseasePosition = 1;
    }
    PedigreeMember& kid() { return state.members[2]; }
    std::string haplotypes() { return letters(kid().haplotype1) + "/" + letters(kid().haplotype2); }
};

TEST_F(TransmissionTest, ThreeWaySplitUsesDecimalThresholds) {
    struct Case {
        int r;
        const char* result;
        int diseaseHaplotype;
    } cases[] = {
        {10922, "AAAA/GGGG", 0}, {10923, "CCCC/TTTT", 1}, {21844, "CCCC/TTTT", 1}, {21845, "AAAA/TTTT", 2},
    };
    for (const auto& c : cases) {
        kid().diseaseHaplotype = -1;
        state.random.script({c.r, 0, 0, 0, 0});
        generateOffspring(state, kid(), notes);
        EXPECT_EQ(haplotypes(), c.result) << c.r;
        EXPECT_EQ(kid().diseaseHaplotype, c.diseaseHaplotype) << c.r;
        EXPECT_EQ(state.random.scriptLeft(), 0u);
        EXPECT_TRUE(kid().haplotypesReady && kid().genotypeReady);
        EXPECT_EQ(kid().genotype.genotypes.size(), 4u);
    }
}

TEST_F(TransmissionTest, TwoWaySplitWhenOneParentCarriesTwoCopies) {
    state.members[1].diseaseHaplotype = 2;
    state.random.script({16383, 0, 0, 0, 0});
    generateOffspring(state, kid(), notes);
    EXPECT_EQ(kid().diseaseHaplotype, 2);
    EXPECT_EQ(letters(kid().haplotype1), "AAAA");
    state.random.script({16384, 0, 0, 0, 0});
    generateOffspring(state, kid(), notes);
    EXPECT_EQ(kid().diseaseHaplotype, 1);
    EXPECT_EQ(letters(kid().haplotype1), "CCCC");
}

TEST_F(TransmissionTest, RowsWithoutADraw) {
    // Diseased father, healthy mother: no draw of the child's own.
    state.members[1].affection = 1;
    state.members[1].diseaseHaplotype = -1;
    state.random.script({0, 0, 0, 0});
    generateOffspring(state, kid(), notes);
    EXPECT_EQ(kid().diseaseHaplotype, 0);
    EXPECT_EQ(state.random.scriptLeft(), 0u);

    // A healthy child (affection 2 counts as healthy) of the carrier father.
    kid().affection = 2;
    state.random.script({0, 0, 0, 0});
    generateOffspring(state, kid(), notes);
    EXPECT_EQ(kid().diseaseHaplotype, -1);
    EXPECT_EQ(letters(kid().haplotype1), "CCCC");
}

TEST_F(TransmissionTest, DiseasedChildOfHealthyParentsIsReported) {
    state.members[0].affection = 1;
    state.members[1].affection = 2;  // neither diseased nor healthy as a parent
    generateOffspring(state, kid(), notes);
    EXPECT_EQ(notes.printed(), "dad and mum can not bear a diseased child kid\n");
    EXPECT_EQ(kid().diseaseHaplotype, -1);
    EXPECT_TRUE(kid().genotype.genotypes.empty());
    EXPECT_TRUE(kid().haplotypesReady);
}

TEST_F(TransmissionTest, HealthyChildOfATwoCopyCarrierEndsTheRun) {
    state.members[0].diseaseHaplotype = 2;
    kid().affection = 1;
    state.random.script({0, 0});
    try {
        generateOffspring(state, kid(), notes);
        FAIL();
    } catch (const MeiosisStop& e) {
        EXPECT_EQ(e.text(), "ERROR:\tdad cannot generate a healthy haplotype!");
    }
}

TEST_F(TransmissionTest, MissingParentIsRefused) {
    kid().motherId = "nobody";
    EXPECT_THROW(generateOffspring(state, kid(), notes), InputError);
    EXPECT_EQ(notes.printed(), "the individual kid has no mother in this pedigree\n");
}

}  // namespace
}  // namespace varnock

namespace varnock {
namespace {

/// The fast meiosis against the literal one: same transmitted haplotype,
/// origins, narrowed region, notes and random state, over many generated
/// parents, maps (from no crossover to a crossover at nearly every SNP),
/// disease positions and kinds.
TEST(MeiosisTest, FastMatchesPlain) {
    Random generator;
    generator.seed(2024);
    auto below = [&](int n) { return static_cast<int>(generator.uniform() * (n - 1) + 0.5); };
    struct Choice {
        int kind, diseaseHaplotype;
    };
    const Choice choices[] = {{kDiseased, 2}, {kDiseased, 0}, {kDiseased, 1},
                              {kHealthy, -1}, {kHealthy, 1},  {kHealthy, 0}};
    for (int trial = 0; trial < 400; ++trial) {
        const int n = 1 + below(300);
        PedigreeMember parent;
        parent.id = "p";
        for (Haplotype* h : {&parent.haplotype1, &parent.haplotype2}) {
            for (int i = 0; i < n; ++i) h->appendAllele("ACGT"[below(4)]);
            for (auto& origin : h->origins) origin = static_cast<std::uint8_t>(below(2));
        }
        parent.haplotype2.name = "second";
        const Choice choice = choices[trial % 6];
        parent.diseaseHaplotype = choice.diseaseHaplotype;

        AnalysisState base;
        const double level = (trial % 4) == 0 ? 0.0 : (trial % 4) == 1 ? 0.9 : 0.05;
        for (int k = 0; k + 1 < n; ++k) base.recombinationProbabilities.push_back(level * generator.uniform());
        // Maps for the map model: from no length to several chiasmata per
        // interval, with stretches of no length; a sex-specific pair on
        // every other trial.
        auto map = [&](double scale) {
            std::vector<double> cM{0.0};
            for (int k = 1; k < n; ++k) cM.push_back(cM.back() + (below(3) == 0 ? 0.0 : 400 * scale * level * generator.uniform()));
            return cM;
        };
        base.geneticPositions = map(1);
        if (trial % 2) {
            base.maleGeneticPositions = map(0.6);
            base.femaleGeneticPositions = map(1.4);
        }
        base.meiosisSettings.interference = below(6);
        base.meiosisSettings.recordCrossovers = true;
        base.runDiseasePosition = below(n);
        base.diseasedStart = below(base.runDiseasePosition + 1);
        base.diseasedEnd = base.runDiseasePosition + below(n + 5 - base.runDiseasePosition);
        base.random.seed(static_cast<std::uint32_t>(trial * 7919));
        const Transmission to{trial % 3 == 0 ? ParentRole::Either : trial % 3 == 1 ? ParentRole::Father : ParentRole::Mother, 1, 0};

        for (CrossoverModel model : {CrossoverModel::Interval, CrossoverModel::Map}) {
            AnalysisState fast = base, plain = base;
            fast.meiosisSettings.model = plain.meiosisSettings.model = model;
            SimulationNotes fastNotes, plainNotes;
            const Haplotype a = meiosis(fast, parent, choice.kind, to, &fastNotes);
            const Haplotype b = meiosisPlain(plain, parent, choice.kind, to, &plainNotes);
            SCOPED_TRACE("trial " + std::to_string(trial) + " model " + std::to_string(static_cast<int>(model)));
            EXPECT_EQ(a.alleles, b.alleles);
            EXPECT_EQ(a.origins, b.origins);
            EXPECT_EQ(a.name, b.name);
            EXPECT_EQ(fast.diseasedStart, plain.diseasedStart);
            EXPECT_EQ(fast.diseasedEnd, plain.diseasedEnd);
            EXPECT_EQ(fast.random.next(), plain.random.next());
            EXPECT_EQ(fastNotes.printed(), plainNotes.printed());
            // The log names exactly where the transmitted haplotype changes
            // origin (two crossovers in one interval cancel out).
            ASSERT_EQ(fast.crossovers.size(), plain.crossovers.size());
            std::vector<int> switches(static_cast<std::size_t>(n), 0);
            for (std::size_t c = 0; c < fast.crossovers.size(); ++c) {
                EXPECT_EQ(fast.crossovers[c].interval, plain.crossovers[c].interval);
                EXPECT_EQ(fast.crossovers[c].maternal, to.role == ParentRole::Mother);
                switches.at(fast.crossovers[c].interval) ^= 1;
            }
            for (int k = 0; k + 1 < n && to.role != ParentRole::Either; ++k) {
                EXPECT_EQ(switches[static_cast<std::size_t>(k)], a.origins[static_cast<std::size_t>(k)] != a.origins[static_cast<std::size_t>(k) + 1]) << "interval " << k;
            }
            if (to.role == ParentRole::Either) {
                EXPECT_TRUE(fast.crossovers.empty());
            }
        }
    }
}

}  // namespace
}  // namespace varnock

#include "simulation/descent.h"

namespace varnock {
namespace {

/// Founders f0..f9 (f2's haplotype1 is the disease haplotype) and five
/// children over 8 SNPs; the origin flags are written out per SNP, 0 = the
/// parent's haplotype1, 1 = its haplotype2.
///
///        f2 ─┬─ f3
///           c10          f4
///            └─────┬─────┘      (c10 is the mother)
///                 c11
///     c10 ─────────┬────── c11
///                 c12      f5
///                  └───┬───┘
///                     c13
///   c14: father "nobody", mother "late", who stands after it
///   late: child of f2 and f2
///   c10 again (a second member with that id), then c17, child of "c10":
///   the first c10 is the father, as the simulation looks parents up
TEST(DiseaseStretches, FollowTheOriginFlagsDownADrawnPedigree) {
    AnalysisState state;
    auto add = [&](const std::string& id, const std::string& father, const std::string& mother, const char* origins1,
                   const char* origins2) {
        PedigreeMember m;
        m.id = id;
        m.fatherId = father;
        m.motherId = mother;
        m.haplotype1 = Haplotype("AAAAAAAA");
        m.haplotype2 = Haplotype("CCCCCCCC");
        for (int i = 0; i < 8; ++i) {
            m.haplotype1.origins[i] = static_cast<std::uint8_t>(origins1[i] - '0');
            m.haplotype2.origins[i] = static_cast<std::uint8_t>(origins2[i] - '0');
        }
        state.members.push_back(m);
    };
    for (int i = 0; i < kFounderCount; ++i) add("f" + std::to_string(i), "0", "0", "11111111", "11111111");
    add("c10", "f2", "f3", "00001111", "00000000");
    add("c11", "f4", "c10", "00000000", "11000011");
    add("c12", "c10", "c11", "00110000", "11110000");
    add("c13", "c12", "f5", "00111111", "00000000");
    add("c14", "nobody", "late", "00000000", "00000000");
    add("late", "f2", "f2", "00000000", "00000000");
    add("c10", "f2", "f3", "00000000", "00000000");
    add("c17", "c10", "f6", "00000000", "00000000");

    using Runs = std::vector<Segment>;
    const struct {
        std::size_t member;
        Runs haplotype1, haplotype2;
    } expected[] = {
        {2, {{0, 8}}, {}},       // the disease haplotype itself, whatever its flags
        {3, {}, {}},             // other founders carry nowhere
        {10, {{0, 4}}, {}},      // from f2's haplotype1 until the crossover after SNP 3
        {11, {}, {{2, 4}}},      // flag 0 (c10's haplotype1) over SNPs 2..5, carrying over 2..3
        {12, {{0, 2}}, {{2, 4}}},
        {13, {{0, 4}}, {}},      // one run where the copy switches between two carrying haplotypes
        {14, {}, {}},            // no father; its mother stands after it
        {15, {{0, 8}}, {{0, 8}}},
        {16, {{0, 8}}, {}},
        {17, {{0, 4}}, {}},
    };
    const auto stretches = diseaseStretches(state);
    ASSERT_EQ(stretches.size(), state.members.size());
    for (const auto& e : expected) {
        SCOPED_TRACE("member " + std::to_string(e.member));
        EXPECT_EQ(stretches[e.member].member, e.member);
        EXPECT_EQ(stretches[e.member].haplotype1, e.haplotype1);
        EXPECT_EQ(stretches[e.member].haplotype2, e.haplotype2);
    }

    // The detectable truth over the same family, by hand: c10 and c13 carry
    // over [0, 4), c11 over [2, 4), c12 over [0, 2) on one copy and [2, 4) on
    // the other, so over [0, 4); late (15) carries everywhere on both copies;
    // f3 (3) carries nowhere, as a phenocopy would.
    const struct {
        std::vector<std::size_t> affected;
        int snp;
        std::optional<Segment> region;
    } cases[] = {
        {{10, 11, 12, 13}, 2, Segment{2, 4}},  // c11 narrows everyone's [0, 4)
        {{10, 11, 12, 13}, 0, Segment{0, 4}},  // c11 does not carry at SNP 0: it says nothing
        {{12}, 1, Segment{0, 4}},              // either copy counts, runs touching across copies join
        {{12, 15}, 3, Segment{0, 4}},
        {{15, 10}, 5, Segment{0, 8}},          // c10 does not carry at SNP 5
        {{3, 10}, 1, Segment{0, 4}},           // the non-carrier is left out
        {{3}, 1, std::nullopt},                // no affected carrier: no truth to detect
        {{}, 1, std::nullopt},
        {{10, 99}, 1, Segment{0, 4}},          // an index past the family is no member
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("SNP " + std::to_string(c.snp) + ", " + std::to_string(c.affected.size()) + " affected");
        EXPECT_EQ(detectableRegion(stretches, c.affected, c.snp), c.region);
    }
}

}  // namespace
}  // namespace varnock
