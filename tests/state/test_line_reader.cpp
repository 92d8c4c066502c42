#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "state/analysis_state.h"
#include "state/text_io.h"

namespace varnock {
namespace {

TEST(Random, MatchesTheRuntimeLibrarySequence) {
    Random random;  // unseeded state is 1
    EXPECT_EQ(random.next(), 41);
    EXPECT_EQ(random.next(), 18467);
    EXPECT_EQ(random.next(), 6334);
    EXPECT_EQ(random.next(), 26500);
    random.seed(0);
    EXPECT_EQ(random.next(), 38);
    EXPECT_EQ(random.next(), 7719);
    random.seed(7);
    const int first = random.next();
    random.seed(7);
    EXPECT_EQ(random.next(), first);
}

TEST(Random, UniformIncludesOne) {
    Random random;
    random.script({32767, 0, 16383});
    EXPECT_EQ(random.uniform(), 1.0);
    EXPECT_EQ(random.uniform(), 0.0);
    EXPECT_DOUBLE_EQ(random.uniform(), 16383 / 32767.0);
}

TEST(Random, FixedSeedReplacesTheClock) {
    Random random;
    random.setFixedSeed(1234u);
    EXPECT_EQ(random.reseed(), 1234u);
    Random other;
    other.seed(1234u);
    EXPECT_EQ(random.next(), other.next());
}

TEST(Random, DrawBelowAndDrawAtMostMatchOneDrawAtATime) {
    // Limits on, just beside and between the draws' values r / 32767.0, and
    // ones no draw compares with as a number.
    std::vector<double> pool = {0.0, 1.0, -0.5, 2.0, std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (int r : {0, 1, 2, 3, 100, 16383, 16384, 32766, 32767}) {
        const double at = r / 32767.0;
        pool.insert(pool.end(), {at, std::nextafter(at, 0.0), std::nextafter(at, 2.0), (r + 0.5) / 32767.0});
    }
    std::uint32_t mix = 12345;
    auto pick = [&]() {
        mix = mix * 1103515245u + 12345u;
        return mix >> 8;
    };
    // Every value a draw can take against every limit of the pool.
    for (double limit : pool) {
        int expected = -1;
        for (int r = 0; r <= Random::kMax; ++r) {
            if (r / 32767.0 <= limit) expected = r;
        }
        ASSERT_EQ(Random::drawLimit(limit), expected) << "limit " << limit;
    }
    // Lengths beside the four- and eight-draw rounds.
    for (std::size_t n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 11, 13, 15, 16, 17, 24, 31, 33, 100}) {
        for (int trial = 0; trial < 400; ++trial) {
            std::vector<double> limits(n);
            for (auto& limit : limits) limit = pool[pick() % pool.size()];
            const std::uint32_t seed = pick();
            std::vector<int> script;
            for (std::size_t s = pick() % 3; s > 0; --s) script.push_back(static_cast<int>(pick() % 32768));
            Random one, all;
            one.seed(seed);
            all.seed(seed);
            one.script(script);
            all.script(script);
            std::vector<std::size_t> expected, got;
            for (std::size_t k = 0; k < n; ++k) {
                if (limits[k] >= one.uniform()) expected.push_back(k);
            }
            Random whole = all;
            all.drawBelow(limits, [&](std::size_t k) { got.push_back(k); });
            std::vector<std::size_t> wholeGot;
            whole.drawAtMost(Random::drawLimits(limits), wholeGot);
            ASSERT_EQ(got, expected) << "n " << n << ", trial " << trial;
            ASSERT_EQ(wholeGot, expected) << "whole limits, n " << n << ", trial " << trial;
            const int after = one.next();
            ASSERT_EQ(all.next(), after);
            ASSERT_EQ(whole.next(), after);
        }
    }
}

TEST(AnalysisState, InitialValues) {
    AnalysisState state;
    EXPECT_TRUE(state.segments.empty());
    EXPECT_TRUE(state.mergedSegments.empty());
    EXPECT_TRUE(state.gapMatchSegments.empty());
    EXPECT_EQ(state.runPeopleCount, 50);
    EXPECT_EQ(state.runInputCount, 10);
    EXPECT_EQ(state.runDiseasePosition, 100000);
    EXPECT_EQ(state.runDelta, 10.0);
    EXPECT_EQ(state.diseasedStart, 0);
    EXPECT_EQ(state.diseasedEnd, 110000);

    const ComputeParameters& c = state.computeParameters;
    EXPECT_EQ(c.peopleCount, 50);
    EXPECT_EQ(c.inputCount, 10);
    EXPECT_EQ(c.diseasePosition, 100000);
    EXPECT_EQ(c.delta, 10);
    EXPECT_EQ(c.step, 500);
    const ZoomParameters& z = state.zoomParameters;
    EXPECT_EQ(z.step, 125);
    EXPECT_EQ(z.d, 7.0);
    EXPECT_EQ(z.shiftUnit, 10);
    EXPECT_EQ(z.times, 1);
    EXPECT_EQ(z.pickCount + z.rightPickCount + z.gapStart + z.gapEnd + z.segmentStart + z.segmentEnd, 0);
}

TEST(AnalysisState, NewMemberHasItsInitialValues) {
    PedigreeMember member;
    EXPECT_TRUE(member.id.empty() && member.fatherId.empty() && member.motherId.empty());
    EXPECT_EQ(member.sex, 0);
    EXPECT_EQ(member.affection, 0);
    EXPECT_EQ(member.diseaseHaplotype, -1);
    EXPECT_EQ(member.haplotype1.size(), 0u);
    EXPECT_FALSE(member.haplotypesReady || member.genotypeReady);
}

TEST(AnalysisState, MemberAtIsBounded) {
    AnalysisState state;
    state.members.resize(3);
    state.members[2].id = "c";
    EXPECT_EQ(state.memberAt(2).id, "c");
    EXPECT_THROW(state.memberAt(3), std::out_of_range);
}

TEST(Haplotype, AppendKeepsOriginsInStep) {
    Haplotype h("AG");
    EXPECT_EQ(h.origins.size(), 2u);
    h.appendAllele('T');
    ASSERT_EQ(h.alleles.size(), 3u);
    EXPECT_EQ(h.origins.size(), 3u);
    EXPECT_EQ(h.alleles[2], 'T');
    EXPECT_EQ(h.origins[2], 0);
}

TEST(TextIo, NumbersParseWholeTokensOnly) {
    int i = 0;
    double d = 0;
    EXPECT_TRUE(parseInt("-12", i));
    EXPECT_EQ(i, -12);
    EXPECT_TRUE(parseInt("+7", i));
    EXPECT_EQ(i, 7);
    for (const char* bad : {"", "12a", "1.5", "abc", "99999999999", "+", "-"}) EXPECT_FALSE(parseInt(bad, i)) << bad;
    EXPECT_TRUE(parseReal("1e-3", d));
    EXPECT_EQ(d, 0.001);
    for (const char* bad : {"", "x", "1.2.3", "nan"}) EXPECT_FALSE(parseReal(bad, d)) << bad;
}

TEST(TextIo, RealsPrintLikeTheDefaultStreamFormat) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {{0.5005, "0.5005"}, {1.0, "1"}, {5.0 / 6.0, "0.833333"}, {1.5, "1.5"}, {0.0, "0"},
                 {1e-5, "1e-05"}, {1234567.0, "1.23457e+06"}};
    for (const auto& c : cases) {
        std::string out;
        appendReal(out, c.value);
        EXPECT_EQ(out, c.text);
    }
}

}  // namespace
}  // namespace varnock

