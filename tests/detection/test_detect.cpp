// detect() against the literal detectPlain() on random stores built to make
// the awkward corners likely: letters that are not in the panel, '\0'
// seconds, bytes above 127 (signed order), several letters per SNP, codes of
// -1 and other odd codes, negative, zero, huge and NaN tolerances, windows of
// one SNP and windows longer than the range, missing calls.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

#include "detection/detect.h"
#include "detection/window_kernel.h"
#include "pipeline/pipeline.h"
#include "state/errors.h"

namespace varnock {
namespace {

struct Shape {
    int haplotypes;
    int records;
    int snps;
    int letters;        ///< alphabet size, drawn from kAlphabet
    double noise;       ///< chance of a random genotype letter
    double oriented;    ///< chance of a nonzero code
    double failCode;    ///< chance of a -1 code
    double missing = 0; ///< chance of a missing call
};

constexpr char kAlphabet[] = {'A', 'C', '\x80', '\xff', 'G', '\0', 'T', '\x7f'};

/// A panel of mosaics of a few founders, and genotypes made of two panel
/// haplotypes with some noise, so that fits happen as well as misses.
AnalysisState randomState(std::mt19937& rng, const Shape& shape) {
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    auto letter = [&] { return kAlphabet[pick(shape.letters)]; };

    AnalysisState state;
    state.snpPositions.assign(static_cast<std::size_t>(shape.snps), 0);
    const int founders = 1 + pick(3);
    std::vector<std::string> founder(static_cast<std::size_t>(founders));
    for (auto& f : founder) {
        for (int i = 0; i < shape.snps; ++i) f.push_back(letter());
    }
    for (int h = 0; h < shape.haplotypes; ++h) {
        Haplotype haplotype;
        int source = pick(founders);
        for (int i = 0; i < shape.snps; ++i) {
            if (chance(0.02)) source = pick(founders);
            haplotype.appendAllele(chance(shape.noise) ? letter() : founder[static_cast<std::size_t>(source)][i]);
        }
        state.referencePanel.push_back(haplotype);
    }
    for (int r = 0; r < shape.records; ++r) {
        GenotypeRecord record;
        record.status = chance(0.7) ? 0 : pick(3) + 1;
        const int one = shape.haplotypes ? pick(shape.haplotypes) : 0;
        const int two = shape.haplotypes ? pick(shape.haplotypes) : 0;
        for (int i = 0; i < shape.snps; ++i) {
            auto from = [&](int h) {
                return shape.haplotypes && !chance(shape.noise)
                           ? state.referencePanel[static_cast<std::size_t>(h)].alleles[static_cast<std::size_t>(i)]
                           : letter();
            };
            Genotype g{from(one), chance(0.05) ? '\0' : from(two)};
            if (chance(0.5)) std::swap(g.first, g.second);
            if (shape.missing > 0 && chance(shape.missing)) g = kMissingGenotype;
            record.genotypes.push_back(g);
        }
        state.genotypedIndividuals.push_back(record);
    }
    for (int i = 0; i < shape.snps; ++i) {
        int code = 0;
        if (chance(shape.failCode)) code = -1;
        else if (chance(shape.oriented)) code = chance(0.1) ? 7 : 1 + pick(2);
        state.sharedAlleleCodes.push_back(code);
    }
    return state;
}

const DetectionOptions kOneThread = [] {
    DetectionOptions options;
    options.threads = 1;
    return options;
}();

/// Both forms under the classic model, and under models that leave affected
/// records unexplained, keep unaffected ones from vetoing, or mark some
/// statuses unknown.
void expectSameAsPlain(const AnalysisState& given, int first, int end, int window, double tolerance,
                       const std::string& context) {
    struct Variant {
        DiseaseModel model;
        bool someUnknown;
    } const variants[] = {
        {{}, false}, {{1.0, 0.0, 1}, false}, {{0.8, 0.0, 0}, true}, {{0.7, 0.1, 2}, true}, {{1.0, 0.0, 0}, true},
    };
    for (const Variant& variant : variants) {
        AnalysisState state = given;
        state.diseaseModel = variant.model;
        for (std::size_t r = 1; variant.someUnknown && r < state.genotypedIndividuals.size(); r += 3) {
            state.genotypedIndividuals[r].statusKnown = false;
        }
        for (DetectionForm form : {DetectionForm::AffectedAndUnaffected, DetectionForm::AffectedOnly}) {
            ASSERT_EQ(detect(state, first, end, window, tolerance, form, kOneThread),
                      detectPlain(state, first, end, window, tolerance, form))
                << context << " form " << static_cast<int>(form) << " K " << variant.model.maxMissingAffected
                << " F " << variant.model.penetrance << (variant.someUnknown ? " some unknown" : "");
        }
    }
}

TEST(DetectFast, MatchesPlainOnRandomStores) {
    std::mt19937 rng(20240611);
    const Shape shapes[] = {
        // haplotypes records snps letters noise oriented failCode
        {6, 3, 150, 2, 0.01, 0.0, 0.0},     // clean biallelic, unordered codes only
        {8, 4, 200, 2, 0.02, 0.3, 0.0},     // oriented SNPs
        {5, 3, 120, 4, 0.05, 0.2, 0.005},   // odd bytes, '\0', rare -1
        {3, 2, 90, 8, 0.2, 0.5, 0.0},       // many letters per SNP, much noise
        {12, 5, 140, 3, 0.01, 0.1, 0.0},
        {10, 4, 200, 2, 0.12, 0.1, 0.0},    // noise near the budget
        {10, 4, 200, 3, 0.08, 0.0, 0.0},
        {1, 1, 70, 2, 0.0, 0.0, 0.0},       // a panel of one
        {0, 2, 40, 2, 0.0, 0.0, 0.0},       // no panel
        {4, 0, 60, 2, 0.0, 0.0, 0.0},       // no records
        {8, 4, 200, 2, 0.02, 0.3, 0.0, 0.1},   // missing calls at oriented and unordered SNPs
        {10, 4, 200, 3, 0.08, 0.0, 0.0, 0.3},  // many missing calls, noise near the budget
        {5, 3, 120, 4, 0.05, 0.2, 0.005, 0.05},
    };
    const double tolerances[] = {10, 0, -3, 4.5, 25, 60, 1e12, std::numeric_limits<double>::quiet_NaN(),
                                 15, 20, 30, 40};
    const int windows[] = {1, 3, 20, 37, 64, 65, 130, 1000};
    int cases = 0;
    for (const Shape& shape : shapes) {
        for (int repeat = 0; repeat < 6; ++repeat) {
            const AnalysisState state = randomState(rng, shape);
            for (int t = 0; t < 3; ++t) {
                const int window = windows[std::uniform_int_distribution<int>(0, 7)(rng)];
                const double tolerance = tolerances[std::uniform_int_distribution<int>(0, 11)(rng)];
                const int first = std::uniform_int_distribution<int>(0, shape.snps / 3)(rng);
                const int end = std::uniform_int_distribution<int>(first, shape.snps)(rng);
                expectSameAsPlain(state, first, end, window, tolerance,
                                  "case " + std::to_string(cases) + " window " + std::to_string(window) +
                                      " tolerance " + std::to_string(tolerance) + " [" + std::to_string(first) +
                                      ", " + std::to_string(end) + ")");
                ++cases;
            }
        }
    }
}

/// The SNPs the segments cover.
std::vector<bool> covered(const std::vector<Segment>& segments, int snps) {
    std::vector<bool> in(static_cast<std::size_t>(snps), false);
    for (const Segment& s : segments) {
        for (int i = s.start; i < s.end; ++i) in[static_cast<std::size_t>(i)] = true;
    }
    return in;
}

TEST(DetectMissing, AMissingCallNeverRulesOutAWindow) {
    // Calls made missing, the codes kept: every window accepted before is
    // accepted after, for affected records (a missing call fits any allele)
    // and unaffected ones (it fits none, so it cannot help them veto);
    // plain and fast agree throughout.
    std::mt19937 rng(2718);
    int grown = 0;  // stores where blanking accepted more: the test is not vacuous
    for (int repeat = 0; repeat < 30; ++repeat) {
        AnalysisState state = randomState(rng, {10, 5, 240, 2, 0.06, 0.3, 0.0});
        state.diseaseModel = repeat % 3 == 0 ? DiseaseModel{1.0, 0.0, 1} : DiseaseModel{};
        const double tolerance = repeat % 2 ? 4 : 10;
        const auto form = DetectionForm::AffectedAndUnaffected;
        const auto before = detect(state, 0, 240, 30, tolerance, form, kOneThread);
        ASSERT_EQ(before, detectPlain(state, 0, 240, 30, tolerance, form));
        for (auto& record : state.genotypedIndividuals) {
            for (auto& g : record.genotypes) {
                if (std::uniform_real_distribution<double>(0, 1)(rng) < 0.15) g = kMissingGenotype;
            }
        }
        const auto after = detect(state, 0, 240, 30, tolerance, form, kOneThread);
        ASSERT_EQ(after, detectPlain(state, 0, 240, 30, tolerance, form)) << "repeat " << repeat;
        const auto was = covered(before, 240), is = covered(after, 240);
        for (int i = 0; i < 240; ++i) {
            ASSERT_TRUE(!was[static_cast<std::size_t>(i)] || is[static_cast<std::size_t>(i)])
                << "repeat " << repeat << " SNP " << i << " lost";
        }
        grown += after != before ? 1 : 0;
    }
    EXPECT_GT(grown, 0);
}

TEST(DetectMissing, SharedAlleleCodesDecideFromTheCallsMade) {
    const Genotype m = kMissingGenotype;
    struct Case {
        std::vector<Genotype> affected;  ///< one SNP, one call per affected record
        int tolerated;
        int code;
    } const cases[] = {
        {{{'A', 'A'}, {'A', 'G'}, m}, 0, 1},   // a missing record is no homozygote of '.'
        {{{'G', 'G'}, m, {'A', 'G'}}, 0, 2},
        {{{'A', 'A'}, m, {'G', 'G'}}, 0, -1},  // a conflict among the calls made stays one
        {{m, m}, 0, 0},
        {{m, {'A', 'A'}}, 0, 0},               // one homozygote alone names no other allele
        {{{'A', 'A'}, {'A', 'A'}, m, m, {'A', 'G'}}, 1, 1},
        {{m, m, m, {'A', 'G'}}, 1, 0},
    };
    for (const Case& c : cases) {
        std::vector<GenotypeRecord> records;
        for (const Genotype& g : c.affected) records.push_back(GenotypeRecord{{g}, 0, "r"});
        EXPECT_EQ(computeSharedAlleleCodes(records, 1, c.tolerated)[0], c.code) << "case " << (&c - cases);
    }
}

TEST(DetectFast, FindsTheSharedStretch) {
    // Guards the random comparison against agreeing on "nothing found":
    // two affected records carrying haplotype 0 over SNPs 100-299.
    std::mt19937 rng(5);
    AnalysisState state = randomState(rng, {10, 0, 400, 2, 0.3, 0.0, 0.0});
    for (int r = 0; r < 2; ++r) {
        GenotypeRecord record;
        for (int i = 0; i < 400; ++i) {
            const auto& carrier = state.referencePanel[i >= 100 && i < 300 ? 0 : 3 + r].alleles;
            record.genotypes.push_back(Genotype{carrier[i], state.referencePanel[5 + r].alleles[i]});
        }
        state.genotypedIndividuals.push_back(record);
    }
    state.sharedAlleleCodes.assign(400, 0);
    const auto found = detect(state, 0, 400, 50, 0, DetectionForm::AffectedOnly);
    EXPECT_EQ(found, detectPlain(state, 0, 400, 50, 0, DetectionForm::AffectedOnly));
    ASSERT_FALSE(found.empty());
    EXPECT_LE(found.front().start, 100);
    EXPECT_GE(found.back().end, 300);
}

TEST(DetectTolerant, APhenocopyIsLeftOutAndUnaffectedCarriersVetoOnlyAtFullPenetrance) {
    // Four carriers share haplotype 0 over SNPs 100-299; one affected
    // phenocopy shares nothing; one unaffected member carries haplotype 0
    // there too (reduced penetrance).
    std::mt19937 rng(8);
    AnalysisState state = randomState(rng, {16, 0, 400, 2, 0.3, 0.0, 0.0});
    auto add = [&](int status, auto first, int second) {
        GenotypeRecord record;
        record.status = status;
        for (int i = 0; i < 400; ++i) {
            record.genotypes.push_back(Genotype{state.referencePanel[static_cast<std::size_t>(first(i))].alleles[i],
                                                state.referencePanel[static_cast<std::size_t>(second)].alleles[i]});
        }
        state.genotypedIndividuals.push_back(record);
    };
    auto shared = [](int otherwise) { return [otherwise](int i) { return i >= 100 && i < 300 ? 0 : otherwise; }; };
    for (int r = 0; r < 4; ++r) add(0, shared(1 + r), 5 + r);
    add(0, [](int) { return 9; }, 10);  // the phenocopy
    add(1, shared(11), 12);             // the unaffected carrier

    auto found = [&](DiseaseModel model) {
        state.diseaseModel = model;
        state.sharedAlleleCodes = computeSharedAlleleCodes(state.genotypedIndividuals, 400, model.maxMissingAffected);
        const auto fast = detectSegments(state, 0, 400, 50, 0);
        EXPECT_EQ(fast, detectPlain(state, 0, 400, 50, 0, DetectionForm::AffectedAndUnaffected));
        return fast;
    };
    const std::vector<Segment> region{{100, 300}};
    EXPECT_EQ(found({0.8, 0.0, 0}), std::vector<Segment>{});  // the phenocopy stops every window
    EXPECT_EQ(found({0.8, 0.0, 1}), region);
    EXPECT_EQ(found({1.0, 0.0, 1}), std::vector<Segment>{});  // the unaffected carrier vetoes
    state.genotypedIndividuals.back().statusKnown = false;    // ...unless its status is unknown
    EXPECT_EQ(found({1.0, 0.0, 1}), region);
}

TEST(DetectFast, EdgesOfTheRangeAgreeWithPlain) {
    std::mt19937 rng(77);
    const AnalysisState state = randomState(rng, {6, 3, 100, 2, 0.01, 0.2, 0.0});
    AnalysisState empty = randomState(rng, {0, 0, 100, 2, 0.0, 0.0, 0.0});
    struct Range {
        int first, end;
    };
    // first >= end, a single SNP, the whole panel, negative indices that wrap.
    for (const Range range : {Range{50, 50}, Range{60, 10}, Range{99, 100}, Range{0, 100}, Range{-5, 10}}) {
        expectSameAsPlain(state, range.first, range.end, 7, 10, "range " + std::to_string(range.first));
    }
    // An empty panel without records lets wrapped stretches through unchecked.
    expectSameAsPlain(empty, -5, -1, 1, 10, "wrapped, empty panel");
    expectSameAsPlain(empty, 0, 100, 10, 10, "empty panel");
}

TEST(DetectFast, RefusesWhatPlainRefuses) {
    std::mt19937 rng(3);
    const AnalysisState state = randomState(rng, {4, 2, 50, 2, 0.0, 0.0, 0.0});
    EXPECT_THROW(detect(state, 0, 50, 0, 10, DetectionForm::AffectedOnly), Error);
    EXPECT_THROW(detect(state, 0, 51, 10, 10, DetectionForm::AffectedOnly), std::out_of_range);
    EXPECT_THROW(detect(state, 5, -1, 10, 10, DetectionForm::AffectedOnly), std::out_of_range);
}

TEST(DetectFast, ThreadCountDoesNotChangeTheAnswer) {
    std::mt19937 rng(99);
    const AnalysisState state = randomState(rng, {10, 4, 3000, 2, 0.01, 0.05, 0.0});
    std::vector<std::vector<Segment>> answers;
    for (int threads : {1, 2, 3}) {
        DetectionOptions options;
        options.threads = threads;
        answers.push_back(detect(state, 0, 3000, 17, 8, DetectionForm::AffectedAndUnaffected, options));
    }
    EXPECT_EQ(answers[0], detectPlain(state, 0, 3000, 17, 8, DetectionForm::AffectedAndUnaffected));
    EXPECT_EQ(answers[1], answers[0]);
    EXPECT_EQ(answers[2], answers[0]);
}

TEST(DetectFast, WindowsPreparedOnALargerPanelMatchPlain) {
    // Replicates prepare the windows of the whole panel once and detect on
    // the panel less their founders' column pairs, read in place. Records descend from the
    // left-out haplotypes too, so letters only those carry are common.
    std::mt19937 rng(4321);
    const Shape shapes[] = {
        {16, 4, 300, 2, 0.02, 0.2, 0.0},
        {12, 5, 260, 4, 0.05, 0.2, 0.005},
        {10, 3, 200, 8, 0.15, 0.3, 0.0},
        {8, 4, 250, 2, 0.0, 0.0, 0.0},
    };
    const double tolerances[] = {0, 4, 10, 25, -2};
    int found = 0;  // answers that are not empty: the comparison must not agree on nothing only
    for (const Shape& shape : shapes) {
        for (int seed = 0; seed < 5; ++seed) {
            const AnalysisState whole = randomState(rng, shape);
            const int window = std::uniform_int_distribution<int>(1, 90)(rng);
            const int end = shape.snps - std::uniform_int_distribution<int>(0, 20)(rng);
            const PreparedPanel prepared(whole.referencePanel, 0, end, window);
            AnalysisState part = whole;
            part.referencePanel.clear();
            std::vector<int> rows;
            for (int h = 0; h < shape.haplotypes; h += 2) {
                if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) continue;  // a founder's pair
                for (int column : {h, h + 1}) {
                    if (column >= shape.haplotypes) continue;
                    rows.push_back(column);
                    part.referencePanel.push_back(whole.referencePanel[static_cast<std::size_t>(column)]);
                }
            }
            // The same panel read in place from the whole one.
            AnalysisState shared = part;
            shared.referencePanel.clear();
            shared.sharedReferencePanel = {&whole.referencePanel, rows};
            DetectionOptions options = kOneThread;
            options.prepared = &prepared;
            const double tolerance = tolerances[seed];
            for (DetectionForm form : {DetectionForm::AffectedAndUnaffected, DetectionForm::AffectedOnly}) {
                const std::string context = "haplotypes " + std::to_string(shape.haplotypes) + " seed " +
                                            std::to_string(seed) + " window " + std::to_string(window) +
                                            " form " + std::to_string(static_cast<int>(form));
                // The prepared windows, then windows it does not hold
                // (another start), which are built afresh.
                const auto plain = detectPlain(part, 0, end, window, tolerance, form);
                EXPECT_EQ(detectPlain(shared, 0, end, window, tolerance, form), plain) << context;
                EXPECT_EQ(detect(shared, 0, end, window, tolerance, form, options), plain) << context;
                EXPECT_EQ(detect(shared, 0, end, window, tolerance, form, kOneThread), plain) << context;
                // Windows prepared from another panel are not used.
                EXPECT_EQ(detect(part, 0, end, window, tolerance, form, options), plain) << context;
                found += plain.empty() ? 0 : 1;
                EXPECT_EQ(detect(shared, 3, end, window, tolerance, form, options),
                          detectPlain(part, 3, end, window, tolerance, form))
                    << context << " from 3";
            }
        }
    }
    EXPECT_GT(found, 5);
}

}  // namespace
}  // namespace varnock