namespace varnock {
namespace {

/// Splits on the same white space as the tokenizer, the obvious way.
std::vector<std::string> splitTokens(const std::string& line) {
    std::vector<std::string> tokens;
    std::string token;
    for (char c : line) {
        if (isBlank(c)) {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty()) tokens.push_back(token);
    return tokens;
}

/// The tokenizer's block-wise paths (skipping many tokens, taking the first
/// letters of a long row) against a plain split, on generated lines: long
/// runs of one-letter tokens broken by longer tokens, doubled blanks, tabs,
/// carriage returns, bytes above 0x7f, and ends at every offset of a block.
TEST(TextIo, TokenizerBlocksMatchAPlainSplit) {
    Random random;
    random.seed(99);
    auto below = [&](int n) { return random.next() % n; };
    const char* blanks[] = {" ", " ", " ", "\t", "  ", "\r", " \v "};
    const char* tokens[] = {"A", "C", "G", "T", "A", "G", "rs12", "\xc3\xa9", "-", "AG", "0"};
    for (int trial = 0; trial < 3000; ++trial) {
        std::string line = below(3) == 0 ? " " : "";
        const int count = below(120);
        const bool regular = below(2) == 0;  // mostly one letter and one blank
        for (int t = 0; t < count; ++t) {
            if (t > 0) line += regular && below(40) ? " " : blanks[below(7)];
            line += regular && below(40) ? tokens[below(6)] : tokens[below(11)];
        }
        if (below(3) == 0) line += blanks[below(7)];
        const auto expected = splitTokens(line);
        SCOPED_TRACE("line '" + line + "'");

        const int skipped = below(count + 3);
        Tokenizer skipper(line);
        EXPECT_EQ(skipper.skip(skipped), skipped <= static_cast<int>(expected.size()));
        std::string_view next;
        if (skipped < static_cast<int>(expected.size())) {
            ASSERT_TRUE(skipper.next(next));
            EXPECT_EQ(next, expected[static_cast<std::size_t>(skipped)]);
        } else {
            EXPECT_FALSE(skipper.next(next));
        }

        // As the panel readers do: the row's identifier first, then letters.
        Tokenizer reader(line);
        const std::size_t first = reader.next(next) ? 1 : 0;
        const std::size_t wanted = static_cast<std::size_t>(below(count + 3));
        std::vector<char> letters(wanted + 16, '?');
        const std::size_t found = reader.firstLetters(wanted, letters.data());
        ASSERT_EQ(found, std::min(wanted, expected.size() - first));
        for (std::size_t i = 0; i < found; ++i) EXPECT_EQ(letters[i], expected[first + i][0]) << i;
        if (first + found < expected.size()) {
            ASSERT_TRUE(reader.next(next));
            EXPECT_EQ(next, expected[first + found]);
        }
    }
}

TEST(TextIo, TransposeBytesMatchesTheDefinition) {
    for (std::size_t rows : {0u, 1u, 15u, 16u, 17u, 48u, 50u}) {
        for (std::size_t columns : {0u, 1u, 16u, 31u, 33u, 64u}) {
            std::vector<char> in(rows * columns), out(rows * columns, 0);
            for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<char>(i * 7 + i / 5);
            transposeBytes(in.data(), rows, columns, out.data());
            for (std::size_t r = 0; r < rows; ++r) {
                for (std::size_t c = 0; c < columns; ++c) {
                    ASSERT_EQ(out[c * rows + r], in[r * columns + c]) << rows << "x" << columns << " at " << r << "," << c;
                }
            }
        }
    }
}

TEST(TextIo, XmlEscapedTextIsAlwaysWellFormed) {
    const std::string R(kReplacementCharacter);
    struct Case {
        std::string text, xml;
    } cases[] = {
        {"a<b & \"c\">", "a&lt;b &amp; &quot;c&quot;&gt;"},
        {"tab\there\nline", "tab\there\nline"},  // allowed as they are
        {"m\x01x\x1f", "m" + R + "x" + R},         // control bytes XML cannot hold
        {"caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x99\x82", "caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x99\x82"},  // UTF-8 kept
        {"x\xFFy\xC3", "x" + R + "y" + R},         // a stray byte, a character cut short
        {"\xC0\xAF\xED\xA0\x80", R + R + R + R + R},  // overlong, surrogate: one each per byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(quoted(c.text));
        EXPECT_EQ(xmlEscaped(c.text), c.xml);
    }
}

TEST(TextIo, FirstNonAlleleFindsTheFirstRefusedByte) {
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 40u}) {
        for (std::size_t bad = 0; bad <= length; ++bad) {
            for (char refused : {' ', '\x7f', '\x80', '\xff', '\0'}) {
                std::string letters(length, 'A');
                if (bad < length) letters[bad] = refused;
                EXPECT_EQ(firstNonAllele(letters.data(), length), bad) << length << " " << bad;
            }
        }
    }
}

}  // namespace
}  // namespace varnock
